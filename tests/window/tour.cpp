// The window a player sees, at every size and every step: a fixed tour of
// the real window under a window manager, with a screenshot of each step
// saved for people to look at and measured facts checked at each one.
// Runs on an X display of its own with openbox (tour.sh); not offscreen.

#include "../config/modalanswerer.h"
#include "credentialstore.h"
#include "demorelease.h"
#include "formwarnings.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

// Collects what the launcher asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

QString shotsDir()
{
    return QStringLiteral(KESTRUNE_TOUR_DIR);
}

// The demo release, made and served as scripts/demo does; Ember also offers
// a Beta client without an access code, so the engine question comes up.
bool serveDemo(const QString& root, const QUrl& base)
{
    return publishDemoRelease(root, base, [](const QString& source) {
        const QString beta = source + QStringLiteral("/Ember/Beta/1.1.0/");
        return QDir().mkpath(beta) &&
               QFile::copy(source + QStringLiteral("/Aurora/Beta/2.2.0/kestrune_dx.exe"),
                           beta + QStringLiteral("kestrune_dx.exe")) &&
               QFile::copy(source + QStringLiteral("/Aurora/Beta/2.2.0/kestrune_gl.exe"),
                           beta + QStringLiteral("kestrune_gl.exe"));
    });
}

// The screen as the player sees it, window manager and all.
QImage screenShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void saveShot(const QString& name)
{
    QDir().mkpath(shotsDir());
    const QString path = shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(screenShot().save(path), qPrintable(path));
    qInfo().noquote() << "screenshot:" << path;
}

// Inside a scroll area only the area itself has to fit: what it scrolls may
// lie beyond its viewport.
bool insideScroller(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

// The visible widgets that reach outside the window, by name and rectangle.
QStringList widgetsOutside(const QWidget* window)
{
    QStringList outside;
    const QRect bounds = window->rect();
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->size().isEmpty() || insideScroller(widget, window))
            continue;
        // Backdrops may be cut by the window: a picture that covers it.
        if (widget->property("backdrop").toBool())
            continue;
        const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!bounds.contains(r))
            outside << QStringLiteral("%1 %2,%3 %4x%5")
                           .arg(widget->objectName(), QString::number(r.x()),
                                QString::number(r.y()), QString::number(r.width()),
                                QString::number(r.height()));
    }
    return outside;
}

// Whether a widget shows any picture: some pixel of its own rendering, over
// a transparent ground, is not transparent.
bool showsPicture(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 64)
                return true;
        }
    }
    return false;
}

// The controls whose only face is a picture: the window's own buttons (their
// picture twins), the arrows, the links and the big action buttons.
QStringList pictureControls()
{
    return {QStringLiteral("btnClose_"),    QStringLiteral("btnFullscreen_"),
            QStringLiteral("btnMinimize_"), QStringLiteral("btnLeft"),
            QStringLiteral("btnRight"),     QStringLiteral("btnFacebook"),
            QStringLiteral("btnDiscord"),   QStringLiteral("btnDownload"),
            QStringLiteral("btnPlay"),      QStringLiteral("btnPlay_2"),
            QStringLiteral("btnUpdate"),    QStringLiteral("btnCloseIntro")};
}

QStringList controlsWithoutPicture(testform& w)
{
    QStringList empty;
    for (const QString& name : pictureControls()) {
        auto* control = w.findChild<QWidget*>(name);
        if (control && control->isVisible() && !showsPicture(control))
            empty << QStringLiteral("%1 %2x%3")
                         .arg(name, QString::number(control->width()),
                              QString::number(control->height()));
    }
    return empty;
}

} // namespace

class TourTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tour();

private:
    void checkFacts(testform& w, const QString& step);
    void resizeTo(testform& w, QSize size);
    void checkDialogText(QWidget* dialog, const QString& step);
};

void TourTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "the tour needs a real X display (run it through tour.sh)");
    initLauncherResources();
    installFormWarningFilter();
    // An entry of the tour's own, empty at its start: the code it types is
    // then a change, whatever an earlier run or another test left stored.
    qputenv("KESTRUNE_CREDENTIAL_KEY", "Kestrune Online Launcher/access-code/window_tour");
    QVERIFY2(CredentialStore::launcherEntry().write(QString()),
             "the tour needs the keyring of scripts/test");
}

void TourTest::checkFacts(testform& w, const QString& step)
{
    const QStringList outside = widgetsOutside(&w);
    QVERIFY2(outside.isEmpty(),
             qPrintable(step + QStringLiteral(": outside the window: ") + outside.join("; ")));
    const QStringList empty = controlsWithoutPicture(w);
    QVERIFY2(empty.isEmpty(), qPrintable(step + QStringLiteral(": controls without a picture: ") +
                                         empty.join("; ")));
    // The top bar's logo is drawn for the label's current size, from the
    // logo's full picture, never stretched from another size.
    const QPixmap logo = w.ui->labelServer->pixmap(Qt::ReturnByValue);
    if (!logo.isNull()) {
        QVERIFY2(qAbs(logo.width() - w.ui->labelServer->width()) <= 1 &&
                     qAbs(logo.height() - w.ui->labelServer->height()) <= 1,
                 qPrintable(QStringLiteral("%1: the logo is %2x%3 on a %4x%5 label")
                                .arg(step)
                                .arg(logo.width())
                                .arg(logo.height())
                                .arg(w.ui->labelServer->width())
                                .arg(w.ui->labelServer->height())));
    }
}

// As a window manager's resize does: the window takes the size, and the form
// follows once it holds still.
void TourTest::resizeTo(testform& w, QSize size)
{
    const QSize before(w.prevWidth, w.prevHeight);
    const QTimer* settle = w.findChild<QTimer*>(QStringLiteral("rescaleTimer"));
    QVERIFY(settle);
    w.resize(size);
    // At the minimum the form's own size can be a pixel short of the window's
    // least size, which the window then keeps.
    QTRY_VERIFY2_WITH_TIMEOUT(QSize(w.prevWidth, w.prevHeight) != before && !settle->isActive() &&
                                  w.size() ==
                                      QSize(w.prevWidth, w.prevHeight).expandedTo(w.minimumSize()),
                              qPrintable(QStringLiteral("asked for %1x%2: the window is %3x%4, "
                                                        "the form %5x%6")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(w.width())
                                             .arg(w.height())
                                             .arg(w.prevWidth)
                                             .arg(w.prevHeight)),
                              5000);
    QTest::qWait(200); // the X server repaints what the player then sees
}

// A dialog in the launcher's own style, none of whose text is cut off.
void TourTest::checkDialogText(QWidget* dialog, const QString& step)
{
    QVERIFY2(dialog->styleSheet().contains(QLatin1String("Lato")),
             qPrintable(step + QStringLiteral(": the dialog is not in the launcher's style")));
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: \"%2\" needs %3 pixels and has %4")
                                .arg(step, label->text())
                                .arg(needed)
                                .arg(label->contentsRect().width())));
    }
}

void TourTest::tour()
{
    TestWorkDir work;
    QTemporaryDir served;
    LauncherServer server(served.path());
    QVERIFY(server.isRunning());
    QVERIFY(serveDemo(served.path(), server.url()));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    testform w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Start: the manifest read, the panel shown with every logo.
    QTRY_VERIFY_WITH_TIMEOUT(!w.serverButtons.isEmpty(), 10000);
    for (ServerButton* button : qAsConst(w.serverButtons))
        QTRY_VERIFY_WITH_TIMEOUT(button->getPixmap() && !button->getPixmap()->isNull(), 10000);
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("start"));
    saveShot(QStringLiteral("01-start-panel"));

    // Selection: Aurora's Official client, then the Home tab.
    auto* official = w.ui->serverButtonsGroup->findChildren<QPushButton*>().value(1);
    QVERIFY(official);
    w.onServerSelect(QStringLiteral("Aurora|Official"));
    QTRY_VERIFY(!w.ui->serverButtonsGroup->isVisible());
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("selection"));
    saveShot(QStringLiteral("02-selection"));

    // The panel again, over the chosen client.
    QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);
    QTRY_VERIFY(w.ui->serverButtonsGroup->isVisible());
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("panel"));
    saveShot(QStringLiteral("03-panel-again"));
    // The panel's cross ends the launcher: choosing again closes the panel.
    w.onServerSelect(QStringLiteral("Aurora|Official"));

    const struct
    {
        const char* name;
        QSize size;
    } sizes[] = {{"04-wider", QSize(1200, 571)},
                 {"05-narrower", QSize(760, 703)},
                 {"06-minimum", QSize(487, 285)},
                 {"07-design", QSize(974, 571)}};
    // Room on the screen for the wider window.
    w.move(20, 20);
    for (const auto& step : sizes) {
        resizeTo(w, step.size);
        checkFacts(w, QString::fromLatin1(step.name));
        saveShot(QString::fromLatin1(step.name));
    }
    // The panel at the smallest size too.
    resizeTo(w, QSize(487, 285));
    w.ui->serverButtonsGroup->show();
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("panel at the minimum"));
    saveShot(QStringLiteral("08-minimum-panel"));
    w.ui->serverButtonsGroup->hide();
    resizeTo(w, QSize(974, 571));

    // Full screen and back.
    QTest::mouseClick(w.ui->btnFullscreen, Qt::LeftButton);
    QTRY_VERIFY(w.windowState() & Qt::WindowFullScreen);
    QTRY_COMPARE(w.size(), QGuiApplication::primaryScreen()->size());
    QTest::qWait(400);
    checkFacts(w, QStringLiteral("full screen"));
    saveShot(QStringLiteral("09-full-screen"));
    w.ui->serverButtonsGroup->show();
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("full-screen panel"));
    saveShot(QStringLiteral("10-full-screen-panel"));
    w.ui->serverButtonsGroup->hide();
    QTest::mouseClick(w.ui->btnFullscreen, Qt::LeftButton);
    QTRY_VERIFY(!(w.windowState() & Qt::WindowFullScreen));
    QTRY_COMPARE(w.size(), QSize(w.prevWidth, w.prevHeight));
    QTest::qWait(300);
    checkFacts(w, QStringLiteral("back from full screen"));
    saveShot(QStringLiteral("11-back-from-full-screen"));

    // The dialogs: the access code, then the question to restart.
    {
        ModalAnswerer answerer;
        answerer.then([&](QWidget* dialog) {
            QTimer::singleShot(400, dialog, [&, dialog] {
                saveShot(QStringLiteral("12-access-code"));
                checkDialogText(dialog, QStringLiteral("access code"));
                auto* input = qobject_cast<QInputDialog*>(dialog);
                QVERIFY(input);
                input->setTextValue(QStringLiteral("kestrune-tour"));
                input->accept();
            });
        });
        answerer.then([&](QWidget* dialog) {
            QTimer::singleShot(400, dialog, [&, dialog] {
                saveShot(QStringLiteral("13-restart"));
                checkDialogText(dialog, QStringLiteral("restart"));
                auto* box = qobject_cast<QMessageBox*>(dialog);
                QVERIFY(box);
                box->button(QMessageBox::No)->click();
            });
        });
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(&w, &f12);
        // The question comes once the credential store has taken the code:
        // a busy store may take up to its own time-outs for the read and the
        // write (ten seconds each).
        QTRY_VERIFY2_WITH_TIMEOUT(answerer.answered() == 2,
                                  qPrintable(QStringLiteral("%1 dialog(s) answered; the window says: %2")
                                                 .arg(answerer.answered())
                                                 .arg(w.ui->downloadProgressText->text())),
                                  25000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(answerer.unexpected().isEmpty(), qPrintable(answerer.unexpected().join(", ")));
    }

    // The engine question of a Beta client; closing it with its cross
    // starts nothing.
    {
        QVERIFY(work.write(QStringLiteral("Ember/Beta/1.1.0/client_dx.exe"), "dx"));
        QVERIFY(work.write(QStringLiteral("Ember/Beta/1.1.0/client_gl.exe"), "gl"));
        UrlCatcher started;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &started, "open");
        w.onServerSelect(QStringLiteral("Ember|Beta"));
        QPushButton* play = w.ui->btnPlay->isVisible() ? w.ui->btnPlay : w.ui->btnPlay_2;
        QVERIFY(play->isVisible());
        ModalAnswerer answerer;
        answerer.then([&](QWidget* dialog) {
            QTimer::singleShot(400, dialog, [&, dialog] {
                saveShot(QStringLiteral("14-engine"));
                checkDialogText(dialog, QStringLiteral("engine"));
                dialog->close();
            });
        });
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE(answerer.answered(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(started.opened.isEmpty(), "closing the engine question started a client");
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Last, as it ends the launcher: a launcher older than the manifest asks
    // for a new one.
    {
        QTemporaryDir newer;
        LauncherServer newerServer(newer.path());
        QVERIFY(newerServer.isRunning());
        QVERIFY(LauncherServer::writeManifest(newer.path(),
                                              "<?xml version=\"1.0\"?><launcher version=\"99\">"
                                              "</launcher>"));
        qputenv("KESTRUNE_BASE_URL", newerServer.url().toString().toUtf8());
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        ModalAnswerer answerer;
        answerer.then([&](QWidget* dialog) {
            QTimer::singleShot(400, dialog, [&, dialog] {
                saveShot(QStringLiteral("15-outdated"));
                checkDialogText(dialog, QStringLiteral("outdated"));
                static_cast<QDialog*>(dialog)->accept();
            });
        });
        testform outdated;
        outdated.show();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.answered(), 1, 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
}

QTEST_MAIN(TourTest)
#include "tour.moc"
