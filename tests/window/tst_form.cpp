/*
 * Checks a freshly built launcher window against its design: object tree, geometry, stacking, font
 * tables, bundled typeface and the two close buttons. Qt Test runs the slots in declaration order,
 * and a slot with a matching _data slot runs once per row. initTestCase loads the resources and
 * points the base address at a dead port, which has to happen before the first window is built.
 * The window tests make a TestWorkDir and then a window of their own, so neither carries over to
 * the next row; the directory is declared first so that it outlives the window.
 */
#include "appfonts.h"
#include "launcherresources.h"
#include "stylesheetfont.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class FormTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void widgetTree_data();
    void widgetTree();
    void stackingOrder_data();
    void stackingOrder();
    void designGeometryAndFonts();
    void styleSheetFontSize_data();
    void styleSheetFontSize();
    void bundledFonts();
    void closeSlotsEndWithZero_data();
    void closeSlotsEndWithZero();
};

// Runs once, before the other slots. The address stays in the process environment for the windows
// built later; construction() finds it again in infoUrl, with launcher.xml appended.
void FormTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

void FormTest::construction()
{
    TestWorkDir dir;
    testform w;
    QCOMPARE(w.objectName(), QStringLiteral("testform"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Kestrune Launcher"));
    QCOMPARE(w.size(), QSize(974, 571));
    // Half the design size, rounded down: 974 / 2 = 487 and 571 / 2 = 285.5, so 285, the number
    // H_MIN holds as well.
    QCOMPARE(w.minimumSize(), QSize(487, 285));
    QCOMPARE(w.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    QCOMPARE(w.W, 974);
    QCOMPARE(w.H, 571);
    QCOMPARE(w.H_MIN, 285);
    QCOMPARE(w.infoUrl, QStringLiteral("http://127.0.0.1:9/launcher.xml"));

    // The window is not shown in this test, so isVisible() would be false for everything in it.
    // isHidden() tells whether the widget itself was hidden, which is what separates the progress
    // bar from the connecting label.
    QVERIFY(w.ui->downloadProgressBar->isHidden());
    QCOMPARE(w.ui->downloadProgressBar->value(), 0);
    QVERIFY(!w.ui->downloadProgressBar->isTextVisible());
    QCOMPARE(w.ui->downloadProgressText->text(), QString());
    QVERIFY(!w.ui->labelConnecting->isHidden());
    QCOMPARE(w.ui->labelConnecting->text(), QStringLiteral("Connecting to server..."));
    QCOMPARE(w.ui->labelConnecting->font().pointSize(), 20);
    QVERIFY(w.ui->rememberCheckBox->isChecked());
    QCOMPARE(w.centralWidget(), w.ui->mainwindow);

    // QCOMPARE takes two values of one type, hence the casts to the list's QObject*. These two
    // entries pin the order at both places; the loop checks the type of all.
    QCOMPARE(w.btn_list[0], static_cast<QObject*>(w.ui->btnFacebook));
    QCOMPARE(w.btn_list[21], static_cast<QObject*>(w.ui->btnSelectServer));
    for (QObject* button : w.btn_list)
        QVERIFY(qobject_cast<QPushButton*>(button));
}

void FormTest::widgetTree_data()
{
    // Geometry is relative to the parent named in the row, not to the window: lineHome starts 32
    // pixels from the left of btnHomeGroupActive, wherever that group lies.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("menubar") << "_menubar"
                             << "QGroupBox"
                             << "mainwindow" << QRect(0, 0, 971, 85) << "";
    QTest::newRow("btnNews wider than its group")
        << "btnNews"
        << "QPushButton"
        << "btnNewsGroupActive" << QRect(0, 0, 128, 63) << "NEWS";
    QTest::newRow("lineHome") << "lineHome"
                              << "QFrame"
                              << "btnHomeGroupActive" << QRect(32, 60, 65, 3) << "";
    QTest::newRow("btnSelectServer") << "btnSelectServer"
                                     << "QPushButton"
                                     << "_menubar" << QRect(690, 0, 201, 63) << "SELECT SERVER";
    QTest::newRow("labelClientVersion") << "labelClientVersion"
                                        << "QLabel"
                                        << "_menubar" << QRect(200, 56, 121, 34) << "(2.1.4)";
    QTest::newRow("downSection_2 wider than its tile")
        << "downSection_2"
        << "QLabel"
        << "newsMedium1" << QRect(0, 111, 559, 46) << "";
    QTest::newRow("small tile picture") << "newsSmall1Background"
                                        << "QLabel"
                                        << "backgroundGroup" << QRect(0, 0, 138, 75) << "";
    QTest::newRow("slide dot") << "slidePassive2"
                               << "QLabel"
                               << "slideGroupPassive" << QRect(14, 0, 9, 9) << "";
    QTest::newRow("progress text") << "downloadProgressText"
                                   << "QLabel"
                                   << "contentHome" << QRect(67, 425, 663, 20) << "";
    QTest::newRow("second play") << "btnPlay_2"
                                 << "QPushButton"
                                 << "contentHome" << QRect(510, 400, 196, 81) << "";
    QTest::newRow("check box") << "rememberCheckBox"
                               << "QCheckBox"
                               << "serverButtonsGroup" << QRect(710, 530, 241, 20)
                               << "Remember my selection";
    QTest::newRow("connecting") << "labelConnecting"
                                << "QLabel"
                                << "serverButtonsGroup" << QRect(260, 180, 481, 181)
                                << "Connecting to server...";
}

void FormTest::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    TestWorkDir dir;
    testform w;
    // Counts descendants at all depths, so adding or removing a widget in the form fails every row
    // until this number is changed too.
    QCOMPARE(w.findChildren<QWidget*>().size(), 95);
    QWidget* widget = w.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
    // A QFrame or QGroupBox has no text property (a group box has a title), so the variant is
    // invalid and counts as an empty text.
    const QVariant shown = widget->property("text");
    QCOMPARE(shown.isValid() ? shown.toString() : QString(), text);
}

void FormTest::stackingOrder_data()
{
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QStringList>("bottomToTop");
    QTest::newRow("main areas") << "mainwindow"
                                << QStringList{"backgroundImage", "_menubar", "contents",
                                               "serverButtonsGroup"};
    QTest::newRow("pages") << "contents" << QStringList{"contentHome", "contentNews"};
    QTest::newRow("big tile") << "newsBig"
                              << QStringList{"newsBigBackground", "downSection", "subtitleNewsBig",
                                             "titleNewsBig"};
    QTest::newRow("slide pictures")
        << "homeNewsImage"
        << QStringList{"homeNewsImageBackground3", "homeNewsImageBackground2",
                       "homeNewsImageBackground"};
}

void FormTest::stackingOrder()
{
    QFETCH(QString, parentName);
    QFETCH(QStringList, bottomToTop);
    TestWorkDir dir;
    testform w;
    QWidget* parent = w.findChild<QWidget*>(parentName);
    QVERIFY(parent);
    QStringList order;
    // The children of a widget are kept in stacking order, the last one on top, and raise() or
    // lower() moves a child within that list. Children that are no widgets take no part in
    // stacking and are skipped.
    for (QObject* child : parent->children())
        if (child->isWidgetType())
            order << child->objectName();
    QCOMPARE(order, bottomToTop);

    // The transparent buttons take the clicks of what lies beneath them.
    w.show();
    // childAt() gives the topmost visible child at the point, so this tells which widget a click
    // would reach.
    QCOMPARE(w.ui->_menubar->childAt(w.ui->btnClose_->geometry().center()),
             static_cast<QWidget*>(w.ui->btnClose));
    QCOMPARE(w.ui->contentNews->childAt(QPoint(300, 300)), static_cast<QWidget*>(w.ui->btnNewsBig));
}

// The tables are keyed by object name and hold the unscaled design values. Pixel sizes from style
// sheets go into fontSizes, fonts set on the widget itself into designFonts; labelConnecting and
// btnNews are each checked to be in one table and not in the other.
void FormTest::designGeometryAndFonts()
{
    TestWorkDir dir;
    testform w;
    QCOMPARE(w.widths.value("btnNews"), 128);
    QCOMPARE(w.xs.value("btnNewsGroupActive"), 555);
    QCOMPARE(w.ys.value("contents"), 63);
    QCOMPARE(w.heights.value("backgroundImage"), 571);
    // The form's 24, and the check box's, which the window gives it.
    QCOMPARE(w.fontSizes.size(), 25);
    QCOMPARE(w.fontSizes.value("rememberCheckBox"), 15);
    QCOMPARE(w.fontSizes.value("btnNews"), 21);
    QCOMPARE(w.fontSizes.value("btnHome_2"), 18);
    QCOMPARE(w.fontSizes.value("btnSelectServer"), 22);
    QCOMPARE(w.fontSizes.value("homeNewsTitle3"), 30);
    QCOMPARE(w.fontSizes.value("subtitleNewsSmall2"), 13);
    // value() gives 0 for a missing key, so absence has to be asked with contains().
    QVERIFY(!w.fontSizes.contains("backgroundImage"));
    QVERIFY(!w.fontSizes.contains("labelConnecting"));
    // Fonts of the widgets' own, which the rescale scales too: the top bar's.
    QCOMPARE(w.designFonts.value("labelClient").pointSize(), 8);
    QCOMPARE(w.designFonts.value("labelClientVersion").pointSize(), 8);
    QVERIFY(w.designFonts.contains("labelConnecting"));
    QVERIFY(!w.designFonts.contains("btnNews"));
}

void FormTest::styleSheetFontSize_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("hasFont");
    QTest::addColumn<int>("px");
    QTest::newRow("font part") << "border: none;\nfont: 21px \"Lato\";\ncolor: white;" << true
                               << 21;
    QTest::newRow("no font part") << "border-image: url(:/images/a.png) 0 0 0 0 stretch;" << false
                                  << -1;
    // The first px belongs to the border and stands before the font part, so no number lies
    // between the two: a font is reported, with size 0. In the next row the text between them is
    // "bold 15", which is no number either.
    QTest::newRow("px before font") << "border: 1px solid;\nfont: 15px \"Lato\";" << true << 0;
    QTest::newRow("not a number") << "font: bold 15px \"Lato\";" << true << 0;
    QTest::newRow("font without px") << "font: \"Lato\";" << true << 0;
    QTest::newRow("case matters") << "Font: 12px \"Lato\";" << false << -1;
}

void FormTest::styleSheetFontSize()
{
    QFETCH(QString, sheet);
    QFETCH(bool, hasFont);
    QFETCH(int, px);
    // Starts at -1 to show whether the function left the output alone: sheets without a font part
    // expect -1, a font part with an unreadable size expects 0.
    int found = -1;
    // The :: picks the function under test; without it the name would mean this test slot.
    QCOMPARE(::styleSheetFontSize(sheet, &found), hasFont);
    QCOMPARE(found, px);
}

void FormTest::bundledFonts()
{
    TestWorkDir dir;
    testform w;
    // Style sheet fonts reach a widget when it is polished, normally on its first show. Without
    // this, font() could still give the inherited font.
    w.ensurePolished();
    for (QWidget* child : w.findChildren<QWidget*>())
        child->ensurePolished();
    // QFontInfo describes the font that was actually matched, while QFont repeats the request, so
    // a missing bundled font shows up only here.
    const QFontInfo tab(w.ui->btnNews->font());
    QCOMPARE(tab.family(), bundledFamily());
    QCOMPARE(tab.pixelSize(), 21);
    // "Lato Bold" must not fall back to another typeface, and must look bold.
    const QFontInfo title(w.ui->homeNewsTitle->font());
    QVERIFY2(title.family().startsWith(bundledFamily()), qPrintable(title.family()));
    QVERIFY2(title.styleName().contains(QLatin1String("Heavy")) || title.bold(),
             qPrintable(title.styleName()));
}

void FormTest::closeSlotsEndWithZero_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("title bar close") << "btnClose";
    QTest::newRow("server panel close") << "btnCloseIntro";
}

void FormTest::closeSlotsEndWithZero()
{
    QFETCH(QString, button);
    TestWorkDir dir;
    testform w;
    w.show();
    QPushButton* close = w.findChild<QPushButton*>(button);
    QVERIFY(close);
    // The click waits in the queue until exec() runs. Clicked directly, the button would ask a
    // loop that is not running yet to end, and exec() would then go on until the fallback.
    QTimer::singleShot(0, close, &QPushButton::click);
    // Should the click not end the loop, this does, with a code the test rejects.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { QApplication::exit(99); });
    fallback.start(10000);
    // exec() returns the code handed to exit(): 0 is wanted from the close slot, 99 comes from the
    // fallback after 10 s.
    QCOMPARE(QApplication::exec(), 0);
}

// Q_OBJECT in a .cpp needs its meta-object code included after the class, which the .moc line
// does.
QTEST_MAIN(FormTest)
#include "tst_form.moc"
