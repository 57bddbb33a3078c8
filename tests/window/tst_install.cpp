#include "../install/archives.h"
#include "clientstarter.h"
#include "downloadmanager.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Download, update and play as the player sees them in the window, against
// the loopback launcher server and the real unzip program.
class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonTable_data();
    void buttonTable();
    void downloadEndsWithPlayOnly_data();
    void downloadEndsWithPlayOnly();
    void updateRemovesOlderVersion();
    void failedDownloadKeepsOlderVersion_data();
    void failedDownloadKeepsOlderVersion();
    void failedFreshDownloadCanBeRetried();
    void unpackingKeepsWindowAliveAndRefusesSecondRequest();
    void passwordOnlyForGuardedEntry_data();
    void passwordOnlyForGuardedEntry();
    void unusableSelectionDownloadsNothing();
    void playStartsFirstExecutableByName();
    void playWithoutFolderOffersDownload();
    void betaAsksForGraphicsEngine_data();
    void betaAsksForGraphicsEngine();
    void unzip2FolderTellsTheOutcome();

private:
    QTemporaryDir serverRoot;
    QStringList started;
    ClientStarter::Starter previousStarter;
};

namespace {

// One letter per button, Play, Play_2, Update, Download: "-" hidden, "E"
// shown and enabled, "D" shown and disabled.
QString buttons(const testform& w)
{
    QString code;
    for (const QPushButton* button :
         {w.ui->btnPlay, w.ui->btnPlay_2, w.ui->btnUpdate, w.ui->btnDownload})
        code += button->isHidden() ? '-' : button->isEnabled() ? 'E' : 'D';
    return code;
}

void select(testform& w, const ClientInfo& info)
{
    w.clientInfos[info.server][info.client] = info;
    w.onServerSelect(info.server + "|" + info.client);
}

ClientInfo official(const LauncherServer& server, const QString& path,
                    const QString& auth = QString())
{
    return ClientInfo("1.0", server.url(path).toString(), "Official", "Aurora", auth);
}

// Waits for the running download of the window to end.
bool downloadEnds(testform& w, int timeoutMs = 60000)
{
    if (!w.downloadManager)
        return false;
    QSignalSpy ended(w.downloadManager, &DownloadManager::updateFinished);
    return ended.wait(timeoutMs);
}

QStringList versionFolders()
{
    return QDir("Aurora/Official").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList zipFiles()
{
    return QDir().entryList({"*.zip"}, QDir::Files);
}

// An unzip program that records its arguments, one a line, then unpacks.
QString recordingUnzip(const TestWorkDir& tools)
{
    const QString script = tools.filePath("unzip-recording");
    tools.write("unzip-recording", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                       tools.filePath("arguments").toUtf8() +
                                       "'\nexec unzip \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

} // namespace

void InstallTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(serverRoot.isValid());
    // An empty manifest: whenever the window's own fetch of it ends, it
    // leaves the window alone, and the tests make the selection themselves.
    QVERIFY(LauncherServer::writeManifest(serverRoot.path()));
    // Random data does not shrink: the archive is long enough to be cut short.
    QByteArray maps(200000, '\0');
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(maps.data()), maps.size() / 4);
    const QList<ArchiveEntry> client{fileEntry("B.exe", "MZ B"), fileEntry("a.exe", "MZ a"),
                                     fileEntry("data/maps.pak", maps)};
    QVERIFY(makeZip(serverRoot.filePath("client.zip"), client));
    QVERIFY(makeProtectedZip(serverRoot.filePath("locked.zip"), "s3cret", client));
    QVERIFY(makeZip(serverRoot.filePath("beta.zip"),
                    {fileEntry("game_gl.exe", "gl"), fileEntry("game_dx.exe", "dx")}));
    QFile garbage(serverRoot.filePath("garbage.zip"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(60000, '\x13'));
}

void InstallTest::init()
{
    started.clear();
    previousStarter = ClientStarter::setStarter([this](const QString& path) {
        started << path;
        return true;
    });
}

void InstallTest::cleanup()
{
    ClientStarter::setStarter(previousStarter);
    qunsetenv("KESTRUNE_UNZIP");
}

void InstallTest::buttonTable_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing, selected") << ""
                                       << "serverSelect"
                                       << "---E";
    QTest::newRow("nothing, downloading") << ""
                                          << "updateProgress"
                                          << "---D";
    QTest::newRow("nothing, finished") << ""
                                       << "updateFinished"
                                       << "---D";
    QTest::newRow("nothing, folder gone") << ""
                                          << ""
                                          << "---E";
    QTest::newRow("current, selected") << "1.0"
                                       << "serverSelect"
                                       << "E---";
    QTest::newRow("current, downloading") << "1.0"
                                          << "updateProgress"
                                          << "D---";
    QTest::newRow("current, finished") << "1.0"
                                       << "updateFinished"
                                       << "E---";
    QTest::newRow("older, selected") << "0.9"
                                     << "serverSelect"
                                     << "-EE-";
    QTest::newRow("older, downloading") << "0.9"
                                        << "updateProgress"
                                        << "-DD-";
    QTest::newRow("older, finished") << "0.9"
                                     << "updateFinished"
                                     << "-ED-";
    QTest::newRow("older, any other word") << "0.9"
                                           << "whatever"
                                           << "-EE-";
}

void InstallTest::buttonTable()
{
    QFETCH(QString, installed);
    QFETCH(QString, word);
    QFETCH(QString, expected);

    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    if (!installed.isEmpty())
        QVERIFY(QDir().mkpath("Aurora/Official/" + installed));
    testform w;
    w.show();
    select(w, ClientInfo("1.0", "http://127.0.0.1:9/client.zip", "Official", "Aurora"));
    w.updateButtonStates(word);
    QCOMPARE(buttons(w), expected);
}

void InstallTest::downloadEndsWithPlayOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("with content length") << "client.zip";
    QTest::newRow("server without content length") << "_fault/nolength/client.zip";
}

void InstallTest::downloadEndsWithPlayOnly()
{
    QFETCH(QString, path);
    LauncherServer server(serverRoot.path());
    QVERIFY(server.isRunning());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    select(w, official(server, path));
    QCOMPARE(buttons(w), QString("---E"));

    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QCOMPARE(buttons(w), QString("---D"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Downloading client version 1.0"));
    QVERIFY(!w.ui->downloadProgressBar->isHidden());
    QVERIFY(downloadEnds(w));

    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QVERIFY(w.ui->downloadProgressBar->isHidden());
    QCOMPARE(w.ui->labelClient->text(), QString("OFFICIAL"));
    QCOMPARE(w.ui->labelClientVersion->text(), QString("(1.0)"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: green;"));
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ a"));
    QCOMPARE(dir.read("Aurora/Official/1.0/data/maps.pak").size(), 200000);
    QVERIFY(zipFiles().isEmpty());
}

void InstallTest::updateRemovesOlderVersion()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/0.9/a.exe", "old"));
    QVERIFY(dir.write("Aurora/Official/(old)/notes.txt", "older still"));
    QVERIFY(dir.write("Aurora/Beta/0.9/a.exe", "another client"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    select(w, official(server, "client.zip"));
    QCOMPARE(buttons(w), QString("-EE-"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: orange;"));

    QTest::mouseClick(w.ui->btnUpdate, Qt::LeftButton);
    QCOMPARE(buttons(w), QString("-DD-"));
    QVERIFY(downloadEnds(w));

    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(versionFolders(), QStringList{"1.0"});
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ a"));
    QCOMPARE(dir.read("Aurora/Beta/0.9/a.exe"), QByteArray("another client"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: green;"));
}

void InstallTest::failedDownloadKeepsOlderVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("auth");       // the entry's digest
    QTest::addColumn<QString>("accessCode"); // the player's code
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("connection cut")
        << "_fault/cut/20000/client.zip" << false << QString() << QString() << 60000;
    QTest::newRow("404") << "_fault/404" << false << QString() << QString() << 60000;
    QTest::newRow("untrusted certificate")
        << "client.zip" << true << QString() << QString() << 60000;
    QTest::newRow("wrong password") << "locked.zip" << false << "digest"
                                    << "guess" << 60000;
    QTest::newRow("damaged archive") << "garbage.zip" << false << QString() << QString() << 60000;
    QTest::newRow("no data for too long")
        << "_fault/stall/20000/client.zip" << false << QString() << QString() << 400;
}

void InstallTest::failedDownloadKeepsOlderVersion()
{
    QFETCH(QString, path);
    QFETCH(bool, https);
    QFETCH(QString, auth);
    QFETCH(QString, accessCode);
    QFETCH(int, timeoutMs);

    LauncherServer server(serverRoot.path(), https);
    QVERIFY(server.isRunning());
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/0.9/a.exe", "working"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    // Once the credential store has answered, as a player could type one.
    QTRY_VERIFY(!w.accessCodePending());
    w.settings.auth = accessCode;
    ClientInfo info = official(server, path, auth);
    if (https)
        info.url = server.httpsUrl(path).toString();
    select(w, info);

    QTest::mouseClick(w.ui->btnUpdate, Qt::LeftButton);
    QVERIFY(w.downloadManager);
    w.downloadManager->setTransferTimeout(timeoutMs); // before it starts, from the event loop
    QVERIFY(downloadEnds(w));

    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download failed"));
    QVERIFY(w.ui->downloadProgressBar->isHidden());
    QCOMPARE(versionFolders(), QStringList{"0.9"});
    QCOMPARE(dir.read("Aurora/Official/0.9/a.exe"), QByteArray("working"));
    QCOMPARE(w.ui->labelClientVersion->text(), QString("(1.0)"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: orange;"));
    QCOMPARE(buttons(w), QString("-EE-"));
    QVERIFY(zipFiles().isEmpty());
    QVERIFY(QDir()
                .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                .filter(".staging")
                .isEmpty());
}

void InstallTest::failedFreshDownloadCanBeRetried()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    select(w, official(server, "_fault/404"));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QVERIFY(downloadEnds(w));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download failed"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: red;"));
    QCOMPARE(buttons(w), QString("---E"));

    w.selectedClientInfo.url = server.url("client.zip").toString();
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QVERIFY(downloadEnds(w));
    QCOMPARE(buttons(w), QString("E---"));
}

void InstallTest::unpackingKeepsWindowAliveAndRefusesSecondRequest()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir tools;
    TestWorkDir dir; // the last one made is the working directory
    // An unzip that holds on until the test lets it go, and shows while it waits.
    const QString gate = tools.filePath("gate");
    const QString waiting = tools.filePath("waiting");
    QVERIFY(tools.write("unzip-gated", "#!/bin/sh\ntouch '" + waiting.toUtf8() +
                                           "'\nfor i in $(seq 1 400); do\n  if [ -e '" +
                                           gate.toUtf8() + "' ]; then rm '" + waiting.toUtf8() +
                                           "'; exec unzip \"$@\"; fi\n  sleep 0.05\ndone\nrm '" +
                                           waiting.toUtf8() + "'\nexit 99\n"));
    QVERIFY(QFile::setPermissions(tools.filePath("unzip-gated"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("KESTRUNE_UNZIP", tools.filePath("unzip-gated").toUtf8());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    testform w;
    w.show();
    select(w, official(server, "client.zip"));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    DownloadManager* running = w.downloadManager;
    QSignalSpy ended(running, &DownloadManager::updateFinished);

    // The test runs on the window's event loop: it sees the unzip program
    // waiting only if that loop keeps running while it does.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(waiting), 15000);
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Installing client version 1.0"));
    QCOMPARE(buttons(w), QString("---D"));
    QCOMPARE(ended.size(), 0);

    // A new selection enables the buttons again; a second request is refused.
    w.serverSelectCallback();
    QCOMPARE(buttons(w), QString("---E"));
    const int requests = server.log().count("GET /client.zip");
    QVERIFY(requests >= 1);
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QCOMPARE(w.downloadManager, running);

    QVERIFY(tools.write("gate", ""));
    QVERIFY(ended.wait(30000));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(server.log().count("GET /client.zip"), requests);
}

void InstallTest::passwordOnlyForGuardedEntry_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("accessCode");
    QTest::addColumn<QStringList>("firstArguments");
    QTest::newRow("guarded entry: the access code") << "locked.zip"
                                                    << "5ebe2294ecd0e0f08eab7690d2a6ee69"
                                                    << "s3cret" << QStringList{"-P", "s3cret"};
    QTest::newRow("open entry: none, though a code is set")
        << "client.zip" << QString() << "s3cret" << QStringList();
    QTest::newRow("guarded entry without a code: none")
        << "client.zip"
        << "5ebe2294ecd0e0f08eab7690d2a6ee69" << QString() << QStringList();
}

void InstallTest::passwordOnlyForGuardedEntry()
{
    QFETCH(QString, path);
    QFETCH(QString, auth);
    QFETCH(QString, accessCode);
    QFETCH(QStringList, firstArguments);

    LauncherServer server(serverRoot.path());
    TestWorkDir tools;
    TestWorkDir dir; // the last one made is the working directory
    qputenv("KESTRUNE_UNZIP", recordingUnzip(tools).toUtf8());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    // Once the credential store has answered, as a player could type one.
    QTRY_VERIFY(!w.accessCodePending());
    w.settings.auth = accessCode;
    select(w, official(server, path, auth));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QVERIFY(downloadEnds(w));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));

    const QStringList arguments =
        QString::fromUtf8(tools.read("arguments")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(arguments.size(), firstArguments.size() + 3);
    QCOMPARE(arguments.mid(0, firstArguments.size()), firstArguments);
    QVERIFY(arguments.at(firstArguments.size()).endsWith(".zip"));
    QCOMPARE(arguments.at(firstArguments.size() + 1), QString("-d"));
}

void InstallTest::unusableSelectionDownloadsNothing()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/a.exe", "outside any version folder"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    w.selectedClientInfo =
        ClientInfo("..", server.url("client.zip").toString(), "Official", "Aurora");
    w.updateButtonStates("serverSelect");
    const QString before = buttons(w);
    w.on_btnDownload_clicked();
    w.on_btnPlay_clicked();
    QTest::qWait(0);
    QVERIFY(!w.downloadManager);
    QCOMPARE(buttons(w), before);
    QVERIFY(!server.log().contains("client.zip"));
    QVERIFY(started.isEmpty());
}

void InstallTest::playStartsFirstExecutableByName()
{
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/1.0/B.exe", "MZ"));
    QVERIFY(dir.write("Aurora/Official/1.0/a.exe", "MZ"));
    QVERIFY(dir.write("Aurora/Official/1.0/a.dll", "MZ"));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    w.show();
    select(w, ClientInfo("1.0", "http://127.0.0.1:9/client.zip", "Official", "Aurora"));
    QTest::mouseClick(w.ui->btnPlay, Qt::LeftButton);
    QCOMPARE(started, QStringList{"Aurora/Official/1.0/a.exe"});
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Client version: 1.0"));
    QCOMPARE(buttons(w), QString("E---"));
}

void InstallTest::playWithoutFolderOffersDownload()
{
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/1.0/a.exe", "MZ"));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    w.show();
    select(w, ClientInfo("1.0", "http://127.0.0.1:9/client.zip", "Official", "Aurora"));
    QVERIFY(QDir("Aurora/Official/1.0").removeRecursively());
    w.on_btnPlay_clicked();
    QVERIFY(started.isEmpty());
    QCOMPARE(buttons(w), QString("---E"));
}

void InstallTest::betaAsksForGraphicsEngine_data()
{
    QTest::addColumn<QString>("answer"); // a button's text, or "close"
    QTest::addColumn<bool>("secondPlay");
    QTest::addColumn<QString>("executable");
    QTest::newRow("DirectX") << "DirectX" << false << "game_dx.exe";
    QTest::newRow("OpenGL") << "OpenGL" << false << "game_gl.exe";
    QTest::newRow("closed: nothing") << "close" << false << "";
    QTest::newRow("DirectX from the left Play") << "DirectX" << true << "game_dx.exe";
}

void InstallTest::betaAsksForGraphicsEngine()
{
    QFETCH(QString, answer);
    QFETCH(bool, secondPlay);
    QFETCH(QString, executable);

    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Beta/2.0/game_gl.exe", "gl"));
    QVERIFY(dir.write("Aurora/Beta/2.0/game_dx.exe", "dx"));
    QVERIFY(dir.write("Aurora/Beta/2.0/a.exe", "neither"));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    w.show();
    select(w, ClientInfo("2.0", "http://127.0.0.1:9/beta.zip", "Beta", "Aurora"));

    QString text;
    QStringList roles;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        for (QAbstractButton* button : box->buttons())
            roles << button->text() + ":" + QString::number(box->buttonRole(button));
        if (answer == "close") {
            box->close();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer)
                button->click();
    });
    if (secondPlay)
        w.on_btnPlay_2_clicked();
    else
        w.on_btnPlay_clicked();

    QCOMPARE(text, QString("Choose your graphics engine:"));
    roles.sort();
    QCOMPARE(roles, (QStringList{"Cancel:" + QString::number(QMessageBox::RejectRole),
                                 "DirectX:" + QString::number(QMessageBox::YesRole),
                                 "OpenGL:" + QString::number(QMessageBox::NoRole)}));
    // Closing the question is no answer: no client starts.
    QCOMPARE(started,
             executable.isEmpty() ? QStringList() : QStringList{"Aurora/Beta/2.0/" + executable});
}

void InstallTest::unzip2FolderTellsTheOutcome()
{
    TestWorkDir dir;
    QVERIFY(makeProtectedZip(dir.filePath("c.zip"), "s3cret", {fileEntry("a.exe", "MZ")}));
    QVERIFY(!testform::unzip2Folder(dir.filePath("c.zip"), dir.filePath("wrong"), this, "guess"));
    QVERIFY(testform::unzip2Folder(dir.filePath("c.zip"), dir.filePath("right/1.0"), nullptr,
                                   "s3cret"));
    QCOMPARE(dir.read("right/1.0/a.exe"), QByteArray("MZ"));
}

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
