/*
 * Checks how the launcher window scales from its 974 x 571 design, first as plain arithmetic, then
 * on a real testform. The arithmetic tests feed tables of rows to the scaling functions; the
 * window tests call customResize and read back the widgets, the remembered size in prevWidth and
 * prevHeight, and the pictures shown. Expected sizes are literals, so a changed rounding rule
 * shows as a failure. Pictures that are to be loaded are first saved in a TestWorkDir, since the
 * web addresses given lead nowhere.
 */
#include "launcherresources.h"
#include "mysizegrip.h"
#include "news.h"
#include "scalerules.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

class ScalingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they stand here, after initTestCase. A slot ending in
    // _data is no test: it fills the table whose rows its namesake runs with, so the two names
    // have to stay in step.
    void initTestCase();
    void scaleFactor_data();
    void scaleFactor();
    void scaledFontSize_data();
    void scaledFontSize();
    void styleSheetFontReplacement_data();
    void styleSheetFontReplacement();
    void rescaleForSize_data();
    void rescaleForSize();
    void minimumSizeSequence();
    void unchangedSizeTouchesNothing();
    void repeatedRescalesStartFromDesign();
    void serverLogoKeepsItsPixels();
    void topBarFollowsTheForm();
    void glyphRect_data();
    void glyphRect();
    void glyphsKeepTheirPictures_data();
    void glyphsKeepTheirPictures();
    void fullScreenPlacement_data();
    void fullScreenPlacement();
    void newsPictureFromItsOriginal_data();
    void newsPictureFromItsOriginal();
    void runtimeWidgetsAreLeftToLayouts();
    void sizeGripRescalesOnRelease();
};

namespace {

// The pixel size in the font part of a widget's style sheet.
int sheetFontSize(const QWidget* widget)
{
    // Finds only the first size that directly follows the word font. Without a match the result is
    // -1, which none of the expected sizes equals, so a lost font part fails the comparison.
    const QRegularExpression size(QStringLiteral("font: (\\d+)px"));
    const QRegularExpressionMatch match = size.match(widget->styleSheet());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

void ScalingTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

void ScalingTest::scaleFactor_data()
{
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("previous");
    QTest::addColumn<float>("factor");
    const QSize design(974, 571);
    // A side counts only where it differs from the previous size, and when both do, the smaller
    // factor wins. For 1200 x 800 that is 1200 / 974 = 1.232 against 800 / 571 = 1.401, so the
    // width decides.
    QTest::newRow("width only") << QSize(1200, 571) << design << 1200.0f / 974.0f;
    QTest::newRow("height only") << QSize(974, 400) << design << 400.0f / 571.0f;
    QTest::newRow("both, width smaller") << QSize(1200, 800) << design << 1200.0f / 974.0f;
    QTest::newRow("both, height smaller")
        << QSize(1200, 703) << QSize(1280, 800) << 703.0f / 571.0f;
    // The height is compared with the last applied size, not the design.
    QTest::newRow("height as last applied") << QSize(487, 285) << QSize(486, 285) << 0.5f;
}

// In the last row 285 equals the previous height, so the width alone gives 487 / 974 = 0.5;
// counting the height too would give 285 / 571 = 0.499.
void ScalingTest::scaleFactor()
{
    QFETCH(QSize, target);
    QFETCH(QSize, previous);
    QFETCH(float, factor);
    QCOMPARE(::scaleFactor(target, previous, QSize(974, 571)), factor);
}

void ScalingTest::scaledFontSize_data()
{
    QTest::addColumn<int>("design");
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("px");
    // Sizes round up: 21 * 1.232 = 25.87 becomes 26, and 13 * 1.232 = 16.02 becomes 17, not 16. A
    // factor of 0 still has to give one pixel.
    QTest::newRow("rounded up") << 21 << 1200.0f / 974.0f << 26;
    QTest::newRow("just above a whole number") << 13 << 1200.0f / 974.0f << 17;
    QTest::newRow("exact") << 30 << 0.5f << 15;
    QTest::newRow("below 1/13") << 13 << 0.05f << 1;
    QTest::newRow("never below one") << 13 << 0.0f << 1;
}

void ScalingTest::scaledFontSize()
{
    QFETCH(int, design);
    QFETCH(float, factor);
    QFETCH(int, px);
    QCOMPARE(::scaledFontSize(design, factor), px);
}

void ScalingTest::styleSheetFontReplacement_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("px");
    QTest::addColumn<QString>("result");
    QTest::newRow("tab") << "border: none;\nfont: 21px \"Lato\";\ncolor: white;\n"
                         << 26 << "border: none;\nfont: 26px \"Lato\";\ncolor: white;\n";
    // A size whose digits could be read as part of a group reference.
    QTest::newRow("size 10") << "font: 30px \"Lato Bold\";" << 10 << "font: 10px \"Lato Bold\";";
    QTest::newRow("every part") << "font: 15px \"Lato\"; a { font: 9px x; }" << 7
                                << "font: 7px \"Lato\"; a { font: 7px x; }";
    // A bare px gets the number put in. In the rows after this one the sheet has to come back
    // unchanged, because its font part does not have the expected form or is not there.
    QTest::newRow("no digits yet") << "font: px \"Lato\";" << 12 << "font: 12px \"Lato\";";
    QTest::newRow("word before the size")
        << "font: bold 15px \"Lato\";" << 12 << "font: bold 15px \"Lato\";";
    QTest::newRow("no closing semicolon") << "font: 15px \"Lato\"" << 12 << "font: 15px \"Lato\"";
    QTest::newRow("no font part") << "border:none;" << 12 << "border:none;";
}

void ScalingTest::styleSheetFontReplacement()
{
    QFETCH(QString, sheet);
    QFETCH(int, px);
    QFETCH(QString, result);
    QCOMPARE(withStyleSheetFontSize(sheet, px), result);
}

void ScalingTest::rescaleForSize_data()
{
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("tabWidth");
    QTest::addColumn<int>("tabGroupX");
    QTest::addColumn<int>("tabFont");
    QTest::addColumn<int>("smallFont");

    // Positions and sizes are cut down to whole pixels while fonts round up. At 1200 / 974 the
    // tab's design width of 128 gives 157.7, kept as 157, but the 13 pixel font gives 16.02, kept
    // as 17. The stored height follows the width: 571 * 1.232 = 703.5, kept as 703.
    QTest::newRow("width 1200") << QSize(1200, 571) << QSize(1200, 703) << QSize(1200, 703) << 157
                                << 683 << 26 << 17;
    QTest::newRow("height 400") << QSize(974, 400) << QSize(682, 400) << QSize(682, 400) << 89
                                << 388 << 15 << 10;
    QTest::newRow("both, the smaller factor")
        << QSize(1200, 800) << QSize(1200, 703) << QSize(1200, 703) << 157 << 683 << 26 << 17;
    // The window stops at its minimum; the form is scaled all the same.
    QTest::newRow("factor below 1/13")
        << QSize(50, 29) << QSize(49, 29) << QSize(487, 285) << 6 << 28 << 2 << 1;
}

// Stored size and window size are separate columns because they part at the minimum. For 50 x 29
// the factor is 29 / 571 = 0.0508 and the form is stored as 49 x 29, while the window stays at 487
// x 285.
void ScalingTest::rescaleForSize()
{
    QFETCH(QSize, target);
    QFETCH(QSize, stored);
    QFETCH(QSize, window);
    QFETCH(int, tabWidth);
    QFETCH(int, tabGroupX);
    QFETCH(int, tabFont);
    QFETCH(int, smallFont);

    TestWorkDir dir;
    testform w;
    w.customResize(target.width(), target.height());
    QCOMPARE(QSize(w.prevWidth, w.prevHeight), stored);
    QCOMPARE(w.size(), window);
    QCOMPARE(w.ui->btnNews->width(), tabWidth);
    QCOMPARE(w.ui->btnNews->x(), 0);
    QCOMPARE(w.ui->btnNewsGroupActive->x(), tabGroupX);
    QCOMPARE(sheetFontSize(w.ui->btnNews), tabFont);
    QCOMPARE(sheetFontSize(w.ui->titleNewsMedium1), smallFont);
    // The new sheet is the one the widget shows.
    w.ui->titleNewsMedium1->ensurePolished();
    QCOMPARE(QFontInfo(w.ui->titleNewsMedium1->font()).pixelSize(), smallFont);
    // mainwindow is the window's central widget and follows the window.
    w.show();
    // Layouts settle when the window is shown, so the size of mainwindow is read only after that.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.ui->mainwindow->size(), window);
}

void ScalingTest::minimumSizeSequence()
{
    TestWorkDir dir;
    testform w;
    // Both sides change and 285 / 571 = 0.4991 is the smaller factor, so the form is stored as 486
    // wide although the window stops at 487. The tab becomes 128 * 0.4991 = 63.9, cut to 63.
    w.customResize(487, 285);
    QCOMPARE(QSize(w.prevWidth, w.prevHeight), QSize(486, 285));
    QCOMPARE(w.size(), QSize(487, 285));
    QCOMPARE(w.ui->btnNews->width(), 63);

    // Zeros stand for the window's present size, here 487 x 285. The height equals the stored one
    // but the width is one pixel off, so the width alone decides: the factor is 0.5 and the tab
    // 64.
    w.customResize(0, 0);
    QCOMPARE(QSize(w.prevWidth, w.prevHeight), QSize(487, 285));
    QCOMPARE(w.size(), QSize(487, 285));
    QCOMPARE(w.ui->btnNews->width(), 64);
}

void ScalingTest::unchangedSizeTouchesNothing()
{
    TestWorkDir dir;
    testform w;
    // Marks that only a rescale would undo.
    const QRect moved(5, 5, 10, 10);
    const QString sheet = w.ui->btnNews->styleSheet() + QStringLiteral("/* marked */");
    const auto mark = [&] {
        w.ui->btnNews->setGeometry(moved);
        w.ui->btnNews->setStyleSheet(sheet);
        w.ui->btnDownload->setIconSize(QSize(1, 1));
    };
    // A failing QCOMPARE returns from the lambda alone; the test counts as failed but goes on with
    // the calls below.
    const auto checkMarks = [&] {
        QCOMPARE(w.ui->btnNews->geometry(), moved);
        QCOMPARE(w.ui->btnNews->styleSheet(), sheet);
        QCOMPARE(w.ui->btnDownload->iconSize(), QSize(1, 1));
    };

    mark();
    w.customResize(0, 0);
    checkMarks();
    w.customResize(974, 571);
    checkMarks();

    w.customResize(1200, 571);
    QCOMPARE(w.ui->btnNews->geometry(), QRect(0, 0, 157, 77));
    QCOMPARE(w.ui->btnDownload->iconSize(), QSize(241, 99));
    mark();
    // The step to width 1200 was stored as 1200 x 703, so asking for exactly that is no change.
    w.customResize(1200, 703);
    checkMarks();
    w.customResize(0, 0);
    checkMarks();
}

void ScalingTest::repeatedRescalesStartFromDesign()
{
    TestWorkDir dir;
    testform w;
    // Cut-off fractions would add up if a rescale started from the last result: 128 * 400 / 571
    // gives 89, and 89 * 571 / 400 only 127. Coming back to 974 x 571 has to give the design
    // numbers exactly.
    w.customResize(974, 400);
    w.customResize(1200, 571);
    w.customResize(700, 600);
    w.customResize(974, 571);
    QCOMPARE(w.size(), QSize(974, 571));
    QCOMPARE(w.ui->btnNews->geometry(), QRect(0, 0, 128, 63));
    QCOMPARE(w.ui->btnNewsGroupActive->geometry(), QRect(555, 0, 127, 63));
    QCOMPARE(w.ui->newsSmall3->geometry(), QRect(632, 358, 276, 75));
    QCOMPARE(sheetFontSize(w.ui->homeNewsTitle), 30);
    QCOMPARE(w.ui->btnPlay->iconSize(), QSize(196, 81));
}

void ScalingTest::serverLogoKeepsItsPixels()
{
    TestWorkDir dir;
    testform w;
    QPixmap logo(144, 67);
    logo.fill(Qt::red);
    w.ui->labelServer->setPixmap(logo);
    // The cache key identifies a pixmap's contents, so an equal key afterwards shows that the
    // label kept this picture and did not get a scaled one.
    const qint64 shown = w.ui->labelServer->pixmap(Qt::ReturnByValue).cacheKey();

    w.customResize(1200, 571);
    QCOMPARE(w.ui->labelServer->geometry(), QRect(147, 4, 177, 82));
    const QPixmap after = w.ui->labelServer->pixmap(Qt::ReturnByValue);
    QCOMPARE(after.size(), QSize(144, 67));
    QCOMPARE(after.cacheKey(), shown);
}

// The top bar scales with the form: its words, and the server's logo drawn
// afresh from its full picture at every size, so that coming back from a
// large size leaves no oversized logo behind.
void ScalingTest::topBarFollowsTheForm()
{
    TestWorkDir dir;
    QImage picture(320, 150, QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 90));
    // Saved under the file name that ends the button's address: nothing answers there, so
    // load(true) has to find the picture in the working folder.
    QVERIFY(picture.save(dir.filePath("Aurora.png"), "PNG"));
    testform w;
    auto* logo = new ServerButton("Aurora", "http://127.0.0.1:9/Aurora.png", QSize(212, 99));
    logo->load(true);
    QVERIFY(logo->getPixmap());
    w.serverButtons.insert("Aurora", logo);
    w.clientInfos["Aurora"]["Official"] =
        ClientInfo("2.1.4", "http://127.0.0.1:9/a.zip", "Official", "Aurora");
    w.onServerSelect("Aurora|Official");
    QCOMPARE(w.ui->labelServer->pixmap(Qt::ReturnByValue).size(), QSize(144, 67));

    // One window goes up, back and down. 1600 / 974 = 1.643 turns the label's 144 x 67 into 236 x
    // 110; at 487 x 285 the height's 0.4991 gives 71 x 33, where 0.5 would give a width of 72.
    const struct
    {
        QSize window;
        QSize label;
    } steps[] = {{QSize(1600, 571), QSize(236, 110)},
                 {QSize(974, 571), QSize(144, 67)},
                 {QSize(487, 285), QSize(71, 33)}};
    for (const auto& step : steps) {
        w.customResize(step.window.width(), step.window.height());
        const float f = w.appliedFactor;
        QCOMPARE(w.ui->labelServer->size(), step.label);
        const QImage shown = w.ui->labelServer->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(shown.size(), step.label);
        QCOMPARE(shown.pixelColor(step.label.width() / 2, step.label.height() / 2),
                 QColor(20, 200, 90));
        QCOMPARE(w.ui->labelClient->font().pointSizeF(), qreal(8 * f));
        QCOMPARE(w.ui->labelClientVersion->font().pointSizeF(), qreal(8 * f));
    }
    // The window outlives the button here, so its entry is taken out before the button is deleted
    // and no dangling pointer stays behind.
    w.serverButtons.clear();
    delete logo;
}

void ScalingTest::glyphRect_data()
{
    QTest::addColumn<float>("factor");
    QTest::addColumn<QRect>("rect");
    const QRect minimise(910, 13, 9, 3);
    QTest::newRow("design") << 1.0f << minimise;
    QTest::newRow("larger scales") << 1.5f << QRect(1365, 19, 13, 4);
    // Below 1 only the place scales. At 0.5 the scaled area is 4 x 1 pixels at 455, 6, and a 9 x 3
    // picture centred on it starts at 452.5, 5, cut to 452, 5.
    QTest::newRow("smaller keeps its size, centred") << 0.5f << QRect(452, 5, 9, 3);
    QTest::newRow("a little smaller") << 0.9f << QRect(818, 10, 9, 3);
}

void ScalingTest::glyphRect()
{
    QFETCH(float, factor);
    QFETCH(QRect, rect);
    QCOMPARE(scaledGlyphRect(QRect(910, 13, 9, 3), factor), rect);
}

void ScalingTest::glyphsKeepTheirPictures_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("design") << QSize(974, 571);
    QTest::newRow("a little smaller") << QSize(877, 571);
    QTest::newRow("minimum") << QSize(487, 285);
    QTest::newRow("larger") << QSize(1600, 571);
}

// The window controls' pictures are a few pixels of line; none of them may
// vanish at any size.
void ScalingTest::glyphsKeepTheirPictures()
{
    QFETCH(QSize, window);
    TestWorkDir dir;
    testform w;
    w.customResize(window.width(), window.height());
    for (QWidget* glyph :
         {static_cast<QWidget*>(w.ui->btnMinimize_), static_cast<QWidget*>(w.ui->btnFullscreen_),
          static_cast<QWidget*>(w.ui->btnClose_)}) {
        QImage image(glyph->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, whose opaque pixels could otherwise
        // pass for a picture.
        glyph->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY2(opaque > 0, qPrintable(glyph->objectName() + " shows nothing at " +
                                        QString::number(glyph->width()) + "x" +
                                        QString::number(glyph->height())));
    }
}

void ScalingTest::fullScreenPlacement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("origin");
    // The form takes the smaller factor so that it fits, the cover the larger one so that it
    // fills. On 1280 x 800 the cover is 974 * 800 / 571 = 1364.6 wide, taken as 1365, and starts
    // at -85 / 2, cut to -42.
    QTest::addColumn<QRect>("cover");
    // 1280 x 800: the form is 1280 x 750, with 25 pixels above and below.
    QTest::newRow("wider than the design")
        << QSize(1280, 800) << QPoint(0, 25) << QRect(-42, 0, 1365, 800);
    QTest::newRow("the design's proportions")
        << QSize(1948, 1142) << QPoint(0, 0) << QRect(0, 0, 1948, 1142);
    // The cover's width rounds up, 1310.04 to 1311, so that no strip of the screen stays bare.
    QTest::newRow("narrow") << QSize(1024, 768) << QPoint(0, 84) << QRect(-143, 0, 1311, 768);
}

void ScalingTest::fullScreenPlacement()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, origin);
    QFETCH(QRect, cover);
    const float f = std::min(float(screen.width()) / 974.0f, float(screen.height()) / 571.0f);
    QCOMPARE(centredFormOrigin(screen, scaledWindowSize(QSize(974, 571), f)), origin);
    QCOMPARE(coveringRect(QSize(974, 571), screen), cover);
}

void ScalingTest::newsPictureFromItsOriginal_data()
{
    QTest::addColumn<bool>("slide");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QSize>("scaled");
    QTest::newRow("home slide") << true << 0 << "homeNewsImageBackground" << QSize(400, 400);
    QTest::newRow("medium tile") << false << 1 << "newsMedium1Background" << QSize(340, 193);
    QTest::newRow("small tile") << false << 5 << "newsSmall3Background" << QSize(170, 92);
}

void ScalingTest::newsPictureFromItsOriginal()
{
    QFETCH(bool, slide);
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QSize, scaled);

    TestWorkDir dir;
    // A fine pattern: scaled from an already scaled copy it would not come
    // out the same.
    QImage picture(601, 333, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(20, 40, 220));
    QVERIFY(picture.save(dir.filePath(label + QStringLiteral(".png"))));

    testform w;
    News& item = slide ? w.homeNews[index] : w.news[index];
    // Ties the index to the label: should the order of the list change, this fails before a
    // puzzling picture mismatch does.
    QCOMPARE(item.imageLabel->objectName(), label);
    item.imageUrl = QStringLiteral("http://127.0.0.1:9/unused.png");
    item.loadNews(true);
    QVERIFY(item.getOriginalPixmap());
    QCOMPARE(item.getOriginalPixmap()->size(), picture.size());

    // Smaller first, then the width alone to 1200, at 1200 / 974.
    w.customResize(974, 400);
    w.customResize(1200, 400);
    const QImage shown = item.imageLabel->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), scaled);
    // The expected picture takes a single fast step from the full one. Both sides are brought to
    // one format because QImage compares formats too.
    const QImage expected = QPixmap::fromImage(picture)
                                .scaled(scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
}

void ScalingTest::runtimeWidgetsAreLeftToLayouts()
{
    TestWorkDir dir;
    testform w;
    // Like a server panel column: unnamed, made after construction.
    auto* column = new QGroupBox(w.ui->serverButtonsGroup);
    auto* clientButton = new QPushButton(column);
    column->setGeometry(10, 20, 300, 200);
    clientButton->setGeometry(4, 5, 196, 81);
    clientButton->setIconSize(QSize(50, 20));

    w.customResize(1200, 571);
    QCOMPARE(column->geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(clientButton->geometry(), QRect(4, 5, 196, 81));
    QCOMPARE(clientButton->iconSize(), QSize(50, 20));
    // Looking for their design entries leaves no empty ones behind.
    QVERIFY(!w.widths.contains(QString()));
    // Reading a missing name with the index operator of a Qt map inserts a default entry, which is
    // what these checks would find.
    QVERIFY(!w.xs.contains(QString()));
    QVERIFY(!w.fontSizes.contains(QString()));
}

void ScalingTest::sizeGripRescalesOnRelease()
{
    TestWorkDir dir;
    testform w;
    auto* grip = new MySizeGrip(&w);
    QVERIFY(grip->hasMouseTracking());
    // Under a design name: only being the window's grip keeps it unscaled.
    grip->setObjectName(QStringLiteral("btnSelectServer"));
    grip->setGeometry(3, 4, 16, 16);
    w.sizeGrip = grip;

    // A plain resize changes only the window; the form is rescaled when the button is released on
    // the grip. sendEvent delivers at once, so the results can be checked without waiting.
    w.resize(1200, 571);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), grip->mapToGlobal(QPoint(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &release);

    QCOMPARE(w.size(), QSize(1200, 703));
    QCOMPARE(QSize(w.prevWidth, w.prevHeight), QSize(1200, 703));
    // The real btnSelectServer scales while the grip of the same name keeps its rectangle, so the
    // exception has to go by the sizeGrip pointer and not by the name.
    QCOMPARE(w.ui->btnSelectServer->width(), 247);
    QCOMPARE(grip->geometry(), QRect(3, 4, 16, 16));
}

QTEST_MAIN(ScalingTest)
#include "tst_scaling.moc"
