#include "coveredpictures.h"
#include "launcherresources.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

bool insidePanel(const testform& w, const QWidget* widget)
{
    return widget == w.ui->serverButtonsGroup || w.ui->serverButtonsGroup->isAncestorOf(widget);
}

QVariant waitingSheet(const QWidget* widget)
{
    return widget->property(CoveredPictures::sheetProperty);
}

// Whether some pixel of the widget's own rendering, over a transparent
// ground, is not transparent.
bool drawsSomething(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                return true;
    return false;
}

} // namespace

class CoveredPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyPicturesUnderThePanelWait();
    void sheetsWaitUntilThePanelLifts_data();
    void sheetsWaitUntilThePanelLifts();
    void theFirstFrameReleasesThem();
    void paintingOneReleasesThem();
    void nothingUnderThePanelIsPainted();
};

void CoveredPicturesTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

// Every picture under the panel waits, none of the panel's own, and no sheet
// that the scaling reads (a font part) is held back.
void CoveredPicturesTest::onlyPicturesUnderThePanelWait()
{
    TestWorkDir dir;
    testform w;
    int waiting = 0;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        const QVariant held = waitingSheet(widget);
        if (held.isValid()) {
            ++waiting;
            QVERIFY2(!insidePanel(w, widget), qPrintable(name));
            QVERIFY2(held.toString().contains(QLatin1String("url(")), qPrintable(name));
            QVERIFY2(!held.toString().contains(QLatin1String("font:")), qPrintable(name));
            QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(name));
        } else if (!insidePanel(w, widget)) {
            QVERIFY2(!widget->styleSheet().contains(QLatin1String("url(")), qPrintable(name));
        }
    }
    // The twins of the window controls, the arrows, the links, the slide
    // dots, the six tiles, the four action buttons and the background.
    QCOMPARE(waiting, 24);
}

void CoveredPicturesTest::sheetsWaitUntilThePanelLifts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("waits");
    QTest::newRow("background") << "backgroundImage" << ":/images/bg_new.jpg" << true;
    QTest::newRow("big tile") << "newsBigBackground" << ":/images/newsBig.png" << true;
    QTest::newRow("small tile") << "newsSmall3Background" << ":/images/newsSmall3.png" << true;
    QTest::newRow("hovered download")
        << "btnDownload" << ":/images/new_buttons/download-hover.png" << true;
    QTest::newRow("disabled second play")
        << "btnPlay_2" << ":/images/new_buttons/play-disabled.png" << true;
    QTest::newRow("close twin") << "btnClose_" << ":/images/buttonClose.png" << true;
    QTest::newRow("slide dot") << "slidePassive2" << ":/images/slidePassive.png" << true;
    QTest::newRow("panel") << "serverButtonsGroup" << ":/images/servers_nobutton_dark.jpg"
                           << false;
    QTest::newRow("panel's close") << "btnCloseIntro" << ":/images/buttonClose.png" << false;
}

void CoveredPicturesTest::sheetsWaitUntilThePanelLifts()
{
    QFETCH(QString, name);
    QFETCH(QString, picture);
    QFETCH(bool, waits);
    TestWorkDir dir;
    testform w;
    auto* widget = w.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->styleSheet().contains(picture), !waits);
    QCOMPARE(waitingSheet(widget).toString().contains(picture), waits);

    // Hidden as the manifest's arrival hides it, in a window never shown.
    w.ui->serverButtonsGroup->hide();
    QVERIFY(widget->styleSheet().contains(picture));
    QVERIFY(!waitingSheet(widget).isValid());
}

void CoveredPicturesTest::theFirstFrameReleasesThem()
{
    TestWorkDir dir;
    testform w;
    PaintCounter panelPaints(w.ui->serverButtonsGroup);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(panelPaints.count > 0);
    QTRY_VERIFY(w.ui->backgroundImage->styleSheet().contains(QLatin1String("bg_new.jpg")));
    QVERIFY(w.ui->btnDownload->styleSheet().contains(QLatin1String("download.png")));
    QVERIFY(w.ui->serverButtonsGroup->isVisible());
}

// A waiting widget drawn on its own, away from the window's frames, gets its
// picture first.
void CoveredPicturesTest::paintingOneReleasesThem()
{
    TestWorkDir dir;
    testform w;
    QVERIFY(drawsSomething(w.ui->btnDownload));
    QVERIFY(w.ui->btnDownload->styleSheet().contains(QLatin1String("download.png")));
    QVERIFY(w.ui->backgroundImage->styleSheet().contains(QLatin1String("bg_new.jpg")));
}

void CoveredPicturesTest::nothingUnderThePanelIsPainted()
{
    TestWorkDir dir;
    testform w;
    PaintCounter panelPaints(w.ui->serverButtonsGroup);
    PaintCounter backgroundPaints(w.ui->backgroundImage);
    PaintCounter tabPaints(w.ui->btnHome);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.ui->backgroundImage->styleSheet().contains(QLatin1String("bg_new.jpg")));
    // A style change on the panel polishes it again, which clears the mark
    // unless it is set anew.
    w.ui->serverButtonsGroup->setStyleSheet(w.ui->serverButtonsGroup->styleSheet() +
                                            QStringLiteral(" "));
    QVERIFY(w.ui->serverButtonsGroup->testAttribute(Qt::WA_OpaquePaintEvent));

    const int before = panelPaints.count;
    w.update();
    QTRY_VERIFY(panelPaints.count > before);
    QCOMPARE(backgroundPaints.count, 0);
    QCOMPARE(tabPaints.count, 0);

    w.ui->serverButtonsGroup->hide();
    QTRY_VERIFY(backgroundPaints.count > 0);
    QTRY_VERIFY(tabPaints.count > 0);
}

QTEST_MAIN(CoveredPicturesTest)
#include "tst_coveredpictures.moc"
