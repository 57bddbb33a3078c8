/*
 * Serves manifests from a local server and checks what the launcher window makes of them: its news
 * texts, client catalogue, remembered choice, offline copy and outdated-version warning. Most
 * tests follow one path: write the manifest, start the server, put its address in the environment,
 * build the window, adjust its settings, then spin the event loop until the connecting label is
 * hidden. That order matters, because the manifest is read after construction, with the settings
 * held at that moment. The last test starts the real launcher as a separate process instead and
 * reads its console output.
 */
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

// Collects what the launcher asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this through the string "open", so a rename would compile and then
    // fail at run time.
    void open(const QUrl& url) { opened << url; }
};

// Shared by outdatedLauncher(), which registers a handler for each scheme, and cleanup(), which
// removes them again.
const QStringList Schemes{"http", "https", "file"};

// Gives the lowercase hex digest that manifest() puts in the auth attribute of the guarded client;
// the code itself never appears in the manifest.
QByteArray sha1Hex(const QByteArray& code)
{
    return QCryptographicHash::hash(code, QCryptographicHash::Sha1).toHex();
}

// Builds count numbered elements, starting at 1, whose texts all differ so that a mix-up between
// records shows. With prefix "Slide", the second one has the title "Slide 2", the description
// "Slide text 2", and links ending in Slide2.png and Slide2, without the space.
QByteArray newsElements(const char* element, int count, const QByteArray& prefix)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "<" + QByteArray(element) + " id=\"" + n + "\" title=\"" + prefix + " " + n +
               "\" description=\"" + prefix + " text " + n + "\" imageUrl=\"http://127.0.0.1:9/" +
               prefix + n + ".png\" clickUrl=\"https://www.kestrune.example/" + prefix + n +
               "\"/>\n";
    }
    return out;
}

// The tests rely on the order here: both Aurora clients come before the Ember one, and the news
// follows the clients. Only Beta carries an auth digest. Three homenews and six news elements
// match the window's three slides and six tiles.
QByteArray manifest(int launcherVersion = 1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<launcher version=\"" +
           QByteArray::number(launcherVersion) +
           "\">\r\n"
           "<client server=\"Aurora\" name=\"Official\" version=\"2.1.4\" "
           "url=\"http://127.0.0.1:9/a.zip\"/>\n"
           "<client server=\"Aurora\" name=\"Beta\" version=\"2.2.0\" "
           "url=\"http://127.0.0.1:9/b.zip\" auth=\"" +
           sha1Hex("kestrune-beta") +
           "\"/>\n"
           "<client server=\"Ember\" name=\"Official\" version=\"1.0.3\" "
           "url=\"http://127.0.0.1:9/e.zip\"/>\n" +
           newsElements("homenews", 3, "Slide") + newsElements("news", 6, "Tile") + "</launcher>\n";
}

QStringList lines(const QByteArray& output)
{
    return QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class ManifestWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void manifestFillsTheWindow();
    void catalogueUsesTheAccessCode_data();
    void catalogueUsesTheAccessCode();
    void rememberedChoice_data();
    void rememberedChoice();
    void brokenManifestKeepsWhatWasRead_data();
    void brokenManifestKeepsWhatWasRead();
    void outdatedLauncher_data();
    void outdatedLauncher();
    void consoleLines();

private:
    QTemporaryDir m_served;
};

void ManifestWindowTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(m_served.isValid());
}

// Runs after each row, even one that failed early. The URL handlers point to a catcher that is
// local to outdatedLauncher(), so they must not stay registered once that function has returned.
void ManifestWindowTest::cleanup()
{
    for (const QString& scheme : Schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    qunsetenv("KESTRUNE_WEBSITE_URL");
}

void ManifestWindowTest::manifestFillsTheWindow()
{
    QDir served(m_served.path());
    QVERIFY(LauncherServer::writeManifest(served.path(), manifest()));
    LauncherServer server(m_served.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    TestWorkDir dir;
    // The old copy is longer than the manifest on purpose: overwriting it without truncating would
    // leave a tail of x characters and fail the comparison below.
    QVERIFY(dir.write("offline.txt", QByteArray(10000, 'x')));
    testform w;
    // Holds because no event loop has run since the construction, so the manifest cannot have been
    // read yet.
    QVERIFY(!w.ui->labelConnecting->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);

    // Background work is finished first, so that the comparison of offline.txt cannot meet a write
    // still in progress there.
    ImageDownloader::waitForBackgroundWork();
    QCOMPARE(dir.read("offline.txt"), manifest());
    QVERIFY(server.log().contains("GET /launcher.xml"));

    QCOMPARE(w.ui->homeNewsTitle->text(), QStringLiteral("Slide 1"));
    QCOMPARE(w.ui->homeNewsDescription3->text(), QStringLiteral("Slide text 3"));
    // The tiles take the news elements in order: big is the first, the two medium ones are 2 and
    // 3, the three small ones 4 to 6. So medium 2 shows "Tile 3" and small 3 shows "Tile 6".
    QCOMPARE(w.ui->titleNewsBig->text(), QStringLiteral("Tile 1"));
    QCOMPARE(w.ui->subtitleNewsMedium2->text(), QStringLiteral("Tile text 3"));
    QCOMPARE(w.ui->titleNewsSmall3->text(), QStringLiteral("Tile 6"));
    // The arrays count from 0 and the manifest from 1: homeNews[1] holds Slide2 and news[4] holds
    // Tile5.
    QCOMPARE(w.homeNews[1].newsUrl, QStringLiteral("https://www.kestrune.example/Slide2"));
    QCOMPARE(w.news[4].imageUrl, QStringLiteral("http://127.0.0.1:9/Tile5.png"));

    QCOMPARE(w.clientInfos.value("Ember").value("Official").version, QStringLiteral("1.0.3"));
    // No remembered choice: the player picks from the panel.
    QVERIFY(!w.ui->serverButtonsGroup->isHidden());
}

void ManifestWindowTest::catalogueUsesTheAccessCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("auroraClients");
    // Official has no auth attribute and is listed whatever the code. Beta is listed only when the
    // SHA-1 of the code equals its attribute, as it does for "kestrune-beta".
    QTest::newRow("no code") << "" << QStringList{"Official"};
    QTest::newRow("beta code") << "kestrune-beta" << QStringList{"Beta", "Official"};
}

void ManifestWindowTest::catalogueUsesTheAccessCode()
{
    QFETCH(QString, code);
    QFETCH(QStringList, auroraClients);

    QVERIFY(LauncherServer::writeManifest(m_served.path(), manifest()));
    LauncherServer server(m_served.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    TestWorkDir dir;
    testform w;
    // The manifest is read from the event loop, after construction: the code
    // held then is the one that filters.
    w.settings.auth = code;
    // Read once the download is in and the credential store has answered.
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);
    QStringList clients = w.clientInfos.value("Aurora").keys();
    // Sorted so that the comparison does not depend on the order in which the catalogue returns
    // its keys.
    clients.sort();
    QCOMPARE(clients, auroraClients);
}

void ManifestWindowTest::rememberedChoice_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("restored");
    // Only a remembered pair that the filtered catalogue still contains is restored. Ember has no
    // Beta at all, while Aurora's Beta exists but is filtered out because the settings hold no
    // matching code.
    QTest::newRow("offered") << "Ember"
                             << "Official" << true << true;
    QTest::newRow("not remembered") << "Ember"
                                    << "Official" << false << false;
    QTest::newRow("client no longer offered") << "Ember"
                                              << "Beta" << true << false;
    QTest::newRow("guarded client without the code") << "Aurora"
                                                     << "Beta" << true << false;
}

void ManifestWindowTest::rememberedChoice()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(bool, restored);

    QVERIFY(LauncherServer::writeManifest(m_served.path(), manifest()));
    LauncherServer fixture(m_served.path());
    QVERIFY(fixture.isRunning());
    qputenv("KESTRUNE_BASE_URL", fixture.url().toString().toUtf8());

    TestWorkDir dir;
    testform w;
    // Replaces whatever settings the constructor produced. It has to happen before the wait below,
    // which runs the event loop and with it the reading of the manifest.
    w.settings = Settings(server, client, remember);
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);
    // A restored choice hides the server panel; otherwise the panel stays for the player and the
    // selected client remains empty.
    QCOMPARE(w.ui->serverButtonsGroup->isHidden(), restored);
    QCOMPARE(w.selectedClientInfo.server, restored ? server : QString());
    QCOMPARE(w.selectedClientInfo.client, restored ? client : QString());
}

// A well-formed manifest with a broken entry counts: what was read before
// the entry is in force and kept. (A manifest cut short or an error page does
// not count at all: see tst_offline.)
void ManifestWindowTest::brokenManifestKeepsWhatWasRead_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("servers");
    const QByteArray full = manifest();
    QByteArray broken = full;
    // The search text must match the Ember entry of manifest() byte for byte. If the two drift
    // apart, nothing is replaced and the row serves an intact manifest, which then lists Ember
    // too. Aurora survives because it stands before the broken entry.
    broken.replace("<client server=\"Ember\" name=\"Official\" version=\"1.0.3\" "
                   "url=\"http://127.0.0.1:9/e.zip\"/>",
                   "<client server=\"Ember\" name=\"Official\" version=\"1.0.3\"/>");
    QTest::newRow("client without url") << broken << QStringList{"Aurora"};
    QTest::newRow("no clients at all") << QByteArray("<launcher version=\"1\"/>") << QStringList{};
}

void ManifestWindowTest::brokenManifestKeepsWhatWasRead()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, servers);

    QVERIFY(LauncherServer::writeManifest(m_served.path(), document));
    LauncherServer server(m_served.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    TestWorkDir dir;
    testform w;
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);
    QCOMPARE(w.clientInfos.keys(), servers);
    // A broken entry does not count as being offline, and the copy kept in offline.txt is the
    // document as served, including the broken part.
    QVERIFY(!w.offline);
    ImageDownloader::waitForBackgroundWork();
    QCOMPARE(dir.read("offline.txt"), document);
    QVERIFY(!w.ui->serverButtonsGroup->isHidden());
}

void ManifestWindowTest::outdatedLauncher_data()
{
    QTest::addColumn<QString>("website");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::newRow("https site") << "https://www.kestrune.example/download"
                                << QList<QUrl>{QUrl("https://www.kestrune.example/download")};
    QTest::newRow("http site") << "http://www.kestrune.example/"
                               << QList<QUrl>{QUrl("http://www.kestrune.example/")};
    // The catcher handles the file scheme as well, so an attempt to open this address would be
    // recorded and fail the row instead of starting something.
    QTest::newRow("not a web page") << "file:///bin/sh" << QList<QUrl>{};
}

void ManifestWindowTest::outdatedLauncher()
{
    QFETCH(QString, website);
    QFETCH(QList<QUrl>, opened);

    // Announces version 2, one above the launcher's default of 1, which is what triggers the
    // warning.
    QVERIFY(LauncherServer::writeManifest(m_served.path(), manifest(2)));
    LauncherServer server(m_served.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    qputenv("KESTRUNE_WEBSITE_URL", website.toUtf8());
    UrlCatcher catcher;
    for (const QString& scheme : Schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    TestWorkDir dir;
    testform w;
    w.show();

    QString title, text;
    int buttons = 0;
    // The starting values are ones the checks below reject, so a box that never appears cannot
    // pass for a correct one.
    bool hasParent = true;
    QTimer presser;
    connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so exactly one box is read and pressed. A second box would
        // stay open and keep the launcher from finishing.
        presser.stop();
        title = box->windowTitle();
        text = box->text();
        buttons = box->buttons().size();
        hasParent = box->parentWidget() != nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    presser.start(20);
    // Should the launcher not end the loop, this does, with a code the test rejects.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { QApplication::exit(99); });
    fallback.start(20000);
    // Returns 0 only if the launcher ends the loop itself after the box is confirmed; the fallback
    // would return 99 after 20 seconds.
    QCOMPARE(QApplication::exec(), 0);

    QCOMPARE(title, QStringLiteral("Warning"));
    QCOMPARE(text, QStringLiteral("Your current launcher is outdated! Please download a new one!"));
    QCOMPARE(buttons, 1);
    QVERIFY(!hasParent);
    QCOMPARE(catcher.opened, opened);
    // The reading went on: the window was filled before the loop ended.
    QVERIFY(w.ui->labelConnecting->isHidden());
    QCOMPARE(w.clientInfos.value("Aurora").value("Official").version, QStringLiteral("2.1.4"));
}

// Checks the lines the real program prints while reading a manifest. The Ember client lacks its
// url and stands between the homenews and the news element, so the reading should print launcher,
// client, homenews and client, then report an error and stop before news.
void ManifestWindowTest::consoleLines()
{
    QFile file(QDir(m_served.path()).filePath("launcher.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<launcher version=\"1\">"
               "<client server=\"Aurora\" name=\"Official\" version=\"1\" url=\"u\"/>" +
               newsElements("homenews", 1, "Slide") +
               "<client server=\"Ember\" name=\"Official\" version=\"1\"/>" +
               newsElements("news", 1, "Tile") + "</launcher>");
    file.close();
    LauncherServer server(m_served.path());
    QVERIFY(server.isRunning());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run without a display, and the temporary home keeps
    // its files apart from those of the user running the tests.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KESTRUNE_BASE_URL", server.url().toString());
    env.insert("KESTRUNE_HOME", home.path());
    launcher.setProcessEnvironment(env);
    launcher.start(KESTRUNE_LAUNCHER_BINARY, QStringList());
    QVERIFY(launcher.waitForStarted(10000));

    // The launcher keeps running; the lines must reach the pipe on their own.
    QByteArray out, err;
    const QStringList names{"launcher", "client", "homenews", "client"};
    // The macro evaluates this expression again and again, and each read returns only what is new,
    // so the output is appended rather than assigned. Standard error is a separate pipe and may
    // arrive later than the second client line, hence its own condition.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += launcher.readAllStandardOutput(), err += launcher.readAllStandardError(),
         lines(out).contains("client") && lines(out).count("client") == 2 && !err.isEmpty()),
        15000);
    // The launcher does not exit by itself, so it is killed once the expected output is in.
    launcher.kill();
    launcher.waitForFinished(5000);

    const QStringList printed = lines(out);
    const int first = printed.indexOf("launcher");
    QVERIFY(first >= 0);
    // Other lines may precede "launcher", but from there on the four names must follow one another
    // without a gap.
    QCOMPARE(printed.mid(first, names.size()), names);
    QVERIFY2(!printed.contains("news"), "the broken client ends the reading");
    QVERIFY(lines(err).contains("ERROR: CLIENT: BROKEN XML FILE"));
}

QTEST_MAIN(ManifestWindowTest)
#include "tst_manifest.moc"
