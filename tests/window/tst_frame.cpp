/*
 * Tests the border handling of the window on two levels. The table tests call plain functions with
 * fixed rectangles: a point becomes a hit code, the code becomes edges and a cursor shape, and
 * edges plus pointer movement become a new geometry. The window tests then drive a shown window
 * with the mouse and watch the same rules at work. Their events go to the QWindow where the window
 * has to see them before its widgets do, and straight to a button where just the click matters.
 */
#include "hittest.h"
#include "launcherresources.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The frameless window: its border hit test, its edges, dragging, full
// screen and minimising.
class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hitTest_data();
    void hitTest();
    void hitAnswer_data();
    void hitAnswer();
    void hitEdgesAndCursor_data();
    void hitEdgesAndCursor();
    void resizedGeometry_data();
    void resizedGeometry();
    void managerDirection_data();
    void managerDirection();
    void hoverShowsResizeShape_data();
    void hoverShowsResizeShape();
    void bandPressStaysAwayFromWidgets();
    void edgeDragResizesThenRescales();
    void dragByBackgroundMovesWindow();
    void pressOnControlDoesNotDrag();
    void fullScreenAndBack();
    void minimiseAndRestore();
};

namespace {

// Left, top, right and bottom, the last two exclusive: the 974 x 571 design window placed at (100,
// 200), so 100 + 974 = 1074 and 200 + 571 = 771.
const FrameRect designFrame{100, 200, 1074, 771};

// Shows the window and waits until it is exposed; windowHandle() can be relied on after that. A
// timeout comes back as null, because QVERIFY returns without a value and cannot be used in a
// function like this one, so the callers verify the pointer.
QWindow* shownWindow(testform& w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return nullptr;
    return w.windowHandle();
}

} // namespace

void FrameTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

// The resize band is 8 pixels deep, measured inwards from the edge. On the right it covers x 1066
// to 1073, at the bottom y 763 to 770, on the left x 100 to 107. The rows take pixels at the ends
// of these ranges and the neighbours just outside them.
void FrameTest::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("resizableX");
    QTest::addColumn<bool>("resizableY");
    QTest::addColumn<int>("code");

    QTest::newRow("top-left corner") << QPoint(100, 200) << true << true << int(HitCode::TopLeft);
    QTest::newRow("top-right corner")
        << QPoint(1073, 200) << true << true << int(HitCode::TopRight);
    QTest::newRow("right band, inner pixel")
        << QPoint(1066, 500) << true << true << int(HitCode::Right);
    QTest::newRow("just inside the right band")
        << QPoint(1065, 500) << true << true << int(HitCode::None);
    QTest::newRow("bottom band") << QPoint(600, 763) << true << true << int(HitCode::Bottom);
    QTest::newRow("bottom-left corner")
        << QPoint(107, 770) << true << true << int(HitCode::BottomLeft);
    // One pixel past the left band (100 to 107) and the top band (200 to 207), so neither matches.
    QTest::newRow("inside both corners' bands")
        << QPoint(108, 208) << true << true << int(HitCode::None);
    QTest::newRow("bottom-right corner")
        << QPoint(1073, 770) << true << true << int(HitCode::BottomRight);
    QTest::newRow("right edge is exclusive")
        << QPoint(1074, 500) << true << true << int(HitCode::None);
    QTest::newRow("left of the window") << QPoint(99, 500) << true << true << int(HitCode::None);
    // A direction that cannot be resized drops out of the answer: the same corner point is Left,
    // Top or None, depending on the two flags.
    QTest::newRow("corner, only horizontally resizable")
        << QPoint(100, 200) << true << false << int(HitCode::Left);
    QTest::newRow("corner, only vertically resizable")
        << QPoint(100, 200) << false << true << int(HitCode::Top);
    QTest::newRow("corner, fixed size") << QPoint(100, 200) << false << false << int(HitCode::None);
}

void FrameTest::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(bool, resizableX);
    QFETCH(bool, resizableY);
    QFETCH(int, code);
    QCOMPARE(frameHitTest(designFrame, point, resizableX, resizableY), code);
}

// handled and writesResult are separate answers. Over a widget None is written, yet the event does
// not count as handled. On a maximized window nothing is written at all, although the same point
// would be the top-left corner otherwise.
void FrameTest::hitAnswer_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("overWindowItself");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<bool>("writesResult");
    QTest::addColumn<int>("result");

    QTest::newRow("maximized: left to the system")
        << QPoint(100, 200) << true << false << false << false << int(HitCode::None);
    QTest::newRow("band") << QPoint(1066, 500) << false << false << true << true
                          << int(HitCode::Right);
    // The band wins over the caption: this point lies in the corner, so being over the window
    // itself does not turn the resize into a drag.
    QTest::newRow("band, over the window itself")
        << QPoint(100, 200) << false << true << true << true << int(HitCode::TopLeft);
    QTest::newRow("window itself: caption")
        << QPoint(600, 500) << false << true << true << true << int(HitCode::Caption);
    QTest::newRow("over a widget: the widget's")
        << QPoint(600, 500) << false << false << false << true << int(HitCode::None);
}

void FrameTest::hitAnswer()
{
    QFETCH(QPoint, point);
    QFETCH(bool, maximized);
    QFETCH(bool, overWindowItself);
    QFETCH(bool, handled);
    QFETCH(bool, writesResult);
    QFETCH(int, result);
    // Both directions are resizable in all rows here; hitTest() covers the other combinations of
    // the flags.
    const HitAnswer answer =
        answerHitTest(designFrame, point, true, true, maximized, overWindowItself);
    QCOMPARE(answer.handled, handled);
    QCOMPARE(answer.writesResult, writesResult);
    QCOMPARE(answer.result, result);
}

// A row's values must have exactly the types of its columns. Two edges joined with | are Qt::Edges
// already, a single edge is not, hence the explicit conversions; the hit codes are cast because
// the functions work with int.
void FrameTest::hitEdgesAndCursor_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<Qt::CursorShape>("cursor");
    QTest::newRow("none") << int(HitCode::None) << Qt::Edges() << Qt::ArrowCursor;
    QTest::newRow("caption") << int(HitCode::Caption) << Qt::Edges() << Qt::ArrowCursor;
    QTest::newRow("left") << int(HitCode::Left) << Qt::Edges(Qt::LeftEdge) << Qt::SizeHorCursor;
    QTest::newRow("right") << int(HitCode::Right) << Qt::Edges(Qt::RightEdge) << Qt::SizeHorCursor;
    QTest::newRow("top") << int(HitCode::Top) << Qt::Edges(Qt::TopEdge) << Qt::SizeVerCursor;
    QTest::newRow("bottom") << int(HitCode::Bottom) << Qt::Edges(Qt::BottomEdge)
                            << Qt::SizeVerCursor;
    // Opposite corners share a diagonal shape: FDiag runs from top-left to bottom-right, BDiag
    // from top-right to bottom-left.
    QTest::newRow("top-left") << int(HitCode::TopLeft) << (Qt::TopEdge | Qt::LeftEdge)
                              << Qt::SizeFDiagCursor;
    QTest::newRow("bottom-right") << int(HitCode::BottomRight) << (Qt::BottomEdge | Qt::RightEdge)
                                  << Qt::SizeFDiagCursor;
    QTest::newRow("top-right") << int(HitCode::TopRight) << (Qt::TopEdge | Qt::RightEdge)
                               << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-left") << int(HitCode::BottomLeft) << (Qt::BottomEdge | Qt::LeftEdge)
                                 << Qt::SizeBDiagCursor;
}

void FrameTest::hitEdgesAndCursor()
{
    QFETCH(int, code);
    QFETCH(Qt::Edges, edges);
    QFETCH(Qt::CursorShape, cursor);
    QCOMPARE(hitEdges(code), edges);
    QCOMPARE(hitCursor(code), cursor);
}

// All rows start from QRect(100, 200, 974, 571), whose right edge is at 1074 and bottom edge at
// 771. Movement across an edge that is not dragged is ignored: in the first row 974 + 150 = 1124,
// and the 40 downwards has no effect.
void FrameTest::resizedGeometry_data()
{
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("result");
    QTest::newRow("right, wider") << Qt::Edges(Qt::RightEdge) << QPoint(150, 40)
                                  << QRect(100, 200, 1124, 571);
    QTest::newRow("bottom, shorter")
        << Qt::Edges(Qt::BottomEdge) << QPoint(7, -100) << QRect(100, 200, 974, 471);
    // x becomes 100 - 50 = 50 and the width 974 + 50 = 1024, so the right edge is still at 1074.
    QTest::newRow("left, right edge stays")
        << Qt::Edges(Qt::LeftEdge) << QPoint(-50, 0) << QRect(50, 200, 1024, 571);
    // 974 - 700 = 274 is below the minimum of 487, and 571 - 400 = 171 is below 285. The opposite
    // edges stay fixed, so the corner stops at 1074 - 487 = 587 and 771 - 285 = 486 instead of
    // pushing the window along.
    QTest::newRow("top-left past the minimum")
        << (Qt::TopEdge | Qt::LeftEdge) << QPoint(700, 400) << QRect(587, 486, 487, 285);
    QTest::newRow("bottom-right past the minimum")
        << (Qt::BottomEdge | Qt::RightEdge) << QPoint(-900, -900) << QRect(100, 200, 487, 285);
    QTest::newRow("right past the maximum")
        << Qt::Edges(Qt::RightEdge) << QPoint(5000, 0) << QRect(100, 200, 2000, 571);
}

void FrameTest::resizedGeometry()
{
    QFETCH(Qt::Edges, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, result);
    // The :: reaches the function under test, which this slot of the same name would hide.
    QCOMPARE(::resizedGeometry(QRect(100, 200, 974, 571), edges, delta, QSize(487, 285),
                               QSize(2000, 1500)),
             result);
}

// No edges means a move, 8. The corners and sides count clockwise from the top-left one, 0 to 7.
// Two opposite edges together name no resize and give -1.
void FrameTest::managerDirection_data()
{
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<int>("direction");
    QTest::newRow("move") << Qt::Edges() << 8;
    QTest::newRow("top-left") << (Qt::TopEdge | Qt::LeftEdge) << 0;
    QTest::newRow("top") << Qt::Edges(Qt::TopEdge) << 1;
    QTest::newRow("top-right") << (Qt::TopEdge | Qt::RightEdge) << 2;
    QTest::newRow("right") << Qt::Edges(Qt::RightEdge) << 3;
    QTest::newRow("bottom-right") << (Qt::BottomEdge | Qt::RightEdge) << 4;
    QTest::newRow("bottom") << Qt::Edges(Qt::BottomEdge) << 5;
    QTest::newRow("bottom-left") << (Qt::BottomEdge | Qt::LeftEdge) << 6;
    QTest::newRow("left") << Qt::Edges(Qt::LeftEdge) << 7;
    QTest::newRow("left and right") << (Qt::LeftEdge | Qt::RightEdge) << -1;
}

// Every band's edges name the resize the window manager is asked for.
void FrameTest::managerDirection()
{
    QFETCH(Qt::Edges, edges);
    QFETCH(int, direction);
    QCOMPARE(managerMoveResizeDirection(edges), direction);
}

// The points are in window coordinates, where the bands are x 966 to 973 on the right, y 0 to 7 at
// the top and y 563 to 570 at the bottom. -1 stands for no override cursor.
void FrameTest::hoverShowsResizeShape_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("shape");
    QTest::newRow("right band") << QPoint(971, 300) << int(Qt::SizeHorCursor);
    // Over a tab, whose own shape is the pointing hand.
    QTest::newRow("top band over a tab") << QPoint(450, 3) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-left corner") << QPoint(2, 569) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right corner") << QPoint(973, 570) << int(Qt::SizeFDiagCursor);
    QTest::newRow("inside") << QPoint(500, 300) << -1;
}

void FrameTest::hoverShowsResizeShape()
{
    QFETCH(QPoint, point);
    QFETCH(int, shape);
    TestWorkDir dir;
    testform w;
    QWindow* window = shownWindow(w);
    QVERIFY(window);

    QTest::mouseMove(window, point);
    // An override cursor holds for the whole application and beats the shape of the widget under
    // the pointer. A null pointer means that none is set.
    const QCursor* shown = QGuiApplication::overrideCursor();
    QCOMPARE(shown ? int(shown->shape()) : -1, shape);
    // Leaving the band has to take the override off again. It belongs to the application and not
    // to the window, so it would otherwise last into the next row.
    QTest::mouseMove(window, QPoint(400, 250));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void FrameTest::bandPressStaysAwayFromWidgets()
{
    TestWorkDir dir;
    testform w;
    QWindow* window = shownWindow(w);
    QVERIFY(window);
    // The server panel is stacked above the menu bar, and childAt() would find it or its children
    // instead of the tab.
    w.ui->serverButtonsGroup->hide();
    auto* tab = qobject_cast<QPushButton*>(w.childAt(450, 3));
    QVERIFY(tab);

    // On the top band the press starts a resize; the tab never sees it.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(450, 3));
    QVERIFY(!tab->isDown());
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(450, 3));

    // The same tab, but 30 pixels down and so past the 8-pixel band: here the press must reach it.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(450, 30));
    QVERIFY(tab->isDown());
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(450, 30));
}

void FrameTest::edgeDragResizesThenRescales()
{
    TestWorkDir dir;
    testform w;
    QWindow* window = shownWindow(w);
    QVERIFY(window);
    const QPoint topLeft = w.pos();

    // No window manager here, so the window resizes itself. Narrower: the
    // pointer stays over the window.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(970, 300));
    // Movement counts from the press, not from the previous move: 880 - 970 = -90 gives a width of
    // 974 - 90 = 884, then 820 - 970 = -150 gives 824. The 30 pixels downwards change nothing,
    // since the press took the right edge alone.
    QTest::mouseMove(window, QPoint(880, 330));
    QCOMPARE(w.size(), QSize(884, 571));
    QTest::mouseMove(window, QPoint(820, 330));
    QCOMPARE(w.size(), QSize(824, 571));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(820, 330));
    // Nothing rescaled while the pointer moved.
    QCOMPARE(w.ui->btnNews->width(), 128);

    // Once the size rests the form follows, in the design proportions.
    QTRY_COMPARE(w.size(), QSize(824, 483));
    // The width sets the factor, 824 / 974 = 0.846. The height becomes 571 x 0.846 = 483 and the
    // 128 pixels of btnNews become 108, fractions dropped.
    QCOMPARE(QSize(w.prevWidth, w.prevHeight), QSize(824, 483));
    QCOMPARE(w.ui->btnNews->width(), 108);
    QCOMPARE(w.ui->backgroundImage->size(), QSize(824, 483));
    QCOMPARE(w.pos(), topLeft);
}

void FrameTest::dragByBackgroundMovesWindow()
{
    TestWorkDir dir;
    testform w;
    QWindow* window = shownWindow(w);
    QVERIFY(window);
    w.move(100, 80);
    // The server panel's background, left of everything on it.
    QCOMPARE(w.childAt(50, 40), static_cast<QWidget*>(w.ui->serverButtonsGroup));

    // Window coordinates travel with the window. From (50, 40) to (150, 100) the pointer goes 100
    // right and 60 down, so the window moves from (100, 80) to (200, 140). Measured from there,
    // the same spot on the screen is (50, 40) again, which is where the button is released.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseMove(window, QPoint(150, 100));
    QCOMPARE(w.pos(), QPoint(200, 140));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(50, 40));
    // Moving the window must not be taken for a resize and start a rescale.
    QCOMPARE(w.size(), QSize(974, 571));

    // Any mouse button drags.
    QTest::mousePress(window, Qt::RightButton, {}, QPoint(50, 40));
    QTest::mouseMove(window, QPoint(40, 20));
    QCOMPARE(w.pos(), QPoint(190, 120));
    QTest::mouseRelease(window, Qt::RightButton, {}, QPoint(40, 20));
}

void FrameTest::pressOnControlDoesNotDrag()
{
    TestWorkDir dir;
    testform w;
    QWindow* window = shownWindow(w);
    QVERIFY(window);
    w.move(100, 80);
    // This geometry is relative to the server panel. It serves as a window point because the panel
    // sits at the window's origin; the next check makes sure that the point really hits the box.
    const QPoint box = w.ui->rememberCheckBox->geometry().center();
    QCOMPARE(w.childAt(box), static_cast<QWidget*>(w.ui->rememberCheckBox));

    QTest::mousePress(window, Qt::LeftButton, {}, box);
    QTest::mouseMove(window, box + QPoint(60, -40));
    QCOMPARE(w.pos(), QPoint(100, 80));
    QTest::mouseRelease(window, Qt::LeftButton, {}, box + QPoint(60, -40));
}

void FrameTest::fullScreenAndBack()
{
    TestWorkDir dir;
    testform w;
    QVERIFY(shownWindow(w));
    // The height follows the width, not the 571 passed in: 1200 / 974 = 1.232, and 571 x 1.232 =
    // 703.
    w.customResize(1200, 571);
    w.move(40, 30);
    QCOMPARE(w.size(), QSize(1200, 703));
    // Lets the platform report that geometry before the next request; a
    // player's click never comes in the same turn of the event loop.
    QCoreApplication::processEvents();

    // Sent to the button itself, so it arrives whatever is stacked above the button.
    QTest::mouseClick(w.ui->btnFullscreen, Qt::LeftButton);
    QVERIFY(w.isMax);
    QTRY_VERIFY(w.isFullScreen());
    const QSize screen = w.screen()->geometry().size();
    // Retried, because the form may be rescaled to the screen later than the window reports full
    // screen.
    QTRY_COMPARE(QSize(w.prevWidth, w.prevHeight), screen);
    // The window keeps the screen's size; the form fits inside it in its
    // proportions, centred, and the background picture covers the screen.
    QCOMPARE(w.size(), screen);
    // The smaller of the two ratios, so that the form fits both ways. A 1920 x 1080 screen gives
    // 1.971 and 1.891; the form is then 1842 wide, and the menu bar starts at (1920 - 1842) / 2 =
    // 39.
    const float f = std::min(float(screen.width()) / 974.0f, float(screen.height()) / 571.0f);
    const QSize form(int(std::floor(974.0f * f)), int(std::floor(571.0f * f)));
    QVERIFY(form.width() <= screen.width() && form.height() <= screen.height());
    // One side has to fill the screen. The pixel of slack is for rounding down: a float product
    // that lands just under the exact size loses a whole pixel.
    QVERIFY(form.width() >= screen.width() - 1 || form.height() >= screen.height() - 1);
    QCOMPARE(w.ui->_menubar->pos(),
             QPoint((screen.width() - form.width()) / 2, (screen.height() - form.height()) / 2));
    QVERIFY(w.ui->backgroundImage->geometry().contains(QRect(QPoint(0, 0), screen)));
    QCOMPARE(w.ui->serverButtonsGroup->geometry(), QRect(QPoint(0, 0), screen));

    QTest::mouseClick(w.ui->btnFullscreen, Qt::LeftButton);
    QVERIFY(!w.isMax);
    QTRY_VERIFY(!w.isFullScreen());
    // One pixel narrower than before. Fitting into 1200 x 703 takes the smaller ratio, 703 / 571 =
    // 1.2312, and 974 times that is just over 1199.
    QCOMPARE(w.size(), QSize(1199, 703));
    QCOMPARE(w.pos(), QPoint(40, 30));
    // Nothing undoes it once the window has settled.
    QTimer* settle = w.findChild<QTimer*>(QStringLiteral("rescaleTimer"));
    QVERIFY(settle);
    // Waiting for the timer to stop gives a late rescale the chance to happen; the size is then
    // compared a second time.
    QTRY_VERIFY(!settle->isActive());
    QCOMPARE(w.size(), QSize(1199, 703));
    QCOMPARE(w.ui->backgroundImage->size(), QSize(1199, 703));
}

void FrameTest::minimiseAndRestore()
{
    TestWorkDir dir;
    testform w;
    QVERIFY(shownWindow(w));
    QTest::mouseClick(w.ui->btnMinimize, Qt::LeftButton);
    QTRY_VERIFY(w.isMinimized());
    // The same slot has to restore the window when it is minimised already. It is called directly
    // this time, as a minimised window has no button on the screen to click.
    w.on_btnMinimize_clicked();
    QTRY_VERIFY(!w.isMinimized());
    QVERIFY(w.isVisible());
}

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
