/*
 * Runs DownloadManager against a loopback HTTP server and checks what is left on disk and reported
 * afterwards. The archives, good and bad, are made once and served from one shared folder; a test
 * then starts its own server and a fresh working directory, in that order, before it downloads.
 * Most tests go through one helper, which queues a single URL, waits for the end signal and hands
 * back the result with the recorded progress. Client paths such as S/Official are relative, so the
 * working directory must be in place before the helper is called. The queue test drives the
 * manager itself, as two URLs must share it.
 */
#include "archives.h"
#include "downloadmanager.h"
#include "launcherserver.h"
#include "testworkdir.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

// Downloading client archives from the loopback launcher server and
// installing them with the real unzip program.
class DownloadManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and when a check in it fails the tests are not
    // run, so they may rely on the archives being there.
    void initTestCase();
    void saveFileName_data();
    void saveFileName();
    void installs_data();
    void installs();
    void failedDownloadKeepsOlderVersion_data();
    void failedDownloadKeepsOlderVersion();
    void unopenableFileEndsTheDownload();
#ifdef Q_OS_LINUX
    void writeFailureEndsTheDownload();
#endif
    void queueFetchesOneAfterAnother();

private:
    // Filled by initTestCase and then only served from, so the tests do not depend on each other's
    // order.
    QTemporaryDir serverRoot;
    QByteArray payload;
};

namespace {

// A default-made value stands for a download that did not end in time: finishedReports is 0, so
// the callers' comparison with 1 fails first.
struct Outcome
{
    // How often updateFinished came, counted after one more turn of the event loop so that a
    // second report would show.
    int finishedReports = 0;
    bool succeeded = false;
    TransferResult result;
    // One inner list for each updateProgress signal: the text at index 0, the percentage at index
    // 1.
    QList<QList<QVariant>> progress;
};

// Runs one download of `url` into the client folder S/Official as version
// 1.0, trying again at once after a passing failure.
Outcome download(const QUrl& url, const QString& password = QString(), int timeoutMs = 60000)
{
    DownloadManager manager(nullptr, "1.0", "S/Official", password);
    manager.setTransferTimeout(timeoutMs);
    // Three delays allow three more tries after the first, four attempts in all, without slowing
    // the test.
    manager.setRetryDelays({0, 0, 0});
    // Both spies are connected before append, so that no signal of this download can be missed.
    QSignalSpy progress(&manager, &DownloadManager::updateProgress);
    QSignalSpy finished(&manager, &DownloadManager::updateFinished);
    manager.append(url);
    // The wait notices only signals that arrive while it runs, so updateFinished must come from
    // the event loop; sent from inside append it would be recorded, yet this would still time out.
    if (!finished.wait(60000))
        return Outcome{};
    // Nothing more may come for this URL.
    QTest::qWait(0);
    // The progress spy is copied into a plain list here, because the spy and the manager end with
    // this function.
    return Outcome{int(finished.size()), manager.lastSucceeded(), manager.lastResult(), progress};
}

// Looks at the top level only, hidden names included, so a stray file beside S is found while the
// contents of S are left to treeOf.
QStringList workingDirectoryEntries()
{
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name);
}

} // namespace

void DownloadManagerTest::initTestCase()
{
    QVERIFY(serverRoot.isValid());
    // Random, so that the stored archive does not shrink and the download
    // reports its progress several times.
    payload.resize(3 * 1024 * 1024);
    // A fixed seed gives the same bytes on every run. The fill works in 4-byte words, 786432 of
    // them for 3 MiB, so the size has to stay a multiple of 4.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
    const QList<ArchiveEntry> files{fileEntry("game.exe", "MZ client"),
                                    fileEntry("data/pack.bin", payload)};
    QVERIFY(makeZip(serverRoot.filePath("client.zip"), files, true));
    QVERIFY(makeProtectedZip(serverRoot.filePath("locked.zip"), "s3cret", files));
    // Big enough to be reported more than once on a slower machine.
    QByteArray big(24 * 1024 * 1024, '\0');
    generator.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    QVERIFY(makeZip(serverRoot.filePath("big.zip"),
                    {fileEntry("game.exe", "MZ client"), fileEntry("data/pack.bin", big)}, true));
    QVERIFY(makeZip(serverRoot.filePath("escape.zip"),
                    {fileEntry("game.exe", "MZ"), fileEntry("../escape.txt", "x")}));

    QFile whole(serverRoot.filePath("client.zip"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // A zip keeps its directory of entries at the end, so the first half alone lacks it. The file
    // is served whole as it is, which makes it a complete download of a broken archive, not a cut
    // connection.
    QFile half(serverRoot.filePath("half.zip"));
    QVERIFY(half.open(QIODevice::WriteOnly));
    half.write(bytes.left(bytes.size() / 2));
    QFile garbage(serverRoot.filePath("garbage.zip"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // One repeated byte, so nothing in it can pass for a zip header. It reaches the disk when the
    // QFile closes at the end of this function, before the first test.
    garbage.write(QByteArray(100000, '\x5a'));
    QFile page(serverRoot.filePath("page.zip"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>Maintenance</body></html>");
}

void DownloadManagerTest::saveFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("last component") << "http://127.0.0.1/c/client.zip"
                                    << "client.zip";
    // Nothing follows the last slash, so the fallback name is used.
    QTest::newRow("trailing slash") << "http://127.0.0.1/c/"
                                    << "download";
    QTest::newRow("no path") << "http://127.0.0.1"
                             << "download";
    QTest::newRow("decoded") << "http://127.0.0.1/c/my%20client.zip"
                             << "my client.zip";
    QTest::newRow("query ignored") << "http://127.0.0.1/c/client.zip?v=2"
                                   << "client.zip";
    // %2F decodes to a slash after the URL has been split, giving "sub/client.zip"; only the part
    // behind that slash may remain.
    QTest::newRow("encoded slash stays out of folders") << "http://127.0.0.1/c/sub%2Fclient.zip"
                                                        << "client.zip";
    // Decodes to "..", which would turn the save path into S/Official itself.
    QTest::newRow("parent folder name") << "http://127.0.0.1/c/%2E%2E"
                                        << "download";
    // Here the whole name is replaced by the fallback, unlike the encoded slash above, where the
    // last part is kept.
    QTest::newRow("backslash") << "http://127.0.0.1/c/..%5Cclient.zip"
                               << "download";
    QTest::newRow("colon") << "http://127.0.0.1/c/C:client.zip"
                           << "download";
}

void DownloadManagerTest::saveFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    // Into the client's own download folder, whatever the working directory holds.
    TestWorkDir dir;
    // A file of the same name already lies in the working directory; it must not change the name
    // chosen below.
    QVERIFY(dir.write(name, "the player's"));
    DownloadManager manager(nullptr, "1.0", "S/Official");
    QCOMPARE(manager.saveFileName(QUrl(url)), "S/Official/.downloads/" + name);
    // The static function must agree with saveFileName on the name, with only ".part" added.
    QCOMPARE(DownloadManager::partPath("S/Official", QUrl(url)),
             "S/Official/.downloads/" + name + ".part");
}

void DownloadManagerTest::installs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    // Whether the progress texts can give a total and a percentage.
    QTest::addColumn<bool>("knownLength");
    QTest::newRow("with content length") << "_fault/slow/5/client.zip" << QString() << true;
    QTest::newRow("without content length") << "_fault/nolength/big.zip" << QString() << false;
    QTest::newRow("password protected") << "locked.zip"
                                        << "s3cret" << true;
}

void DownloadManagerTest::installs()
{
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(bool, knownLength);

    LauncherServer server(serverRoot.path());
    QVERIFY(server.isRunning());
    TestWorkDir dir;
    const Outcome outcome = download(server.url(path), password);

    QCOMPARE(outcome.finishedReports, 1);
    QVERIFY(outcome.succeeded);
    QCOMPARE(dir.read("S/Official/1.0/game.exe"), QByteArray("MZ client"));
    QVERIFY(QFileInfo::exists("S/Official/1.0/data/pack.bin"));
    // The archive went, and so did the staging folder; the record of the
    // installed files lies beside the version.
    QCOMPARE(workingDirectoryEntries(), QStringList{"S"});
    // The pattern keeps paths without a slash, so only the direct entries of S/Official are
    // compared.
    QCOMPARE(treeOf(dir.filePath("S/Official")).filter(QRegularExpression("^[^/]*$")),
             (QStringList{".downloads", ".installed-files.json", "1.0"}));
    // The filter names hidden entries because isEmpty would otherwise overlook them.
    QVERIFY(QDir("S/Official/.downloads")
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const QString size = "\\d+(\\.\\d)? (bytes|KB|MB|GB)";
    // Matches "1.5 MB of 3.0 MB", the same with ", 2.0 MB/s", and that again with ", 1 s left".
    // The time left may appear only after a speed.
    const QRegularExpression withTotal("^" + size + " of " + size + "(, " + size +
                                       "/s(, .+ left)?)?$");
    const QRegularExpression moving("^" + size + "(, " + size + "/s)?$");
    QVERIFY(!outcome.progress.isEmpty());
    int previous = 0;
    for (int i = 0; i < outcome.progress.size(); ++i) {
        const QString msg = outcome.progress[i].at(0).toString();
        const int prog = outcome.progress[i].at(1).toInt();
        const bool last = i == outcome.progress.size() - 1;
        if (knownLength) {
            QVERIFY2(withTotal.match(msg).hasMatch(), qPrintable(msg));
            // The percentage may stand still between two reports but must not fall.
            QVERIFY(prog >= previous);
            previous = prog;
        } else if (!last) {
            // At the very end the length is known: everything has arrived.
            QVERIFY2(moving.match(msg).hasMatch(), qPrintable(msg));
            // Without a total no percentage can be worked out, so it stays 0 until the last
            // report.
            QCOMPARE(prog, 0);
        }
    }
    if (knownLength)
        QCOMPARE(outcome.progress.last().at(1).toInt(), 100);
    // Qt reports progress only every so often; the slow route takes long enough.
    if (path.contains("slow"))
        QVERIFY(outcome.progress.size() >= 2);
}

void DownloadManagerTest::failedDownloadKeepsOlderVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("unzipProgram");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("keptPart"); // the part kept for a later resume, if any
    QTest::newRow("404") << "_fault/404" << false << QString() << 60000 << QString()
                         << "the server answered 404 Not Found" << QString();
    // Each attempt gets the first 100000 bytes again: a server that cuts
    // and ignores Range.
    QTest::newRow("connection cut, four times")
        << "_fault/cut/100000/client.zip" << false << QString() << 60000 << QString()
        << "the connection was cut"
        << "client.zip.part";
    // The 500 ms limit is reported as 1 s, so the reason does not say "0 s".
    QTest::newRow("stalled") << "_fault/stall/100000/client.zip" << false << QString() << 500
                             << QString() << "no data for 1 s"
                             << "client.zip.part";
    QTest::newRow("untrusted certificate")
        << "client.zip" << true << QString() << 60000 << QString()
        << "no secure connection could be made to the server" << QString();
    QTest::newRow("redirect: not followed")
        << "_fault/redirect/client.zip" << false << QString() << 60000 << QString()
        << "the server answered 302 Found" << QString();
    QTest::newRow("wrong password") << "locked.zip" << false << "wrong" << 60000 << QString()
                                    << "the access code does not open this archive" << QString();
    QTest::newRow("damaged archive") << "garbage.zip" << false << QString() << 60000 << QString()
                                     << "the archive is damaged" << QString();
    // The download itself succeeds and the damage shows only afterwards, so no part is kept:
    // fetching the rest could not help.
    QTest::newRow("archive cut short") << "half.zip" << false << QString() << 60000 << QString()
                                       << "the archive is damaged" << QString();
    QTest::newRow("not a zip") << "page.zip" << false << QString() << 60000 << QString()
                               << "the archive is damaged" << QString();
    QTest::newRow("entry outside its folder")
        << "escape.zip" << false << QString() << 60000 << QString()
        << "the archive holds a path outside its folder" << QString();
    QTest::newRow("no unzip program")
        << "client.zip" << false << QString() << 60000 << "no-such-unzip-program"
        << "the unzip program is missing" << QString();
}

void DownloadManagerTest::failedDownloadKeepsOlderVersion()
{
    QFETCH(QString, path);
    QFETCH(bool, https);
    QFETCH(QString, password);
    QFETCH(int, timeoutMs);
    QFETCH(QString, unzipProgram);
    QFETCH(QString, reason);
    QFETCH(QString, keptPart);

    LauncherServer server(serverRoot.path(), https);
    QVERIFY(server.isRunning());
    TestWorkDir dir;
    QVERIFY(dir.write("S/Official/0.9/game.exe", "older"));
    if (!unzipProgram.isEmpty())
        qputenv("KESTRUNE_UNZIP", unzipProgram.toUtf8());
    const Outcome outcome =
        download(https ? server.httpsUrl(path) : server.url(path), password, timeoutMs);
    // Unset before the first check, since a failing check returns at once and would leave the
    // variable set for the rows that follow.
    qunsetenv("KESTRUNE_UNZIP");

    QCOMPARE(outcome.finishedReports, 1);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.result.reason, reason);
    QStringList expected{"S", "S/Official", "S/Official/.downloads", "S/Official/0.9",
                         "S/Official/0.9/game.exe"};
    // A kept part comes with its .json record; one without the other fails the comparison.
    if (!keptPart.isEmpty())
        expected << "S/Official/.downloads/" + keptPart
                 << "S/Official/.downloads/" + keptPart + ".json";
    // The kept names were added at the end but belong before S/Official/0.9, as "." sorts before
    // "0".
    expected.sort();
    QCOMPARE(treeOf(dir.path()), expected);
    QCOMPARE(dir.read("S/Official/0.9/game.exe"), QByteArray("older"));
    // An entry that escaped within the working directory would show in the tree above; this looks
    // one level higher.
    QVERIFY(!QFileInfo::exists("../escape.txt"));
}

void DownloadManagerTest::unopenableFileEndsTheDownload()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    // 304 characters, beyond the 255 bytes that common file systems allow for a name, so opening
    // the file fails.
    const QString tooLong = QString(300, 'c') + ".zip";
    const Outcome outcome = download(server.url(tooLong));
    QCOMPARE(outcome.finishedReports, 1);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.result.kind, TransferResult::Kind::WriteFailed);
    QVERIFY(outcome.progress.isEmpty());
    QVERIFY(!server.log().contains(tooLong)); // nothing was fetched
    QCOMPARE(treeOf(dir.path()), (QStringList{"S", "S/Official", "S/Official/.downloads"}));
}

#ifdef Q_OS_LINUX
void DownloadManagerTest::writeFailureEndsTheDownload()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    // A file size limit fails writes the way a full disk does.
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // manager can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 256 KiB is far below the 3 MiB archive, so the failure comes partway. Only the soft limit is
    // lowered, so it can be raised again without privileges.
    limited.rlim_cur = 256 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome outcome = download(server.url("client.zip"));
    // Limit and handler hold for the whole process, so they are put back before any check can
    // return early.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(outcome.finishedReports, 1);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.result.kind, TransferResult::Kind::WriteFailed);
    QVERIFY2(outcome.result.reason.endsWith("File too large"), qPrintable(outcome.result.reason));
    // Nothing was unpacked; what arrived is kept, as after any write failure.
    QCOMPARE(treeOf(dir.filePath("S/Official")),
             (QStringList{".downloads", ".downloads/client.zip.part",
                          ".downloads/client.zip.part.json"}));
}
#endif

void DownloadManagerTest::queueFetchesOneAfterAnother()
{
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    // The password belongs to the manager and so serves both archives in the queue.
    DownloadManager manager(nullptr, "1.0", "S/Official", "s3cret");
    QSignalSpy ended(&manager, &DownloadManager::updateFinished);
    QSignalSpy drained(&manager, &DownloadManager::finished);
    manager.append(server.url("locked.zip"));
    // Both URLs end in locked.zip and so share one save path, and both install version 1.0;
    // fetched side by side they would collide.
    manager.append(server.url("_fault/nolength/locked.zip"));
    QVERIFY(manager.isBusy());
    QVERIFY(drained.wait(60000));
    // updateFinished comes once for each URL, finished once when the queue is empty.
    QCOMPARE(ended.size(), 2);
    QCOMPARE(drained.size(), 1);
    QVERIFY(!manager.isBusy());
    QVERIFY(manager.lastSucceeded());

    // In order. (Qt may send a request again when a kept-alive connection
    // breaks before any answer, so a path can appear twice.)
    const QString log = server.log();
    // The space after the path ends the match there, and "GET /" directly before it keeps the
    // second URL from matching too.
    const int first = log.indexOf("GET /locked.zip ");
    const int second = log.indexOf("GET /_fault/nolength/locked.zip ");
    QVERIFY(first >= 0);
    // indexOf gives -1 for a missing request, so this also proves that the second one was sent.
    QVERIFY(second > first);
    QCOMPARE(dir.read("S/Official/1.0/game.exe"), QByteArray("MZ client"));
    QCOMPARE(workingDirectoryEntries(), QStringList{"S"});
}

// Provides a QCoreApplication without a GUI; the waits on signals need its event loop.
QTEST_GUILESS_MAIN(DownloadManagerTest)
#include "tst_downloadmanager.moc"
