/*
 * Runs the real testform window against local servers and checks its widgets, its files and the
 * servers' request logs. A test prepares a served folder and a TestWorkDir and sets
 * KESTRUNE_BASE_URL before it builds the window. It then lets the event loop run until
 * manifestsApplied reaches the expected count, and looks at the result. The served and the cached
 * content differ in title tag, server names and picture colour, so what is on screen tells where
 * it came from. The client starter and the environment variable are process-wide, so init() and
 * cleanup() set and reset them around each run.
 */
#include "backgroundwork.h"
#include "clientstarter.h"
#include "downloadmanager.h"
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "manifest.h"
#include "nginxserver.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalMapper>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Playing offline, coming back by itself, and taking only real answers from
// the launcher server, as the player sees it in the window: what the server
// does, then what the window shows, what offline.txt holds and what was asked.

namespace {

// The index is the slot number shared with pictureName() and manifestOf(): 0 to 2 are the slides,
// 3 to 8 the tiles. The strings serve both as object names for findChild() and, with ".png" added,
// as names of the cache files, so the order and the spelling matter.
const char* const pictureLabels[9] = {
    "homeNewsImageBackground", "homeNewsImageBackground2", "homeNewsImageBackground3",
    "newsBigBackground",       "newsMedium1Background",    "newsMedium2Background",
    "newsSmall1Background",    "newsSmall2Background",     "newsSmall3Background"};

// Compared as a whole, and expected when a kept copy is in force. Without a copy the line has
// another ending, which serverAnswers() spells out.
const char* const offlineText =
    "Offline: the launcher server cannot be reached. Installed clients can be played.";

// Relative to the served folder, and also the end of the imageUrl in the manifest, so that both
// sides agree on the file.
QString pictureName(int slot)
{
    // Slots 0 to 2 give slide1 to slide3. Slot 3 gives tile1 (3 - 2 + 1 would be one too many) and
    // slot 8 gives tile6.
    return slot < 3 ? QStringLiteral("news/slide%1.png").arg(slot + 1)
                    : QStringLiteral("news/tile%1.png").arg(slot - 2);
}

// A manifest with one Official client per server, three slides and six tiles
// whose pictures lie under base.
QByteArray manifestOf(const QString& base, const QStringList& servers, const QString& tag,
                      const QString& version = "2.1.4", int launcherVersion = 1)
{
    // The texts go into the XML without escaping, so tags, server names and base must hold no
    // quotes, ampersands or angle brackets.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<launcher version=\"" +
                     QByteArray::number(launcherVersion) + "\">\n";
    // The archive link is base plus "clients/", the server name and ".zip", which is where
    // laterManifestDuringDownload() puts its archive.
    for (const QString& server : servers)
        out += "<client server=\"" + server.toUtf8() + "\" name=\"Official\" version=\"" +
               version.toUtf8() + "\" url=\"" + base.toUtf8() + "clients/" + server.toUtf8() +
               ".zip\"/>\n";
    // Slides and tiles are numbered separately from 1. With the tag "Old", slot 0 is titled "Old
    // slide 1" and slot 8 "Old tile 6", the texts the tests look for.
    for (int slot = 0; slot < 9; ++slot) {
        const QByteArray n = QByteArray::number(slot < 3 ? slot + 1 : slot - 2);
        const QByteArray kind = slot < 3 ? "homenews" : "news";
        const QByteArray what = slot < 3 ? " slide " : " tile ";
        out += "<" + kind + " id=\"" + n + "\" title=\"" + tag.toUtf8() + what + n +
               "\" description=\"" + tag.toUtf8() + " text " + n + "\" imageUrl=\"" +
               base.toUtf8() + pictureName(slot).toUtf8() +
               "\" clickUrl=\"https://www.kestrune.example/" + n + "\"/>\n";
    }
    return out + "</launcher>\n";
}

// One flat colour means that a single pixel identifies the picture, even after the window has
// scaled it.
QImage plain(Qt::GlobalColor colour, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A null pixmap gives an invalid colour, which equals none of the colours the tests expect, so a
// label without a picture fails the comparison.
QColor centreOf(const QPixmap& pixmap)
{
    return pixmap.isNull() ? QColor()
                           : pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// Asks for the pixmap by value, so a label that has none yields a null pixmap and then the invalid
// colour of centreOf().
QColor shownOn(const QLabel* label)
{
    return centreOf(label->pixmap(Qt::ReturnByValue));
}

// Found by object name. A renamed label in the form gives null here, and shownOn() would
// dereference it.
QLabel* pictureLabel(testform& w, int slot)
{
    return w.findChild<QLabel*>(pictureLabels[slot]);
}

// One letter per button, Play, Play_2, Update, Download: "-" hidden, "E"
// shown and enabled, "D" shown and disabled.
QString buttons(const testform& w)
{
    // Uses isHidden() and not isVisible(), because several tests do not show the window and
    // isVisible() would then be false for each button. "-ED-" reads: only Play_2 and Update shown,
    // Play_2 enabled, Update disabled.
    QString code;
    for (const QPushButton* button :
         {w.ui->btnPlay, w.ui->btnPlay_2, w.ui->btnUpdate, w.ui->btnDownload})
        code += button->isHidden() ? '-' : button->isEnabled() ? 'E' : 'D';
    return code;
}

// The pointer is tested first, as the line need not exist yet. isHidden() also makes this usable
// in a window that is not shown.
bool offlineLineShows(const testform& w, const QString& text)
{
    return w.offlineLine && !w.offlineLine->isHidden() && w.offlineLine->text() == text;
}

// A line that was not created counts as gone, just like one that was created and hidden again.
bool offlineLineGone(const testform& w)
{
    return !w.offlineLine || w.offlineLine->isHidden();
}

// A short write is reported as failure. The file is closed on return, so a program started
// afterwards can read it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Fills a served folder (or the launcher's folder, for its cache files) with
// the nine pictures in one colour and a logo per server in another.
bool writePictures(const QString& folder, Qt::GlobalColor colour, const QStringList& logos,
                   Qt::GlobalColor logoColour, bool asCacheFiles)
{
    // save() does not create folders, and the served names lie under "news/". The cache files lie
    // directly in the folder.
    QDir(folder).mkpath("news");
    // The same slot is written under one of two names: slot 3 is news/tile1.png when served and
    // newsBigBackground.png as a cache file.
    for (int slot = 0; slot < 9; ++slot) {
        const QString name =
            asCacheFiles ? QString::fromLatin1(pictureLabels[slot]) + ".png" : pictureName(slot);
        if (!plain(colour).save(QDir(folder).filePath(name), "PNG"))
            return false;
    }
    // Logos have the same name in both uses, the server name plus ".png", so they do not depend on
    // asCacheFiles.
    for (const QString& logo : logos)
        if (!plain(logoColour, QSize(320, 150)).save(QDir(folder).filePath(logo + ".png"), "PNG"))
            return false;
    return true;
}

// True only when all nine labels have the colour, so a mix of old and new pictures does not pass
// while downloads are under way.
bool picturesShown(testform& w, Qt::GlobalColor colour)
{
    for (int slot = 0; slot < 9; ++slot)
        if (shownOn(pictureLabel(w, slot)) != QColor(colour))
            return false;
    return true;
}

// An empty panel also counts as settled, so callers first wait for a manifest. A logo the server
// does not have must settle too: clickTriesAtOnce() writes none and still waits for this to become
// true.
bool logosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (!button->getPixmap())
            return false;
    return true;
}

// Records, and closes, any modal box that comes up while it lives.
class ModalWatch
{
public:
    // Works by polling, because a modal box runs its own event loop and would hold up the test.
    // The timer fires inside that loop too, notes the title and closes the box.
    ModalWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen << modal->windowTitle();
                modal->close();
            }
        });
        timer.start(10);
    }
    // Window titles in the order seen. A box that stays open after close() is noted again at the
    // next tick.
    QStringList seen;

private:
    // Owned by the object, so the polling and the captured this end together.
    QTimer timer;
};

// Builds the value loadInfo() takes, as if the server had just sent these bytes, so a test can
// apply a manifest at a moment of its choosing. The raw bytes and the manifest parsed from them
// travel together.
ManifestFetch::Arrival servedArrival(const QByteArray& bytes)
{
    ManifestFetch::Arrival arrival;
    arrival.source = ManifestFetch::Source::Server;
    arrival.manifest = {bytes, readManifest(decodeManifest(bytes), QString())};
    arrival.transfer = TransferResult::ok();
    return arrival;
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() and cleanup() around each
// test and each of its data rows, and a slot ending in _data before the test it feeds. State kept
// here must therefore be reset in init() if rows are not to affect each other.
class OfflineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void serverAnswers_data();
    void serverAnswers();
    void offlinePlay_data();
    void offlinePlay();
    void recovery();
    void clickTriesAtOnce();
    void repeatStart_data();
    void repeatStart();
    void laterManifestDuringDownload();

private:
    // Lives for the whole run. offlinePlay() uses it as the folder of a server that it needs only
    // for its address.
    QTemporaryDir m_root;
    // Paths the launcher asked to start during the current row, filled by the starter installed in
    // init().
    QStringList m_started;
    // The starter that was in place before init(), put back by cleanup().
    ClientStarter::Starter m_previousStarter;
};

void OfflineTest::initTestCase()
{
    // Done once, before the first window is built. If this slot fails, Qt Test does not run the
    // tests.
    initLauncherResources();
    QVERIFY(m_root.isValid());
}

void OfflineTest::init()
{
    m_started.clear();
    // Records the path and reports success without starting a process. That is why client files
    // holding just "MZ" are enough. The lambda captures this, so cleanup() has to take it out
    // again.
    m_previousStarter = ClientStarter::setStarter([this](const QString& executable) {
        m_started << executable;
        return true;
    });
}

void OfflineTest::cleanup()
{
    // Runs after a failed row as well, so neither the recording starter, nor unfinished background
    // work, nor the base address reaches the next row.
    ClientStarter::setStarter(m_previousStarter);
    ImageDownloader::waitForBackgroundWork();
    qunsetenv("KESTRUNE_BASE_URL");
}

// What the server does, then what the window shows and what offline.txt
// holds. "online": the served manifest is in force and kept; "offline": the
// previous copy is in force and kept byte for byte; "unreachable": there is
// no copy, and the window says the server cannot be reached.
void OfflineTest::serverAnswers_data()
{
    // The path below the server's root, or one of two keywords: "down" stops the server before the
    // window starts, "tls" uses its https address.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<bool>("withCopy");
    QTest::addColumn<QString>("shows");
    // Text expected in the request log, empty if the log is not checked. The leading "GET /" and
    // the trailing blank enclose the whole path, so a request for the same file under another
    // prefix does not match.
    QTest::addColumn<QString>("requested");

    // The picture links use a fixed local port and not the test server's address, because these
    // rows judge the manifest and not the pictures.
    const QByteArray fresh = manifestOf("http://127.0.0.1:9/", {"Aurora", "Ember"}, "Fresh");
    QTest::newRow("manifest") << "" << fresh << true << "online"
                              << "GET /launcher.xml ";
    QTest::newRow("manifest, first start") << "" << fresh << false << "online"
                                           << "GET /launcher.xml ";
    QTest::newRow("503 page") << "_fault/status/503/" << fresh << true << "offline"
                              << "GET /_fault/status/503/launcher.xml ";
    QTest::newRow("503 page, first start")
        << "_fault/status/503/" << fresh << false << "unreachable"
        << "GET /_fault/status/503/launcher.xml ";
    QTest::newRow("404 page") << "missing/" << fresh << true << "offline"
                              << "GET /missing/launcher.xml ";
    QTest::newRow("redirect") << "_fault/redirect/" << fresh << true << "offline"
                              << "GET /_fault/redirect/launcher.xml ";
    // In this row and the next three the server delivers the file from its normal path, so only
    // the content can tell that it is no manifest.
    QTest::newRow("empty answer") << "" << QByteArray() << true << "offline"
                                  << "GET /launcher.xml ";
    // The open p and br elements make this malformed XML, so parsing itself fails.
    QTest::newRow("error page that is not XML")
        << "" << QByteArray("<html><body><p>502 Bad Gateway<br></body></html>") << true << "offline"
        << "GET /launcher.xml ";
    // Well-formed, unlike the row before, so a parser accepts it. Only the root element, html
    // instead of launcher, gives it away.
    QTest::newRow("portal page that is XML")
        << "" << QByteArray("<html><body><p>Sign in to the hotel network</p></body></html>") << true
        << "offline"
        << "GET /launcher.xml ";
    // Cut before the first slide: the root tag and both client elements are complete and only the
    // end is absent. A reader content with what it had found so far would take over two clients.
    QTest::newRow("manifest cut short")
        << "" << fresh.left(fresh.indexOf("<homenews")) << true << "offline"
        << "GET /launcher.xml ";
    QTest::newRow("connection cut") << "_fault/cut/300/" << fresh << true << "offline"
                                    << "GET /_fault/cut/300/launcher.xml ";
    QTest::newRow("stalled") << "_fault/stall/0/" << fresh << true << "offline"
                             << "GET /_fault/stall/0/launcher.xml ";
    QTest::newRow("never ends") << "_fault/endless/" << fresh << true << "offline"
                                << "GET /_fault/endless/launcher.xml ";
    // No server is left to log a request, so the expected log text is empty.
    QTest::newRow("server down") << "down" << fresh << true << "offline"
                                 << "";
    QTest::newRow("server down, first start") << "down" << fresh << false << "unreachable"
                                              << "";
    QTest::newRow("untrusted certificate") << "tls" << fresh << true << "offline"
                                           << "";
}

void OfflineTest::serverAnswers()
{
    QFETCH(QString, base);
    QFETCH(QByteArray, served);
    QFETCH(bool, withCopy);
    QFETCH(QString, shows);
    QFETCH(QString, requested);

    QTemporaryDir root;
    QVERIFY(LauncherServer::writeManifest(root.path(), served));
    LauncherServer server(root.path(), base == "tls");
    QVERIFY(server.isRunning());
    // For the two keywords this value is replaced below.
    QString baseUrl = server.url(base).toString();
    if (base == "tls") {
        baseUrl = server.httpsUrl().toString();
    } else if (base == "down") {
        // The address is taken while the server runs. After stop() the window is given an address
        // where this server no longer answers.
        baseUrl = server.url().toString();
        server.stop();
    }
    qputenv("KESTRUNE_BASE_URL", baseUrl.toUtf8());

    TestWorkDir dir;
    // Oldtown is not in the served manifest, so the server names alone show which of the two is in
    // force.
    const QByteArray previous = manifestOf("http://127.0.0.1:9/", {"Oldtown"}, "Old");
    if (withCopy)
        QVERIFY(dir.write("offline.txt", previous));
    testform w;
    // Set before the first attempt, which starts from the event loop.
    w.manifestFetch->setNoDataTimeoutMs(500);
    // One minute is longer than the 20 seconds the checks below wait, so the result comes from the
    // first attempt and not from a retry.
    w.manifestFetch->setRetrySchedule({60000});
    // Holds right after construction, since no event loop has run since then.
    QVERIFY(!w.ui->labelConnecting->isHidden());
    QCOMPARE(w.ui->labelConnecting->text(), QStringLiteral("Connecting to server..."));

    if (shows == "online") {
        // QTRY_VERIFY runs the event loop while it waits, and that is what lets the fetch start
        // and finish.
        QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
        QVERIFY(!w.offline);
        QVERIFY(w.ui->labelConnecting->isHidden());
        QVERIFY(offlineLineGone(w));
        QCOMPARE(w.clientInfos.keys().size(), 2);
        QVERIFY(w.clientInfos.contains("Ember"));
        QCOMPARE(w.ui->homeNewsTitle->text(), QStringLiteral("Fresh slide 1"));
        // Background work is finished first, so the file is compared in its final state and not
        // halfway through a write.
        ImageDownloader::waitForBackgroundWork();
        QCOMPARE(dir.read("offline.txt"), served);
    } else if (shows == "offline") {
        QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
        QVERIFY(w.offline);
        QVERIFY(w.ui->labelConnecting->isHidden());
        QVERIFY(offlineLineShows(w, offlineText));
        QCOMPARE(w.clientInfos.keys(), QStringList{"Oldtown"});
        QCOMPARE(w.ui->homeNewsTitle->text(), QStringLiteral("Old slide 1"));
        // The last tile, slot 8. Together with the first slide above it shows that the news was
        // filled from one end to the other.
        QCOMPARE(w.ui->titleNewsSmall3->text(), QStringLiteral("Old tile 6"));
        // The panel is there to pick from; nothing was read from the answer.
        QVERIFY(!w.ui->serverButtonsGroup->isHidden());
        // Waiting here gives a late write the chance to happen, so that the comparison would
        // notice it.
        ImageDownloader::waitForBackgroundWork();
        QCOMPARE(dir.read("offline.txt"), previous);
    } else {
        // Waits for the text and not for manifestsApplied, because without a copy there is no
        // manifest to apply.
        QTRY_COMPARE_WITH_TIMEOUT(w.ui->labelConnecting->text(),
                                  QStringLiteral("The launcher server cannot be reached."), 20000);
        QVERIFY(!w.ui->labelConnecting->isHidden());
        QVERIFY(offlineLineShows(w, "Offline: the launcher server cannot be reached. Click here "
                                    "to try again."));
        QVERIFY(w.clientInfos.isEmpty());
        QCOMPARE(w.ui->homeNewsTitle->text(), QString());
        // As above, the check for the absent file counts only once nothing is left that could
        // still create it.
        ImageDownloader::waitForBackgroundWork();
        QVERIFY(!QFile::exists(dir.filePath("offline.txt")));
    }
    if (!requested.isEmpty())
        QVERIFY2(server.log().contains(requested), qPrintable(server.log()));
    // Nothing beside the copy describes what did not count.
    QCOMPARE(QFile::exists(dir.filePath("offline.txt.validators")), shows == "online");
}

// The offline copy as a fresh manifest: panel, remembered choice, version
// colours, PLAY, news texts and the cached pictures; no DOWNLOAD or UPDATE,
// and a newer launcher named in the old copy does not end the launcher.
void OfflineTest::offlinePlay_data()
{
    // Version folder to create under Aurora/Official, empty for none. The copy names 2.1.4, so 2.0
    // is an older client.
    QTest::addColumn<QString>("installed");
    // The installed version if there is one, otherwise the one from the manifest: "(2.0)" in the
    // second row, "(2.1.4)" in the third.
    QTest::addColumn<QString>("shownVersion");
    QTest::addColumn<QString>("colour");
    // In the notation of buttons(): Play, Play_2, Update, Download. What needs the server stays
    // visible but disabled, so the second row is "-ED-" and the third "---D".
    QTest::addColumn<QString>("buttonCode");
    QTest::newRow("current version installed") << "2.1.4"
                                               << "(2.1.4)"
                                               << "green"
                                               << "E---";
    QTest::newRow("older version installed") << "2.0"
                                             << "(2.0)"
                                             << "orange"
                                             << "-ED-";
    QTest::newRow("nothing installed") << ""
                                       << "(2.1.4)"
                                       << "red"
                                       << "---D";
}

void OfflineTest::offlinePlay()
{
    QFETCH(QString, installed);
    QFETCH(QString, shownVersion);
    QFETCH(QString, colour);
    QFETCH(QString, buttonCode);

    // Started only to obtain a usable address, then stopped so that the first attempt fails.
    LauncherServer server(m_root.path());
    QVERIFY(server.isRunning());
    const QString base = server.url().toString();
    server.stop();
    qputenv("KESTRUNE_BASE_URL", base.toUtf8());

    TestWorkDir dir;
    // The final 2 is the launcher version, above the 1 that manifestOf() uses by default.
    QVERIFY(dir.write("offline.txt", manifestOf(base, {"Aurora", "Ember"}, "Old", "2.1.4", 2)));
    // Server, client and the remember flag. With true the window goes straight to this client and
    // keeps the server panel closed.
    QVERIFY(dir.write("settings.txt", "Aurora|Official|true|"));
    QVERIFY(writePictures(dir.path(), Qt::red, {"Aurora", "Ember"}, Qt::blue, true));
    // The file only has to exist at server/client/version; the recording starter keeps it from
    // being run.
    if (!installed.isEmpty())
        QVERIFY(dir.write("Aurora/Official/" + installed + "/kestrune.exe", "MZ"));

    // Built before the window, so that a box raised during startup is recorded too.
    ModalWatch modal;
    testform w;
    // Needed for the isVisible() check below, which is false for a child of a window that is not
    // shown.
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QVERIFY(w.offline);
    QVERIFY(offlineLineShows(w, offlineText));
    QVERIFY(w.offlineLine->isVisible());

    // The remembered choice, as at any start.
    QVERIFY(w.ui->serverButtonsGroup->isHidden());
    QCOMPARE(w.ui->labelClient->text(), QStringLiteral("OFFICIAL"));
    QCOMPARE(w.ui->labelClientVersion->text(), shownVersion);
    QVERIFY(w.ui->labelClientVersion->styleSheet().contains("color: " + colour));
    QCOMPARE(buttons(w), buttonCode);
    QCOMPARE(w.serverButtons.keys().size(), 2);
    // Texts and pictures from the copy and the cache files.
    QCOMPARE(w.ui->homeNewsTitle->text(), QStringLiteral("Old slide 1"));
    QCOMPARE(w.ui->subtitleNewsBig->text(), QStringLiteral("Old text 1"));
    QVERIFY(picturesShown(w, Qt::red));
    // The label shows the logo of the selected server, Aurora. Ember, which is not selected, is
    // checked through its button below.
    QCOMPARE(shownOn(w.ui->labelServer), QColor(Qt::blue));
    QVERIFY(logosSettled(w));
    QCOMPARE(centreOf(*w.serverButtons.value("Ember")->getPixmap()), QColor(Qt::blue));

    if (!installed.isEmpty()) {
        // The row's code names the button on show: "E---" is clicked through btnPlay, "-ED-"
        // through btnPlay_2.
        QTest::mouseClick(buttonCode.startsWith('E') ? w.ui->btnPlay : w.ui->btnPlay_2,
                          Qt::LeftButton);
        QCOMPARE(m_started.size(), 1);
        // Only the end is compared, as the path may begin with the work folder. It includes the
        // version, so the older client must be the one started.
        QVERIFY(m_started.first().endsWith("Aurora/Official/" + installed + "/kestrune.exe"));
    } else {
        // Pressing the disabled button starts nothing.
        QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
        // The pointer is still null, so no download was set up.
        QVERIFY(!w.downloadManager);
    }
    // Pending events are handled once more before the list of boxes is judged.
    QCoreApplication::processEvents();
    QCOMPARE(modal.seen, QStringList());
}

// Down at start, then back: the window comes back by itself, as at a fresh
// start, without a second of anything and keeping what the player chose.
void OfflineTest::recovery()
{
    QTemporaryDir root;
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    // The window keeps this address for the whole test, so the server must come back under it when
    // start() is called later.
    const QString base = server.url().toString();
    const QByteArray fresh = manifestOf(base, {"Aurora", "Ember"}, "Fresh");
    QVERIFY(LauncherServer::writeManifest(root.path(), fresh));
    // Green and yellow from the server against red and blue in the cache: the colour shows when
    // the server's pictures have replaced the cached ones.
    QVERIFY(writePictures(root.path(), Qt::green, {"Aurora", "Ember"}, Qt::yellow, false));
    server.stop();
    qputenv("KESTRUNE_BASE_URL", base.toUtf8());

    TestWorkDir dir;
    // The copy names 2.0, the installed version, so Aurora counts as current while offline. The
    // served manifest names 2.1.4, which turns the same client into an outdated one.
    QVERIFY(dir.write("offline.txt", manifestOf(base, {"Aurora", "Oldtown"}, "Old", "2.0")));
    QVERIFY(dir.write("settings.txt", "Aurora|Official|true|"));
    QVERIFY(writePictures(dir.path(), Qt::red, {"Aurora", "Oldtown"}, Qt::blue, true));
    QVERIFY(dir.write("Aurora/Official/2.0/kestrune.exe", "MZ"));

    testform w;
    // A short wait between attempts, so the return of the server is noticed soon without a click.
    w.manifestFetch->setRetrySchedule({300});
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QVERIFY(w.offline);
    QCOMPARE(w.ui->labelClientVersion->text(), QStringLiteral("(2.0)"));
    QCOMPARE(buttons(w), QStringLiteral("E---"));
    // The player looks at the news and stops remembering the choice.
    w.ui->btnNews_2->click();
    w.ui->rememberCheckBox->click();
    // The page opened by the click above. It is compared again after recovery, to show that a
    // second manifest does not move the player.
    QCOMPARE(w.menuState, 1);

    // Taken as a baseline. Both manifests have two servers, so replacing the panel must leave the
    // number of widgets unchanged.
    const int widgets = w.findChildren<QWidget*>().size();
    // A QPointer becomes null when its object is deleted, which is how the test can later tell
    // that the old buttons are gone.
    QPointer<ServerButton> oldtown = w.serverButtons.value("Oldtown");
    QPointer<ServerButton> aurora = w.serverButtons.value("Aurora");
    // Plain pointers, kept only to compare identity: the second manifest must go through the same
    // downloaders and not create new ones.
    ImageDownloader* slideDownloader = w.homeNews[0].imageDownloader;
    ImageDownloader* tileDownloader = w.news[5].imageDownloader;

    QVERIFY(server.start());
    // Nothing is clicked here, so the second manifest can come only from the retry schedule.
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 2, 20000);
    QVERIFY(!w.offline);
    QVERIFY(offlineLineGone(w));

    // Catalogue and panel: Ember added, Oldtown gone, nothing twice.
    QStringList servers = w.clientInfos.keys();
    // Sorted, because the comparison is about which servers exist and not about their order.
    servers.sort();
    QCOMPARE(servers, (QStringList{"Aurora", "Ember"}));
    servers = w.serverButtons.keys();
    servers.sort();
    QCOMPARE(servers, (QStringList{"Aurora", "Ember"}));
    QVERIFY(!oldtown);
    // Aurora is in both manifests, yet its old button is expected to be gone as well: the panel is
    // built anew and not patched.
    QVERIFY(!aurora);
    // Mappers left over from the first panel would raise this number.
    QCOMPARE(w.findChildren<QSignalMapper*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    QCOMPARE(w.findChildren<QWidget*>().size(), widgets);
    QCOMPARE(w.homeNews[0].imageDownloader, slideDownloader);
    QCOMPARE(w.news[5].imageDownloader, tileDownloader);

    // The choice stays, now with the server's version; UPDATE is back.
    QCOMPARE(w.selectedClientInfo.server, QStringLiteral("Aurora"));
    // The selected client carries the version from the server, while the label still shows the
    // installed 2.0. The difference makes it orange and brings up UPDATE.
    QCOMPARE(w.selectedClientInfo.version, QStringLiteral("2.1.4"));
    QCOMPARE(w.ui->labelClientVersion->text(), QStringLiteral("(2.0)"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().contains("color: orange"));
    // Offline, an outdated client gives "-ED-". With the server back, UPDATE is enabled.
    QCOMPARE(buttons(w), QStringLiteral("-EE-"));
    QVERIFY(w.ui->serverButtonsGroup->isHidden());
    QCOMPARE(w.menuState, 1);
    // The settings file still began with true, so rereading it for the second manifest would tick
    // the box again.
    QVERIFY(!w.ui->rememberCheckBox->isChecked());

    // News and pictures of the new manifest.
    QCOMPARE(w.ui->homeNewsTitle->text(), QStringLiteral("Fresh slide 1"));
    QCOMPARE(w.ui->titleNewsSmall3->text(), QStringLiteral("Fresh tile 6"));
    // Pictures arrive after the manifest has been applied, so this has to wait where the texts
    // above did not.
    QTRY_VERIFY_WITH_TIMEOUT(picturesShown(w, Qt::green), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shownOn(w.ui->labelServer), QColor(Qt::yellow), 20000);
    QTRY_VERIFY(logosSettled(w));
    ImageDownloader::waitForBackgroundWork();
    QCOMPARE(dir.read("offline.txt"), fresh);
    const QString log = server.log();
    // Attempts made while the server was stopped do not reach its log. A second entry would mean
    // that retries went on after the success.
    QCOMPARE(log.count("GET /launcher.xml "), 1);
    QVERIFY(log.contains("GET /news/slide1.png "));
    QVERIFY(log.contains("GET /Ember.png "));

    // One click, one selection: no button or mapper is connected twice.
    std::vector<std::unique_ptr<QSignalSpy>> mapped;
    // A spy on each mapper, wherever it sits in the window. QSignalSpy is a QObject and cannot be
    // copied or moved, hence the pointers.
    for (QSignalMapper* mapper : w.findChildren<QSignalMapper*>())
        mapped.emplace_back(new QSignalSpy(mapper, SIGNAL(mapped(QString))));
    w.ui->btnSelectServer->click();
    // Walks the layouts to a real button: the first column of the group, then the second item in
    // it. A change to the panel's structure has to be followed here, as the cast is not checked.
    QWidget* column = w.ui->serverButtonsGroup->layout()->itemAt(0)->widget();
    qobject_cast<QPushButton*>(column->layout()->itemAt(1)->widget())->click();
    int emitted = 0;
    for (const auto& spy : mapped)
        emitted += spy->count();
    // Summed over all mappers, so both a button connected twice and a second mapper that reacts
    // would give more than 1.
    QCOMPARE(emitted, 1);
}

void OfflineTest::clickTriesAtOnce()
{
    QTemporaryDir root;
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    const QString base = server.url().toString();
    // No logo or picture is written, since this test is about the manifest and the offline line.
    QVERIFY(LauncherServer::writeManifest(root.path(), manifestOf(base, {"Aurora"}, "Fresh")));
    server.stop();
    qputenv("KESTRUNE_BASE_URL", base.toUtf8());

    TestWorkDir dir;
    testform w;
    // Only the click can bring the manifest within the test's patience.
    w.manifestFetch->setRetrySchedule({10 * 60 * 1000});
    w.show();
    // There is no copy, so this is the line that invites a click. It may be created late, which is
    // why the pointer is tested before use.
    QTRY_VERIFY_WITH_TIMEOUT(w.offlineLine && w.offlineLine->isVisible(), 20000);
    // Exactly the first attempt has failed, so the next one can be put down to the click.
    QCOMPARE(w.manifestFetch->failures(), 1);
    QVERIFY(server.start());
    QTest::mouseClick(w.offlineLine, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QVERIFY(!w.offline);
    QVERIFY(offlineLineGone(w));
    QVERIFY(w.ui->labelConnecting->isHidden());
    // Without a settings file no choice is remembered, so the panel is open for picking.
    QVERIFY(!w.ui->serverButtonsGroup->isHidden());
    QCOMPARE(w.clientInfos.keys(), QStringList{"Aurora"});
    // One click leads to one request.
    QCOMPARE(server.log().count("GET /launcher.xml "), 1);
    QTRY_VERIFY(logosSettled(w));
}

// A repeat start against unchanged content asks "only if changed" for the
// manifest, the logos and the pictures, and gets no body at all; the window
// shows the cached pictures and applies the kept copy as a fresh manifest. A
// server that ignores the headers answers 200, as before.
void OfflineTest::repeatStart_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("fixture") << "fixture";
    QTest::newRow("nginx") << "nginx";
    QTest::newRow("without validators") << "plain";
}

void OfflineTest::repeatStart()
{
    QFETCH(QString, server);
    QTemporaryDir root;
    std::unique_ptr<LauncherServer> fixture;
    std::unique_ptr<NginxServer> nginx;
    QString base;
    if (server == "nginx") {
        nginx = std::make_unique<NginxServer>(root.path());
        QVERIFY(nginx->isRunning());
        base = nginx->url().toString();
    } else {
        // Exactly one of the two pointers is set. The "plain" row uses the same fixture under
        // another path, and manifestOf() puts that path into the picture links as well.
        fixture = std::make_unique<LauncherServer>(root.path());
        QVERIFY(fixture->isRunning());
        base = fixture->url(server == "plain" ? "_fault/plain/" : "").toString();
    }
    // Reads the log afresh at each call, from whichever server is running.
    const auto log = [&] { return nginx ? nginx->log() : fixture->log(); };
    QVERIFY(
        LauncherServer::writeManifest(root.path(), manifestOf(base, {"Aurora", "Ember"}, "Fresh")));
    QVERIFY(writePictures(root.path(), Qt::green, {"Aurora", "Ember"}, Qt::yellow, false));
    qputenv("KESTRUNE_BASE_URL", base.toUtf8());

    TestWorkDir dir;
    int firstStart = 0;
    // The window is destroyed at the end of each pass while the work folder stays, so the second
    // pass starts with the files the first one left.
    for (int start = 0; start < 2; ++start) {
        testform w;
        QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
        QVERIFY(!w.offline);
        QTRY_VERIFY_WITH_TIMEOUT(picturesShown(w, Qt::green), 20000);
        QTRY_VERIFY(logosSettled(w));
        QCOMPARE(centreOf(*w.serverButtons.value("Ember")->getPixmap()), QColor(Qt::yellow));
        QCOMPARE(w.clientInfos.keys().size(), 2);
        // Must come before the log is measured: a request of the first start that came in later
        // would be counted for the second.
        ImageDownloader::waitForBackgroundWork();
        if (start == 0)
            firstStart = log().size();
    }
    // The log is one growing text. Its length after the first pass separates the requests of the
    // two starts.
    const QString first = log().left(firstStart);
    const QString repeat = log().mid(firstStart);
    // The manifest, nine pictures and two logos each time.
    QCOMPARE(first.count("\" 200 "), 12);
    // Requests are still made at the repeat start. What changes is the answer, which the next two
    // checks count.
    QCOMPARE(repeat.count("GET /"), 12);
    // The quote that ends the logged request comes right before the status, so a size of 304 or
    // 200 bytes is not counted.
    QCOMPARE(repeat.count("\" 304 "), server == "plain" ? 0 : 12);
    QCOMPARE(repeat.count("\" 200 "), server == "plain" ? 12 : 0);
}

// A manifest applied while a client downloads leaves the download, its
// progress text and its buttons alone; the download still ends in its folder.
void OfflineTest::laterManifestDuringDownload()
{
    QTemporaryDir root;
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    // Only the links inside the manifest take the slow path. The manifest itself is fetched from
    // the plain address set below.
    const QString base = server.url("_fault/slow/100/").toString();
    // A body in several pieces, 100 ms apart: long enough to land in the middle.
    QByteArray archive;
    {
        QTemporaryDir work;
        // Stored without compression by the -0 below. Compressed, 300000 equal bytes would shrink
        // to very little and the download could end before the test gets to act.
        QVERIFY(writeFile(work.filePath("kestrune.exe"), QByteArray(300000, 'k')));
        QVERIFY(QDir(root.path()).mkpath("clients"));
        QProcess zip;
        zip.setWorkingDirectory(work.path());
        // Needs a zip program on the search path. If there is none, waitForFinished() returns
        // false and the test fails here.
        zip.start("zip", {"-q", "-0", root.filePath("clients/Aurora.zip"), "kestrune.exe"});
        QVERIFY(zip.waitForFinished(20000));
        QCOMPARE(zip.exitCode(), 0);
    }
    const QByteArray manifest = manifestOf(base, {"Aurora"}, "Fresh");
    QVERIFY(LauncherServer::writeManifest(root.path(), manifest));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "Aurora|Official|true|"));
    testform w;
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    // With the server reachable DOWNLOAD is enabled, unlike the "---D" of offlinePlay().
    QCOMPARE(buttons(w), QStringLiteral("---E"));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    // Some bytes have arrived, so the manifest below meets a download already under way.
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->downloadProgressBar->value() > 0, 20000);
    const QString progress = w.ui->downloadProgressText->text();
    const QString during = buttons(w);
    const int widgets = w.findChildren<QWidget*>().size();

    // Called directly, with no event loop run by the test between taking the progress text and
    // comparing it. A changed text would therefore come from loadInfo() and not from the download
    // moving on.
    w.loadInfo(servedArrival(manifest));
    QCOMPARE(w.manifestsApplied, 2);
    QCOMPARE(w.ui->downloadProgressText->text(), progress);
    QCOMPARE(buttons(w), during);
    QVERIFY(!w.ui->downloadProgressBar->isHidden());
    QCOMPARE(w.findChildren<QWidget*>().size(), widgets);

    // Attached while the archive is still arriving. wait() runs the event loop until the signal
    // comes or a minute has passed.
    QSignalSpy ended(w.downloadManager, &DownloadManager::updateFinished);
    QVERIFY(ended.wait(60000));
    QCOMPARE(w.ui->downloadProgressText->text(),
             QStringLiteral("Download finished: version 2.1.4"));
    // The archive is unpacked into server/client/version, the place from which PLAY starts the
    // client.
    QVERIFY(QFileInfo(dir.filePath("Aurora/Official/2.1.4/kestrune.exe")).isFile());
    QCOMPARE(buttons(w), QStringLiteral("E---"));
}

// Creates the application object that widgets need before the first test runs.
QTEST_MAIN(OfflineTest)
#include "tst_offline.moc"
