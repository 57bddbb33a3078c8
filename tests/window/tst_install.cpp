/*
 * Walks the window through download, update, unpacking and play with real requests and archives.
 * initTestCase builds the served files once; init and cleanup swap the client starter for one that
 * records paths. A test sets the environment, builds its window, and picks an entry with select().
 * The click creates the download manager, but the transfer begins once the event loop runs, so a
 * test can still adjust the manager or attach a spy right after the click. Relative paths lead
 * into the working directory, which the newest TestWorkDir provides.
 */
#include "../install/archives.h"
#include "clientinstall.h"
#include "clientstarter.h"
#include "downloadmanager.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "partrecord.h"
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
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <csignal>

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
    void updateFetchesOnlyTheChangedFiles();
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
    void progressTextNamesTheClient();
    void retryIsShownAndResumes();
    void textFollowsTheDownloadNotTheSelection();
    void closingKeepsThePartAndTheNextStartResumes();
    void buttonsStayDisabledWhileTheSelectedClientUpdates();
    void secondPlayDoesNotStartTheClientTwice();
    void closingWhileInstallingEndsTheUnpack();
    void interruptedInstallsAreRecoveredAtStart();
    void playersArchivesSurviveADownload();

private:
    // Holds the manifest and the archives that the loopback server hands out. Filled once in
    // initTestCase() and read by the tests from then on.
    QTemporaryDir serverRoot;
    // Paths handed to the recording starter, in the order of the starts. Cleared before each test
    // and each data row, so an empty list means that this one started no client.
    QStringList started;
    // The starter that init() replaced, for cleanup() to put back. The recording one refers to
    // this object, so it must not stay installed after the tests.
    ClientStarter::Starter previousStarter;
};

namespace {

// One letter per button, Play, Play_2, Update, Download: "-" hidden, "E"
// shown and enabled, "D" shown and disabled.
QString buttons(const testform& w)
{
    QString code;
    // Example: with an older version on disk the code is "-EE-", that is Play and Download hidden,
    // Play_2 and Update ready to use.
    for (const QPushButton* button :
         {w.ui->btnPlay, w.ui->btnPlay_2, w.ui->btnUpdate, w.ui->btnDownload})
        code += button->isHidden() ? '-' : button->isEnabled() ? 'E' : 'D';
    return code;
}

// onServerSelect() gets no more than the two names joined by "|", so the entry has to be in
// clientInfos beforehand. Selecting the same pair again with other data replaces the entry.
void select(testform& w, const ClientInfo& info)
{
    w.clientInfos[info.server][info.client] = info;
    w.onServerSelect(info.server + "|" + info.client);
}

// An entry offering version 1.0 at a path of the running server. A path beginning with _fault/
// makes the server misbehave on purpose; a non-empty auth marks the entry as guarded by an access
// code.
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
    // The spy counts from here on. Right after a click that is early enough, because the transfer
    // starts from the event loop and wait() is what runs it. A finish that came earlier would be
    // missed, and wait() would return false after the timeout.
    QSignalSpy ended(w.downloadManager, &DownloadManager::updateFinished);
    return ended.wait(timeoutMs);
}

// Hidden entries are left out, so staging and set-aside folders, whose names begin with a dot, do
// not appear; hiddenIn() looks for those. Sorted by name, because the tests compare whole lists.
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
    // Quoting "$@" keeps an argument with blanks on one line. exec then replaces the shell with
    // unzip, so the launcher sees unzip's own exit status.
    tools.write("unzip-recording", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                       tools.filePath("arguments").toUtf8() +
                                       "'\nexec unzip \"$@\"\n");
    // A newly written file is not executable; without this the launcher could not start it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// An unzip that holds on until `gate` exists, and shows while it waits: it
// writes its process id into `waiting`.
QString gatedUnzip(const TestWorkDir& tools)
{
    const QByteArray gate = tools.filePath("gate").toUtf8();
    const QByteArray waiting = tools.filePath("waiting").toUtf8();
    // 400 rounds of 0.05 s make about 20 s, after which the script gives up with status 99, so
    // that a failed test does not leave it waiting forever. The process id from $$ remains right
    // once the gate opens, since exec keeps the id. The waiting file is removed before that, so it
    // exists only during the wait.
    tools.write("unzip-gated", "#!/bin/sh\necho $$ > '" + waiting +
                                   "'\nfor i in $(seq 1 400); do\n  if [ -e '" + gate +
                                   "' ]; then rm '" + waiting +
                                   "'; exec unzip \"$@\"; fi\n  sleep 0.05\ndone\nrm '" + waiting +
                                   "'\nexit 99\n");
    QFile::setPermissions(tools.filePath("unzip-gated"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return tools.filePath("unzip-gated");
}

bool isAlive(qint64 pid)
{
    // Signal 0 is not delivered; it just asks whether the process exists. Ids of 0 and below are
    // refused first, because kill() would take them for groups of processes.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // A child that has ended but was not collected yet still exists for kill(), with state Z. The
    // state letter follows the command name in brackets, and as the name may contain a bracket
    // itself, the last one counts: in "812 (unzip) S 1" the letter two places after it is S.
    return line.at(line.lastIndexOf(')') + 2) != 'Z';
}

QStringList hiddenIn(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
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
    // 200000 bytes filled as 50000 words of 4 bytes. The seed is fixed, and
    // updateFetchesOnlyTheChangedFiles() uses the same one to make an identical maps.pak. Change
    // the seed or the length in one place and the other has to follow.
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(maps.data()), maps.size() / 4);
    // The two programs are 4 bytes long each, so maps.pak makes up nearly the whole archive.
    const QList<ArchiveEntry> client{fileEntry("B.exe", "MZ B"), fileEntry("a.exe", "MZ a"),
                                     fileEntry("data/maps.pak", maps)};
    QVERIFY(makeZip(serverRoot.filePath("client.zip"), client));
    QVERIFY(makeProtectedZip(serverRoot.filePath("locked.zip"), "s3cret", client));
    QVERIFY(makeZip(serverRoot.filePath("beta.zip"),
                    {fileEntry("game_gl.exe", "gl"), fileEntry("game_dx.exe", "dx")}));
    QFile garbage(serverRoot.filePath("garbage.zip"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 60000 equal bytes have none of the structure of a zip archive: they download without trouble
    // and fail when they are unpacked.
    garbage.write(QByteArray(60000, '\x13'));
}

// Runs before each test function and each data row. The starter reports success without starting
// anything, so the made-up .exe files are not run.
void InstallTest::init()
{
    started.clear();
    previousStarter = ClientStarter::setStarter([this](const QString& path) {
        started << path;
        return true;
    });
}

// Runs after a failed check too. Such a check leaves the test function at once, so resetting at
// the end of a test would be skipped. The unzip setting must not reach the next row; the base
// address may stay, as each test that opens a window sets its own first.
void InstallTest::cleanup()
{
    ClientStarter::setStarter(previousStarter);
    qunsetenv("KESTRUNE_UNZIP");
}

// The entry on offer is 1.0, so an installed 1.0 is current, 0.9 is older, and an empty string
// means no folder at all. What is installed decides which buttons are shown, the word decides
// which of them are enabled. With 0.9 on disk a running download gives -DD- and its end -ED-: the
// old client can be played again while Update stays off. An unknown word acts like a selection.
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
    // An empty folder is enough, since the folder's name tells which version is installed.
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
    // Without a length from the server the total is unknown to the download, which has to end in
    // the same way all the same.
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
    // Read before the event loop has run again, so nothing has arrived yet: the text carries no
    // amounts, and the button is already off, which leaves no gap for a second click.
    QCOMPARE(buttons(w), QString("---D"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Downloading Aurora Official 1.0"));
    QVERIFY(!w.ui->downloadProgressBar->isHidden());
    QVERIFY(downloadEnds(w));

    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QVERIFY(w.ui->downloadProgressBar->isHidden());
    QCOMPARE(w.ui->labelClient->text(), QString("OFFICIAL"));
    QCOMPARE(w.ui->labelClientVersion->text(), QString("(1.0)"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: green;"));
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ a"));
    // The full length shows that the large entry was unpacked to its end. The downloaded archive
    // must be gone by then, which the next check covers.
    QCOMPARE(dir.read("Aurora/Official/1.0/data/maps.pak").size(), 200000);
    QVERIFY(zipFiles().isEmpty());
}

void InstallTest::updateRemovesOlderVersion()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/0.9/a.exe", "old"));
    // No version number, but it lies in the client's folder and goes with the rest: after the
    // update 1.0 is the single visible entry there. The folder of the neighbouring client has to
    // stay untouched.
    QVERIFY(dir.write("Aurora/Official/(old)/notes.txt", "older still"));
    QVERIFY(dir.write("Aurora/Beta/0.9/a.exe", "another client"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    select(w, official(server, "client.zip"));
    QCOMPARE(buttons(w), QString("-EE-"));
    // The colour of the label tells the state: orange for an older version on disk, green for the
    // current one, and red, in failedFreshDownloadCanBeRetried(), when nothing is installed.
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

void InstallTest::updateFetchesOnlyTheChangedFiles()
{
    // Version 0.9 installed by the launcher differs from 1.0 in one file.
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    QByteArray maps(200000, '\0');
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(maps.data()), maps.size() / 4);
    // a.exe differs from the served one in content but not in length, 4 bytes both times, so a
    // comparison of sizes alone would miss the change.
    QVERIFY(
        makeZip(dir.filePath("0.9.zip"), {fileEntry("B.exe", "MZ B"), fileEntry("a.exe", "MZ 0"),
                                          fileEntry("data/maps.pak", maps)}));
    // Installed through ClientInstall and not written by hand, so that the folder is what an
    // install by the launcher leaves behind.
    QVERIFY(
        ClientInstall(dir.filePath("0.9.zip"), dir.filePath("Aurora/Official/0.9")).run().isOk());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    ClientInfo info = official(server, "client.zip");
    // This size is what "instead of 19x KB" is made from: the archive is a little larger than the
    // 200000 bytes of maps.pak, which come to 195.3 KB at 1024 bytes each.
    info.size = QFileInfo(serverRoot.filePath("client.zip")).size();
    select(w, info);

    QTest::mouseClick(w.ui->btnUpdate, Qt::LeftButton);
    QVERIFY(w.downloadManager);
    // Read as each report has reached the window.
    QStringList texts;
    // Slots run in the order in which they were connected. These come after the window's own, so
    // the label already shows the report when it is read.
    auto sample = [&]() { texts << w.ui->downloadProgressText->text(); };
    connect(w.downloadManager, &DownloadManager::updatingChangedFiles, this, sample);
    connect(w.downloadManager, &DownloadManager::updateProgress, this, sample);
    QVERIFY(downloadEnds(w));

    // Without this check a silent change to fetching the whole archive would go unnoticed, because
    // it ends with the same files and the same final text.
    QVERIFY(w.downloadManager->lastFetchedChangedFilesOnly());
    QVERIFY2(!texts.isEmpty(), "no report");
    QVERIFY2(QRegularExpression("^Updating Aurora Official to 1\\.0: \\d+ bytes to download "
                                "instead of 19\\d KB$")
                 .match(texts.first())
                 .hasMatch(),
             qPrintable(texts.join('\n')));
    // The first report announces just the amount to fetch. By the last one the text has moved on
    // to the amount fetched out of that total.
    QVERIFY2(QRegularExpression("^Updating Aurora Official to 1\\.0: \\d+ bytes of \\d+ bytes "
                                "instead of 19\\d KB")
                 .match(texts.last())
                 .hasMatch(),
             qPrintable(texts.join('\n')));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(versionFolders(), QStringList{"1.0"});
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ a"));
    QCOMPARE(dir.read("Aurora/Official/1.0/data/maps.pak"), maps);
}

// Each row makes the download fail at another point and gives the text the player then reads.
// Where the timeout is 60000 ms it is long enough to stay out of the way of the failure the row is
// about.
void InstallTest::failedDownloadKeepsOlderVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("auth");       // the entry's digest
    QTest::addColumn<QString>("accessCode"); // the player's code
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("connection cut")
        << "_fault/cut/20000/client.zip" << false << QString() << QString() << 60000
        << "Download failed: the connection was cut";
    QTest::newRow("404") << "_fault/404" << false << QString() << QString() << 60000
                         << "Download failed: the server answered 404 Not Found";
    QTest::newRow("server down") << "down" << false << QString() << QString() << 60000
                                 << "Download failed: the server could not be reached";
    QTest::newRow("untrusted certificate")
        << "client.zip" << true << QString() << QString() << 60000
        << "Download failed: no secure connection could be made to the server";
    // The digest only has to be non-empty here: it marks the entry as guarded, so the player's
    // code is passed to unzip, and the archive was made with a different code.
    QTest::newRow("wrong password")
        << "locked.zip" << false << "digest"
        << "guess" << 60000 << "Download failed: the access code does not open this archive";
    QTest::newRow("damaged archive") << "garbage.zip" << false << QString() << QString() << 60000
                                     << "Download failed: the archive is damaged";
    // 400 ms without data are allowed, and the text gives this as 1 s, not as 0 s.
    QTest::newRow("no data for too long") << "_fault/stall/20000/client.zip" << false << QString()
                                          << QString() << 400 << "Download failed: no data for 1 s";
    QTest::newRow("no unzip program") << "client.zip" << false << QString() << QString() << 60000
                                      << "Download failed: the unzip program is missing";
}

void InstallTest::failedDownloadKeepsOlderVersion()
{
    QFETCH(QString, path);
    QFETCH(bool, https);
    QFETCH(QString, auth);
    QFETCH(QString, accessCode);
    QFETCH(int, timeoutMs);
    QFETCH(QString, text);

    LauncherServer server(serverRoot.path(), https);
    QVERIFY(server.isRunning());
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/0.9/a.exe", "working"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    // Two rows ask for client.zip. The one over https has to fail at the certificate, so the
    // missing unzip program is set for the plain one alone.
    if (path == "client.zip" && !https)
        qputenv("KESTRUNE_UNZIP", "no-such-unzip-program");
    testform w;
    w.show();
    // Once the credential store has answered, as a player could type one.
    QTRY_VERIFY(!w.accessCodePending());
    w.settings.auth = accessCode;
    ClientInfo info = official(server, path, auth);
    if (https)
        info.url = server.httpsUrl(path).toString();
    // Nothing listens on this port, so the connection itself fails; in the 404 row a server does
    // answer.
    if (path == "down")
        info.url = QString("http://127.0.0.1:%1/client.zip").arg(closedLoopbackPort());
    select(w, info);

    QTest::mouseClick(w.ui->btnUpdate, Qt::LeftButton);
    QVERIFY(w.downloadManager);
    // Before it starts, from the event loop.
    w.downloadManager->setTransferTimeout(timeoutMs);
    // Three pauses of zero length let the retries follow at once, so the final failure comes
    // without the waiting that the normal pauses would add.
    w.downloadManager->setRetryDelays({0, 0, 0});
    QVERIFY(downloadEnds(w));

    QCOMPARE(w.ui->downloadProgressText->text(), text);
    QVERIFY(w.ui->downloadProgressBar->isHidden());
    // A failed update has to leave things as they were: the old folder whole, the label orange and
    // both buttons on again. A download that ends well while 0.9 is the version found would leave
    // Update off, as the -ED- row of the button table shows.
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
    QCOMPARE(w.ui->downloadProgressText->text(),
             QString("Download failed: the server answered 404 Not Found"));
    QVERIFY(w.ui->labelClientVersion->styleSheet().startsWith("color: red;"));
    QCOMPARE(buttons(w), QString("---E"));

    // Changes the address without a new selection, so the second click works only if the end of
    // the failed download has made the button usable again.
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
    // The same gate as in gatedUnzip(), except that the waiting file stays empty: this test needs
    // no process id.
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
    // Attached before the loop runs and kept for the whole test. Its size of 0 shows further down
    // that the install has not ended while the script waits, and the same spy then waits for the
    // end.
    QSignalSpy ended(running, &DownloadManager::updateFinished);

    // The test runs on the window's event loop: it sees the unzip program
    // waiting only if that loop keeps running while it does.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(waiting), 15000);
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Installing Aurora Official 1.0"));
    QCOMPARE(buttons(w), QString("---D"));
    QCOMPARE(ended.size(), 0);

    // A new selection keeps Download disabled, and what runs in view; a
    // second request would be refused anyway.
    w.serverSelectCallback();
    QCOMPARE(buttons(w), QString("---D"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Installing Aurora Official 1.0"));
    // The count is taken while the install is held up and compared again at the end. How many
    // requests one download makes is left open, at least one; the second click must not add any.
    const int requests = server.log().count("GET /client.zip");
    QVERIFY(requests >= 1);
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QCOMPARE(w.downloadManager, running);

    // Creates the gate file, which the script finds in its next round, at most about 0.05 s later,
    // and then becomes the real unzip.
    QVERIFY(tools.write("gate", ""));
    QVERIFY(ended.wait(30000));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QCOMPARE(buttons(w), QString("E---"));
    QCOMPARE(server.log().count("GET /client.zip"), requests);
}

// firstArguments is what has to stand in front of the archive's path. The code is passed on when
// the entry is guarded and a code is set; the second row lacks the guard and the third one the
// code. Both of these use the open archive, so that they can end well without a code.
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
    // After the optional part come three more: the archive, -d and the target folder. That makes 5
    // arguments with a code and 3 without; an option passed without its value would make 4 and
    // fail here.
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
    // Set directly, past the selection. The version serves as a folder name, and ".." would lead
    // from Aurora/Official up to Aurora, so neither a download nor a start may use it.
    w.selectedClientInfo =
        ClientInfo("..", server.url("client.zip").toString(), "Official", "Aurora");
    w.updateButtonStates("serverSelect");
    const QString before = buttons(w);
    // The slots are called directly, so that they have to refuse by themselves, whatever state the
    // buttons are in.
    w.on_btnDownload_clicked();
    w.on_btnPlay_clicked();
    // Gives the event loop a turn, in case one of the slots has queued a start that would
    // otherwise go unseen.
    QTest::qWait(0);
    QVERIFY(!w.downloadManager);
    QCOMPARE(buttons(w), before);
    QVERIFY(!server.log().contains("client.zip"));
    QVERIFY(started.isEmpty());
}

void InstallTest::playStartsFirstExecutableByName()
{
    TestWorkDir dir;
    // By character code B (66) comes before a (97), so the expected a.exe shows that upper and
    // lower case do not matter for the order. a.dll would come before both, but it does not end in
    // .exe.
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
    // The folder disappears after the selection, while the buttons still offer Play. The slot then
    // finds nothing to start and sets the buttons by what is on disk now, as in the "folder gone"
    // row of the button table.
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
    // First by name, so the usual rule would start this one. For this client it must not be
    // chosen, not even when the question is closed.
    QVERIFY(dir.write("Aurora/Beta/2.0/a.exe", "neither"));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    w.show();
    select(w, ClientInfo("2.0", "http://127.0.0.1:9/beta.zip", "Beta", "Aurora"));

    QString text;
    QStringList roles;
    // The Play slot does not return until the message box is closed, so the answer has to be
    // arranged beforehand: the timer fires in the box's own event loop, reads the box and then
    // presses or closes it. If there is no box, the text stays empty and the comparison below
    // fails.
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
    // Version 2.0 is current, so Play_2 is hidden; its slot is called directly and has to ask the
    // same question.
    if (secondPlay)
        w.on_btnPlay_2_clicked();
    else
        w.on_btnPlay_clicked();

    QCOMPARE(text, QString("Choose your graphics engine:"));
    // The order of the buttons in a message box depends on the platform, so the list is sorted
    // before it is compared. The reject role of Cancel also matters for the closing row: it gives
    // Qt a button to fall back on when the box is closed without an answer.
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
    // The return value carries the outcome, false for the wrong code. The third argument may be an
    // object or null. The second call also unpacks into right/1.0, whose parent folder does not
    // exist yet.
    QVERIFY(!testform::unzip2Folder(dir.filePath("c.zip"), dir.filePath("wrong"), this, "guess"));
    QVERIFY(testform::unzip2Folder(dir.filePath("c.zip"), dir.filePath("right/1.0"), nullptr,
                                   "s3cret"));
    QCOMPARE(dir.read("right/1.0/a.exe"), QByteArray("MZ"));
}

void InstallTest::progressTextNamesTheClient()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    // A slow answer leaves time for amount, speed and time left to appear in the text. The size
    // comes from the entry, a little over 200000 bytes, which the text gives as 196 KB.
    ClientInfo info = official(server, "_fault/drip/8192/10/client.zip");
    info.size = QFileInfo(serverRoot.filePath("client.zip")).size();
    select(w, info);
    QStringList texts;
    QList<int> values;
    connect(w.ui->downloadProgressBar, &QProgressBar::valueChanged,
            [&](int value) { values << value; });
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { texts << w.ui->downloadProgressText->text(); });
    // The label is read every 20 ms, independently of the signals, so the samples are what a
    // player could really see.
    sampler.start(20);
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QVERIFY(downloadEnds(w));
    sampler.stop();

    // One matching sample is enough. The first ones may still hold the plain text without amounts,
    // which cannot match.
    const QRegularExpression readable(
        "^Downloading Aurora Official 1\\.0: \\d+(\\.\\d)? (bytes|KB) of 196 KB, "
        "\\d+(\\.\\d)? (bytes|KB|MB)/s, \\d+ s left$");
    QVERIFY2(!texts.filter(readable).isEmpty(), qPrintable(texts.join('\n')));
    // The bar moves with the text, up to the end.
    QVERIFY(values.size() >= 3);
    // Values in rising order mean that the bar did not jump back; the last one has to be the full
    // 100.
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.last(), 100);
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
}

void InstallTest::retryIsShownAndResumes()
{
    // With the launcher's own pauses: the first is 1 s, long enough to read.
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    // On this path the first connection ends after 50000 bytes and the next one is allowed to
    // finish, so the download needs exactly one retry.
    select(w, official(server, "_fault/cuts/1/50000/client.zip?case=window"));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.ui->downloadProgressText->text(),
        QString("Downloading Aurora Official 1.0: Connection lost, resuming (attempt 2 of 4)"),
        10000);
    QCOMPARE(buttons(w), QString("---D"));
    QVERIFY(downloadEnds(w));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    // The second request asks for byte 50000 onwards: what had arrived was kept and is not fetched
    // again. "Attempt 2 of 4" in the text above counts the first try and three possible retries.
    QVERIFY(server.log().contains("range=\"bytes=50000-\""));
}

void InstallTest::textFollowsTheDownloadNotTheSelection()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    select(w, official(server, "_fault/drip/4096/20/client.zip"));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QTRY_VERIFY(w.ui->downloadProgressText->text().contains(" of "));

    // Selects another client in the middle of the running download. Both are called Official, so
    // labelClient reads the same either way, and a mix-up would show in the progress text.
    select(w, ClientInfo("3.0", server.url("client.zip").toString(), "Official", "Ember"));
    QVERIFY(w.ui->downloadProgressText->text().startsWith("Downloading Aurora Official 1.0: "));
    QCOMPARE(w.ui->labelClient->text(), QString("OFFICIAL"));
    const QString before = w.ui->downloadProgressText->text();
    // Waiting for a change proves that the text is still being updated, and is not just left over
    // from before the selection.
    QTRY_VERIFY(w.ui->downloadProgressText->text() != before);
    QVERIFY(w.ui->downloadProgressText->text().startsWith("Downloading Aurora Official 1.0: "));
    // Nothing may be downloaded for Ember meanwhile.
    QCOMPARE(buttons(w), QString("---D"));
    QVERIFY(downloadEnds(w));
    QVERIFY(QFileInfo::exists("Aurora/Official/1.0/a.exe"));
}

void InstallTest::closingKeepsThePartAndTheNextStartResumes()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    // Both windows use this entry and the same server. The address contains the server's port, and
    // the path of the part file is derived from the folder and the address, so with a second
    // server on another port the part would not be found.
    const ClientInfo info = official(server, "_fault/drip/4096/20/client.zip?case=closed");
    const QString part = DownloadManager::partPath("Aurora/Official", QUrl(info.url));
    {
        auto* w = new testform;
        w->show();
        select(*w, info);
        QTest::mouseClick(w->ui->btnDownload, Qt::LeftButton);
        // A good piece of the archive, yet far from the 200000 bytes and more that would complete
        // it before the window is deleted.
        QTRY_VERIFY(QFileInfo(part).size() >= 40000);
        delete w; // as the close button ends the launcher
    }
    // Measured when the window is gone and nothing is written any more. The request of the second
    // window has to begin at exactly this byte; any other start would lose or repeat data.
    const qint64 kept = QFileInfo(part).size();
    QVERIFY(kept > 0);
    QVERIFY(kept < QFileInfo(serverRoot.filePath("client.zip")).size());
    PartRecord record;
    QVERIFY(PartRecord::read(PartRecord::pathFor(part), &record));
    QCOMPARE(record.url, info.url);
    // An unfinished download must not leave a folder with the version's name, because such a
    // folder counts as installed.
    QVERIFY(!QFileInfo::exists("Aurora/Official/1.0"));

    testform w;
    w.show();
    select(w, info);
    // The offer to resume appears with the selection, before anything is clicked.
    QVERIFY2(w.ui->downloadProgressText->text().startsWith(
                 "The download of Aurora Official 1.0 can be resumed: "),
             qPrintable(w.ui->downloadProgressText->text()));
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QTRY_VERIFY(w.ui->downloadProgressText->text().startsWith(
        "Downloading Aurora Official 1.0: resuming, "));
    QVERIFY(downloadEnds(w));
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Download finished: version 1.0"));
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ a"));
    QVERIFY(server.log().contains(QString("range=\"bytes=%1-\"").arg(kept)));
    QVERIFY(!QFileInfo::exists(part));
}

void InstallTest::buttonsStayDisabledWhileTheSelectedClientUpdates()
{
    // UPDATE 1.0 to 2.0; while it unpacks, the player picks the same client
    // again and presses PLAY.
    LauncherServer server(serverRoot.path());
    TestWorkDir tools;
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/1.0/a.exe", "MZ old"));
    qputenv("KESTRUNE_UNZIP", gatedUnzip(tools).toUtf8());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    // Version 2.0 is served from the same client.zip; the entry decides the version, and the
    // folder is named after it.
    ClientInfo update("2.0", server.url("client.zip").toString(), "Official", "Aurora");
    select(w, update);
    QCOMPARE(buttons(w), QString("-EE-"));
    QTest::mouseClick(w.ui->btnUpdate, Qt::LeftButton);
    QSignalSpy ended(w.downloadManager, &DownloadManager::updateFinished);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(tools.filePath("waiting")), 15000);

    // Picking the client again works out the buttons anew. 1.0 is still on disk, which would
    // normally give -EE-, but the running update has to keep them off.
    select(w, update);
    QCOMPARE(buttons(w), QString("-DD-"));
    // Called directly, since a click would not get through to a disabled button: the slots must
    // refuse as well.
    w.on_btnPlay_2_clicked();
    w.on_btnPlay_clicked();
    QVERIFY(started.isEmpty());

    // Another client may be played meanwhile, but not updated.
    QVERIFY(dir.write("Ember/Official/1.0/e.exe", "MZ e"));
    select(w, ClientInfo("1.0", server.url("e.zip").toString(), "Official", "Ember"));
    QCOMPARE(buttons(w), QString("E---"));
    w.on_btnPlay_clicked();
    QCOMPARE(started, QStringList{"Ember/Official/1.0/e.exe"});

    QVERIFY(tools.write("gate", ""));
    QVERIFY(ended.wait(30000));
    select(w, update);
    QCOMPARE(buttons(w), QString("E---"));
    // Retried, because the old folder may go a little later than the download is reported as
    // finished.
    QTRY_COMPARE(versionFolders(), QStringList{"2.0"});
}

void InstallTest::secondPlayDoesNotStartTheClientTwice()
{
    // An empty starter brings back the real process start for this test; cleanup() puts the former
    // one back afterwards.
    ClientStarter::setStarter(ClientStarter::Starter()); // the real one
    TestWorkDir dir;
    const QByteArray log = dir.filePath("starts.log").toUtf8();
    const QByteArray stop = dir.filePath("stop").toUtf8();
    // A shell script under an .exe name, started by its first line. It adds one line to the log
    // per start and then lives until the stop file exists, so the log counts the starts and the
    // test decides when the client ends.
    QVERIFY(dir.write("Aurora/Official/1.0/a.exe", "#!/bin/sh\necho started >> '" + log +
                                                       "'\nwhile [ ! -e '" + stop +
                                                       "' ]; do sleep 0.05; done\n"));
    QVERIFY(QFile::setPermissions("Aurora/Official/1.0/a.exe",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    w.show();
    select(w, ClientInfo("1.0", "http://127.0.0.1:9/client.zip", "Official", "Aurora"));
    w.on_btnPlay_clicked();
    QTRY_COMPARE(dir.read("starts.log"), QByteArray("started\n"));
    w.on_btnPlay_clicked();
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Client version 1.0 is already running"));

    QVERIFY(dir.write("stop", ""));
    // Once it has ended, Play starts it again.
    QTRY_VERIFY(!ClientStarter::isRunning(dir.filePath("Aurora/Official/1.0/a.exe")));
    w.on_btnPlay_clicked();
    QCOMPARE(w.ui->downloadProgressText->text(), QString("Client version: 1.0"));
    // Two lines in all, from the first and the third press; had the second press started the
    // client, there would be three. The stop file is still there, so this last run ends at once.
    QTRY_COMPARE(dir.read("starts.log"), QByteArray("started\nstarted\n"));
}

void InstallTest::closingWhileInstallingEndsTheUnpack()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir tools;
    TestWorkDir dir;
    QVERIFY(dir.write("Aurora/Official/0.9/a.exe", "working"));
    qputenv("KESTRUNE_UNZIP", gatedUnzip(tools).toUtf8());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    auto* w = new testform;
    w->show();
    select(*w, official(server, "client.zip"));
    QTest::mouseClick(w->ui->btnUpdate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(tools.filePath("waiting")), 15000);
    QCOMPARE(w->ui->downloadProgressText->text(), QString("Installing Aurora Official 1.0"));
    // The id of the waiting shell script, which has not turned into unzip yet. It is read now
    // because the file goes away with the wait.
    const qint64 unzip = tools.read("waiting").trimmed().toLongLong();
    QVERIFY(isAlive(unzip));
    QCOMPARE(hiddenIn("Aurora/Official").filter("staging").size(), 1);

    // The process and folder checks that follow are made once, without retries, so the destructor
    // has to end the program and clear its folder before it returns.
    delete w; // as the close button ends the launcher
    // The unzip program is gone, and so is its staging folder; nothing is
    // left running that would keep the process alive.
    QVERIFY(!isAlive(unzip));
    QCOMPARE(hiddenIn("Aurora/Official").filter("staging"), QStringList());
    QCOMPARE(versionFolders(), QStringList{"0.9"});
    QCOMPARE(dir.read("Aurora/Official/0.9/a.exe"), QByteArray("working"));
    // Nothing of the unpack keeps the pool (and the process) waiting; the
    // gated unzip alone would hold it for 20 s.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
}

void InstallTest::interruptedInstallsAreRecoveredAtStart()
{
    // A set-aside folder has the version at the end of its name, which tells where it belongs. In
    // Aurora/Official there is no 1.0 folder, so the copy goes back to that name; for Ember the
    // 2.0 folder exists, so the copy is dropped. Staging folders hold half-unpacked files and are
    // removed wherever they lie here.
    TestWorkDir dir;
    // An update killed between setting 1.0 aside and moving 2.0 in, and an
    // unpack killed half-way.
    QVERIFY(dir.write("Aurora/Official/.aside-00ff00ff00ff00ff-1.0/a.exe", "MZ 1.0"));
    QVERIFY(dir.write("Aurora/Official/.staging-1a2b3c4d5e6f7a8b/a.exe", "half"));
    QVERIFY(dir.write("Aurora/Beta/.staging-0a0b0c0d0e0f0a0b/big.pak", "half"));
    // Replaced already: the set-aside copy is only a leftover.
    QVERIFY(dir.write("Ember/Official/2.0/e.exe", "MZ 2.0"));
    QVERIFY(dir.write("Ember/Official/.aside-0123456789abcdef-2.0/e.exe", "MZ old 2.0"));
    // What an older launcher left in its own folder.
    QVERIFY(dir.write(".staging-old1/a.exe", "half"));
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    testform w;
    // Put back before anything looks at what is installed.
    QCOMPARE(dir.read("Aurora/Official/1.0/a.exe"), QByteArray("MZ 1.0"));
    select(w, ClientInfo("1.0", "http://127.0.0.1:9/client.zip", "Official", "Aurora"));
    QCOMPARE(buttons(w), QString("E---"));
    // The leftovers may be removed some time after the constructor, so these checks are retried.
    // The restored 1.0 was checked at once, since the selection depends on it.
    QTRY_COMPARE(hiddenIn("Aurora/Official"), QStringList());
    QTRY_COMPARE(hiddenIn("Aurora/Beta"), QStringList());
    QTRY_COMPARE(hiddenIn("Ember/Official"), QStringList());
    QTRY_COMPARE(hiddenIn("."), QStringList());
    // The set-aside copy has other content, so this shows that it did not overwrite the folder in
    // place.
    QCOMPARE(dir.read("Ember/Official/2.0/e.exe"), QByteArray("MZ 2.0"));
}

void InstallTest::playersArchivesSurviveADownload()
{
    // The launcher's folder on Windows is wherever it was put, Downloads perhaps.
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    QVERIFY(dir.write("holiday-photos.zip", "the player's"));
    // Has the very name the download address ends in and is gone at the end, whereas the other
    // archive stays. Clearing away everything that ends in .zip would fail this test.
    QVERIFY(dir.write("client.zip", "an earlier launcher's download"));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    testform w;
    w.show();
    const ClientInfo info = official(server, "client.zip");
    w.clientInfos[info.server][info.client] = info;
    select(w, info);
    QTest::mouseClick(w.ui->btnDownload, Qt::LeftButton);
    QVERIFY(downloadEnds(w));
    QCOMPARE(zipFiles(), QStringList{"holiday-photos.zip"});
    QCOMPARE(dir.read("holiday-photos.zip"), QByteArray("the player's"));
}

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
