/*
 * Runs ManifestFetch against a local HTTP server and checks where the manifest comes from in the
 * end: the server, the offline copy, or a copy the server confirmed as unchanged. One served
 * directory and one LauncherServer are shared; tests that stop the server, alter the served
 * manifest or count answers over a whole log build their own. The offline copy is given by the
 * relative path offline.txt, so a TestWorkDir has to exist before the fetch starts. Outcomes are
 * read from signals caught by QSignalSpy, and BackgroundWork::waitForDone() comes before a test
 * reads the saved copy back. The judging and retry tables call plain functions and need no
 * network.
 */
#include "backgroundwork.h"
#include "cachevalidators.h"
#include "launcherserver.h"
#include "manifest.h"
#include "manifestfetch.h"
#include "nginxserver.h"
#include "testworkdir.h"

#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ManifestFetch::Source)
Q_DECLARE_METATYPE(ManifestResult::Stop)

namespace {

// Served names Aurora and Previous names Oldtown, so the catalogue alone tells whether the server
// or the offline copy supplied a manifest.
const QByteArray Served = "<launcher version=\"1\">\n"
                          "<client server=\"Aurora\" name=\"Official\" version=\"2.1.4\" "
                          "url=\"http://127.0.0.1:9/a.zip\"/>\n</launcher>\n";
const QByteArray Previous = "<launcher version=\"1\">\n"
                            "<client server=\"Oldtown\" name=\"Official\" version=\"1.0\" "
                            "url=\"http://127.0.0.1:9/o.zip\"/>\n</launcher>\n";

// Returns false if opening, writing in full or dating the file fails. The time is set while the
// file is still open, because QFile can only change it then. A file dated back with secondsAgo
// gets a clearly newer modification time when it is written again with the default 0.
bool writeFile(const QString& path, const QByteArray& content, int secondsAgo = 0)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo),
                            QFileDevice::FileModificationTime);
}

// Takes the first argument of the signal recorded at that index. The index must be below
// spy.count(), so callers wait for the signal first.
ManifestFetch::Arrival arrivalOf(const QSignalSpy& spy, int index = 0)
{
    return spy.at(index).at(0).value<ManifestFetch::Arrival>();
}

} // namespace

class ManifestFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void judge_data();
    void judge();
    void retrySchedule_data();
    void retrySchedule();
    void answers_data();
    void answers();
    void notModified_data();
    void notModified();
    void notModifiedWithoutCopy();
    void retriesUntilServerIsBack();
    void retryNowAndTheGrowingWait();
    void readingIsOffTheGuiThread();

private:
    // Declared before m_server, so it is destroyed after it and the served directory outlasts the
    // server.
    QTemporaryDir m_root;
    std::unique_ptr<LauncherServer> m_server;
};

// The served files are written before the server starts. The paths used in answers_data() refer to
// these names.
void ManifestFetchTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(writeFile(m_root.filePath("launcher.xml"), Served, 3600));
    QVERIFY(writeFile(m_root.filePath("page.xml"), "<html><body><p>Sign in</p></body></html>"));
    // The last 20 bytes are the end of the url attribute, the closing tag and two line ends, so
    // the document stops inside the attribute value, right after "a".
    QVERIFY(writeFile(m_root.filePath("cut.xml"), Served.left(Served.size() - 20)));
    QVERIFY(writeFile(m_root.filePath("empty.xml"), QByteArray()));
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
}

// A manifest counts when it is well-formed XML with a launcher root. Its entries do not matter for
// that: an empty catalogue and a client without name, version or url still count.
void ManifestFetchTest::judge_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a manifest") << Served << true << "";
    QTest::newRow("an empty catalogue") << QByteArray("<launcher version=\"1\"/>") << true << "";
    QTest::newRow("broken entry, well-formed")
        << QByteArray("<launcher><client server=\"A\"/></launcher>") << true << "";
    QTest::newRow("nothing") << QByteArray() << false << "the manifest is empty";
    QTest::newRow("cut short") << Served.left(Served.size() - 20) << false
                               << "the manifest is not well-formed XML";
    // The br element is never closed, so the closing body tag does not match and parsing fails.
    // The portal page below closes its elements properly, and is turned down only for what it
    // contains.
    QTest::newRow("error page, not XML")
        << QByteArray("<html><body><p>502 Bad Gateway<br></body></html>") << false
        << "the manifest is not well-formed XML";
    QTest::newRow("portal page, well-formed")
        << QByteArray("<html><body><p>Sign in</p></body></html>") << false
        << "the answer holds no manifest";
    QTest::newRow("plain text") << QByteArray("Service Unavailable") << false
                                << "the manifest is not well-formed XML";
}

// The verdict takes both the raw bytes and the result of reading them, so the same decode and read
// steps are run here before judging.
void ManifestFetchTest::judge()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, counts);
    QFETCH(QString, reason);
    const ManifestVerdict verdict =
        judgeManifest({bytes, readManifest(decodeManifest(bytes), QString())});
    QCOMPARE(verdict.counts, counts);
    QCOMPARE(verdict.reason, reason);
}

// Failures are counted from 1. The wait doubles from 5000 to 40000 ms; a further doubling would
// give 80000, but the fifth failure gives 60000 and later ones, such as the hundredth, stay there.
void ManifestFetchTest::retrySchedule_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("first") << 1 << 5000;
    QTest::newRow("second") << 2 << 10000;
    QTest::newRow("third") << 3 << 20000;
    QTest::newRow("fourth") << 4 << 40000;
    QTest::newRow("fifth") << 5 << 60000;
    QTest::newRow("hundredth") << 100 << 60000;
}

void ManifestFetchTest::retrySchedule()
{
    QFETCH(int, failures);
    QFETCH(int, delayMs);
    QCOMPARE(retryDelayMs(ManifestFetch::defaultRetrySchedule(), failures), delayMs);
}

// What the server does, then what arrives, and what the offline copy holds.
void ManifestFetchTest::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withCopy");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("outcome"); // "served", "copy" or "failed"
    QTest::addColumn<QString>("reason");
    QTest::newRow("manifest") << "launcher.xml" << true << 30000 << "served"
                              << "";
    QTest::newRow("manifest, first start") << "launcher.xml" << false << 30000 << "served"
                                           << "";
    QTest::newRow("503 page") << "_fault/status/503" << true << 30000 << "copy"
                              << "the server answered 503 Service Unavailable";
    QTest::newRow("503 page, first start") << "_fault/status/503" << false << 30000 << "failed"
                                           << "the server answered 503 Service Unavailable";
    QTest::newRow("404 page") << "_fault/404" << true << 30000 << "copy"
                              << "the server answered 404 Not Found";
    // A redirect is not followed: the 302 itself counts as a failed answer, and the copy stands
    // in.
    QTest::newRow("redirect") << "_fault/redirect/launcher.xml" << true << 30000 << "copy"
                              << "the server answered 302 Found";
    QTest::newRow("empty answer") << "empty.xml" << true << 30000 << "copy"
                                  << "the server sent an empty answer";
    QTest::newRow("portal page") << "page.xml" << true << 30000 << "copy"
                                 << "the answer holds no manifest";
    QTest::newRow("cut document") << "cut.xml" << true << 30000 << "copy"
                                  << "the manifest is not well-formed XML";
    QTest::newRow("cut connection") << "_fault/cut/40/launcher.xml" << true << 30000 << "copy"
                                    << "the connection was cut";
    // This row alone shortens the timeout. With 30000 ms the stall would outlast the 20 seconds
    // that answers() waits. The 300 ms appear as 1 s in the reason, not as 0 s.
    QTest::newRow("stalled") << "_fault/stall/0/launcher.xml" << true << 300 << "copy"
                             << "no data for 1 s";
    // Data keeps coming here, so the timeout for missing data cannot end the attempt; the size
    // limit has to.
    QTest::newRow("endless") << "_fault/endless/launcher.xml" << true << 30000 << "copy"
                             << "the server sent more than 4 MiB";
    // "down" is not a path on the server: answers() turns it into a URL with a closed port.
    QTest::newRow("server down") << "down" << true << 30000 << "copy"
                                 << "the server could not be reached";
    QTest::newRow("server down, first start") << "down" << false << 30000 << "failed"
                                              << "the server could not be reached";
}

// Plays one row through a single attempt, then checks the signal, the online state, the planned
// retry and the files left on disk. With the default schedule the first retry is 5 seconds away,
// so the checks see just one attempt.
void ManifestFetchTest::answers()
{
    QFETCH(QString, path);
    QFETCH(bool, withCopy);
    QFETCH(int, timeoutMs);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);

    TestWorkDir dir;
    // Without this file the fetch has nothing to fall back on, and a failed attempt ends in
    // failed() instead of arrived().
    if (withCopy)
        QVERIFY(dir.write("offline.txt", Previous));
    const QUrl url =
        path == "down"
            ? QUrl(QStringLiteral("http://127.0.0.1:%1/launcher.xml").arg(closedLoopbackPort()))
            : m_server->url(path);
    ManifestFetch fetch(url, "offline.txt");
    fetch.setNoDataTimeoutMs(timeoutMs);
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    QSignalSpy failed(&fetch, &ManifestFetch::failed);
    fetch.start();
    QVERIFY(fetch.isBusy());
    // One attempt must end in one signal: arrived() when there is a manifest to show, even an old
    // one, or failed() when there is none.
    QTRY_VERIFY_WITH_TIMEOUT(arrived.count() + failed.count() == 1, 20000);
    QVERIFY(!fetch.isBusy());
    // The signal does not promise that offline.txt is already written, so background work is let
    // finish before the file is read.
    BackgroundWork::waitForDone();

    if (outcome == "served") {
        const ManifestFetch::Arrival arrival = arrivalOf(arrived);
        QCOMPARE(arrival.source, ManifestFetch::Source::Server);
        QCOMPARE(arrival.manifest.bytes, Served);
        QVERIFY(arrival.manifest.read.catalogue.contains("Aurora"));
        QVERIFY(fetch.isOnline());
        QCOMPARE(dir.read("offline.txt"), Served);
        // What the server said of it, for the next start's request.
        const CacheValidators kept = CacheValidators::load("offline.txt");
        QCOMPARE(kept.url, url.toString());
        QVERIFY(!kept.etag.isEmpty());
        // -1 means that no retry is planned.
        QCOMPARE(fetch.nextRetryMs(), -1);
        return;
    }
    // A copy standing in still counts as offline. One failure selects the first step of the
    // default schedule, and nextRetryMs() gives that whole planned wait, not the time left, so an
    // exact comparison with 5000 holds.
    QVERIFY(!fetch.isOnline());
    QCOMPARE(fetch.failures(), 1);
    QCOMPARE(fetch.nextRetryMs(), 5000);
    if (outcome == "copy") {
        const ManifestFetch::Arrival arrival = arrivalOf(arrived);
        QCOMPARE(arrival.source, ManifestFetch::Source::OfflineCopy);
        QCOMPARE(arrival.manifest.bytes, Previous);
        QVERIFY(arrival.manifest.read.catalogue.contains("Oldtown"));
        QCOMPARE(arrival.transfer.reason, reason);
        // The rejected answer must not replace the last good copy, or the next start without a
        // server would have nothing to show.
        QCOMPARE(dir.read("offline.txt"), Previous);
    } else {
        QCOMPARE(failed.at(0).at(0).value<TransferResult>().reason, reason);
        QVERIFY(!QFile::exists(dir.filePath("offline.txt")));
    }
    // Validators are kept only for a body that was accepted. Left here by a failed attempt, they
    // would describe something other than the offline copy.
    QVERIFY(!QFile::exists(dir.filePath("offline.txt.validators")));
}

// A repeat start asks "only if changed": a current copy costs no body, at
// nginx as at the fixture.
void ManifestFetchTest::notModified_data()
{
    QTest::addColumn<bool>("nginx");
    QTest::newRow("fixture") << false;
    QTest::newRow("nginx") << true;
}

// Plays two starts in a row, then a third after the served file has changed. The server belongs to
// this test, so the status counts cover its whole log.
void ManifestFetchTest::notModified()
{
    QFETCH(bool, nginx);
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("launcher.xml"), Served, 3600));
    // Both pointers live outside the branches so that the chosen server runs until the test ends;
    // the other one stays null.
    std::unique_ptr<LauncherServer> fixture;
    std::unique_ptr<NginxServer> real;
    QUrl url;
    if (nginx) {
        real = std::make_unique<NginxServer>(root.path());
        QVERIFY(real->isRunning());
        url = real->url("launcher.xml");
    } else {
        fixture = std::make_unique<LauncherServer>(root.path());
        QVERIFY(fixture->isRunning());
        url = fixture->url("launcher.xml");
    }
    // Asks the chosen server again at each call, so later counts include the newest requests.
    const auto log = [&] { return nginx ? real->log() : fixture->log(); };

    // One work directory serves all the starts. The first finds no copy and gets the manifest with
    // a 200; the second finds the saved copy and validators, gets a 304 and still delivers the
    // full bytes.
    TestWorkDir dir;
    for (const ManifestFetch::Source expected :
         {ManifestFetch::Source::Server, ManifestFetch::Source::Unchanged}) {
        ManifestFetch fetch(url, "offline.txt");
        QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
        fetch.start();
        QVERIFY(arrived.wait(20000));
        QCOMPARE(arrivalOf(arrived).source, expected);
        QCOMPARE(arrivalOf(arrived).manifest.bytes, Served);
        QVERIFY(fetch.isOnline());
        // The copy and its validators must be on disk before the next round, which builds its
        // conditional request from them.
        BackgroundWork::waitForDone();
    }
    QCOMPARE(log().count("\" 200 "), 1);
    QCOMPARE(log().count("\" 304 "), 1);
    QCOMPARE(dir.read("offline.txt"), Served);

    // A changed manifest comes whole and replaces the copy.
    const QByteArray changed = Served + "<!-- changed -->\n";
    // The new file is longer and dated now instead of an hour back, so both its size and its time
    // differ from those of the version the validators describe.
    QVERIFY(writeFile(root.filePath("launcher.xml"), changed));
    ManifestFetch fetch(url, "offline.txt");
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    fetch.start();
    QVERIFY(arrived.wait(20000));
    QCOMPARE(arrivalOf(arrived).source, ManifestFetch::Source::Server);
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("offline.txt"), changed);
    // One 200 from the first start and one from this third start.
    QCOMPARE(log().count("\" 200 "), 2);
}

// The shared server's log also holds requests of other tests, so the query string marks the ones
// that belong here.
void ManifestFetchTest::notModifiedWithoutCopy()
{
    // Validators whose copy went missing name nothing: no conditional
    // request is made, and the manifest comes whole.
    TestWorkDir dir;
    CacheValidators stale;
    stale.url = m_server->url("launcher.xml").toString();
    stale.etag = "\"anything\"";
    QVERIFY(dir.write("offline.txt.validators", stale.serialize()));
    ManifestFetch fetch(m_server->url("launcher.xml?case=nocopy"), "offline.txt");
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    fetch.start();
    QVERIFY(arrived.wait(20000));
    QCOMPARE(arrivalOf(arrived).source, ManifestFetch::Source::Server);
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("offline.txt"), Served);

    // A copy that the server calls current but that does not read is
    // replaced by a whole manifest at once.
    QVERIFY(dir.write("offline.txt", "<launcher><client"));
    // The first fetch left its validators on disk, so this one asks conditionally and is told 304.
    // The overwritten copy cannot be read, so a second, unconditional request must follow without
    // waiting for the retry timer.
    ManifestFetch again(m_server->url("launcher.xml?case=nocopy"), "offline.txt");
    QSignalSpy againArrived(&again, &ManifestFetch::arrived);
    again.start();
    QVERIFY(againArrived.wait(20000));
    QCOMPARE(arrivalOf(againArrived).source, ManifestFetch::Source::Server);
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("offline.txt"), Served);
    const QString log = m_server->log();
    // The first fetch brings one 200; the second brings the 304 and then another 200.
    QCOMPARE(log.count("GET /launcher.xml?case=nocopy HTTP/1.1\" 304"), 1);
    QCOMPARE(log.count("GET /launcher.xml?case=nocopy HTTP/1.1\" 200"), 2);
}

// Follows one ManifestFetch from a stopped server, through several automatic retries, to the
// restarted server.
void ManifestFetchTest::retriesUntilServerIsBack()
{
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("launcher.xml"), Served));
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    // The URL is taken from the stopped server below and used again after start(), so the
    // restarted server has to answer at the same address.
    server.stop();

    TestWorkDir dir;
    QVERIFY(dir.write("offline.txt", Previous));
    ManifestFetch fetch(server.url("launcher.xml"), "offline.txt");
    // Short steps keep the test quick. The last one, 200, repeats once the list is used up.
    fetch.setRetrySchedule({100, 200});
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    QSignalSpy failed(&fetch, &ManifestFetch::failed);
    fetch.start();
    // The copy stands in once; later failures leave it in force.
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 2, 20000);
    // The first failure came out as arrived() with the copy, and at least two more as failed().
    // From the second failure on, the planned wait is 200.
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(arrivalOf(arrived).source, ManifestFetch::Source::OfflineCopy);
    QCOMPARE(fetch.nextRetryMs(), 200);

    QVERIFY(server.start());
    QVERIFY(arrived.wait(20000));
    // Index 0 is the offline copy from the first failure, so the server's manifest is the second
    // arrival.
    QCOMPARE(arrivalOf(arrived, 1).source, ManifestFetch::Source::Server);
    QVERIFY(fetch.isOnline());
    QCOMPARE(fetch.failures(), 0);
    QCOMPARE(fetch.nextRetryMs(), -1);
    // Online: no more attempts.
    QVERIFY(!arrived.wait(500));
    // The 500 ms above are longer than the longest step of 200 ms, so a leftover retry would have
    // shown up as a second request. The earlier attempts never reached the stopped server and are
    // not in its log.
    QCOMPARE(server.log().count("GET /launcher.xml"), 1);
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("offline.txt"), Served);
}

// There is no offline copy here, so each failed attempt ends in failed() and can be waited for one
// by one.
void ManifestFetchTest::retryNowAndTheGrowingWait()
{
    TestWorkDir dir;
    ManifestFetch fetch(
        QUrl(QStringLiteral("http://127.0.0.1:%1/launcher.xml").arg(closedLoopbackPort())),
        "offline.txt");
    QSignalSpy failed(&fetch, &ManifestFetch::failed);
    fetch.start();
    // An attempt is under way: asking again starts no second one.
    fetch.retryNow();
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.count(), 1);
    // The first failure planned 5000 ms. retryNow() skips the wait but still counts: failures 2 to
    // 6 plan 10000, 20000, 40000, 60000 and again 60000.
    for (const int wait : {10000, 20000, 40000, 60000, 60000}) {
        fetch.retryNow();
        QVERIFY(fetch.isBusy());
        QVERIFY(failed.wait(20000));
        QCOMPARE(fetch.nextRetryMs(), wait);
    }
    QCOMPARE(fetch.failures(), 6);
}

// Blocks the whole worker pool to show that a received manifest is read there and not on the GUI
// thread.
void ManifestFetchTest::readingIsOffTheGuiThread()
{
    TestWorkDir dir;
    QThreadPool* pool = BackgroundWork::pool();
    // Starts with no permits, so each task stops at acquire() until release() below. The tasks
    // hold it by reference, so it must outlive them.
    QSemaphore gate;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QtConcurrent::run(pool, [&gate] { gate.acquire(); });
    // The tasks must really occupy all workers first; otherwise the reading could still find a
    // free one and arrive early.
    QTRY_COMPARE(pool->activeThreadCount(), workers);

    ManifestFetch fetch(m_server->url("launcher.xml?case=offthread"), "offline.txt");
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    fetch.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->log().contains("GET /launcher.xml?case=offthread"), 20000);
    // The answer is in, and its reading waits for a worker while the GUI
    // thread's events go on.
    QVERIFY(!arrived.wait(300));
    QVERIFY(fetch.isBusy());
    // One permit for each blocked task frees the whole pool, and the queued reading can run.
    gate.release(workers);
    QVERIFY(arrived.wait(20000));
    QVERIFY(arrivalOf(arrived).manifest.read.catalogue.contains("Aurora"));
    BackgroundWork::waitForDone();
}

QTEST_MAIN(ManifestFetchTest)
#include "tst_manifestfetch.moc"
