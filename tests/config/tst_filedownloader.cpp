/*
 * Fetches files with FileDownloader, mostly from a local fixture server that can misbehave on
 * request, and checks what an owner sees: one downloaded() signal, a result with kind and reason,
 * and the bytes. A downloader begins or queues its fetch in the constructor and reports later from
 * the event loop, so the tests attach a QSignalSpy right after construction and then wait.
 * Downloaders on one thread share the HostSlots counts, so the slot tests rely on no earlier fetch
 * still running.
 */
#include "cachevalidators.h"
#include "filedownloader.h"
#include "hostslots.h"
#include "launcherserver.h"
#include "nginxserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Lets the data tables carry the expected kind in a column.
Q_DECLARE_METATYPE(TransferResult::Kind)

namespace {

// Bytes that differ from position to position, so a shifted or partial body
// cannot pass for the whole one. Spans several of the server's 64 KiB pieces.
QByteArray patterned(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide 64 KiB. With seed 7 the first
    // piece starts with 7, while the second starts at 65536 with (65536 * 31 + 7) % 251 = 29, so
    // swapped or repeated pieces show up.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // write() gives -1 on failure, which never equals a size, so a failed or short write comes
    // back as false. The file is closed when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Rewrites a file with a modification time of its own, so that its ETag and
// Last-Modified change even within the file system's time resolution.
bool changeFile(const QString& path, const QByteArray& content, int secondsLater)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsLater),
                            QFileDevice::FileModificationTime);
}

// The bound is 102400 bytes, the number written out in the reasons of bounded_data(). bounded()
// takes only maxBytes from here, as each row brings its own timeout.
const FetchLimits Small{100 * 1024, 30000};

} // namespace

class FileDownloaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeBody_data();
    void wholeBody();
    void nothingReceived_data();
    void nothingReceived();
    void bounded_data();
    void bounded();
    void refusedAddress_data();
    void refusedAddress();
    void conditional_data();
    void conditional();
    void sideBySide();
    void fetchesPerHostAreLimited();
    void goneBeforeItsTurn();

private:
    // One downloaded() within the wait, and no second one after it.
    static void expectOneSignal(QSignalSpy& spy);

    // The folder the server serves. It is declared before m_server and so is destroyed after it.
    QTemporaryDir m_root;
    // 204800 bytes: twice the bound in Small, and enough for more than three pieces of 64 KiB.
    QByteArray m_big = patterned(200 * 1024, 7);
    // Differs from m_big in size and seed, so a body delivered to the wrong downloader is noticed.
    QByteArray m_other = patterned(150 * 1024, 101);
    std::unique_ptr<LauncherServer> m_server;
};

void FileDownloaderTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(writeFile(m_root.filePath("big.bin"), m_big));
    QVERIFY(writeFile(m_root.filePath("other.bin"), m_other));
    QVERIFY(writeFile(m_root.filePath("note.txt"), "a short note\n"));
    QVERIFY(writeFile(m_root.filePath("empty.txt"), QByteArray()));
    // 51200 bytes, below the bound in Small, so the row that stalls in this file can end by its
    // timeout and not by its size.
    QVERIFY(writeFile(m_root.filePath("mid.bin"), patterned(50 * 1024, 3)));
    // The second argument asks for an HTTPS port as well, which the row with the untrusted
    // certificate needs.
    m_server = std::make_unique<LauncherServer>(m_root.path(), true);
    QVERIFY(m_server->isRunning());
    QVERIFY(m_server->httpsPort() > 0);
}

void FileDownloaderTest::cleanupTestCase()
{
    m_server.reset();
}

void FileDownloaderTest::expectOneSignal(QSignalSpy& spy)
{
    QVERIFY(spy.isValid());
    // wait() reports only a new emission. The count is looked at first, or a signal that had
    // already come would cost the full 20 seconds and then fail.
    QVERIFY(spy.count() == 1 || spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    // Awaiting a second emission that must not come.
    QVERIFY(!spy.wait(250));
}

void FileDownloaderTest::wholeBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("file with length") << "big.bin" << m_big;
    QTest::newRow("small text") << "note.txt" << QByteArray("a short note\n");
    // The _fault prefix changes how the fixture sends the file, not what it sends. The body must
    // be whole without an announced length, and also when it trickles in.
    QTest::newRow("without length") << "_fault/nolength/big.bin" << m_big;
    QTest::newRow("in slow pieces") << "_fault/slow/20/big.bin" << m_big;
}

void FileDownloaderTest::wholeBody()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    FileDownloader fd(m_server->url(path));
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    // Nothing is there before the reply has finished.
    QVERIFY(fd.downloadedData().isEmpty());
    // No event loop has run since the constructor, so the fetch cannot have finished yet.
    QVERIFY(!fd.isFinished());
    expectOneSignal(spy);
    QCOMPARE(fd.result().kind, TransferResult::Kind::Ok);
    QCOMPARE(fd.result().httpStatus, 200);
    // Compared before the bytes, so that a cut body fails with two plain numbers.
    QCOMPARE(fd.downloadedData().size(), body.size());
    QCOMPARE(fd.downloadedData(), body);
}

// Only a 2xx answer with a body is content: everything else ends with a
// reason and no bytes at all, so nothing can parse, show or cache them.
void FileDownloaderTest::nothingReceived_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<TransferResult::Kind>("kind");
    QTest::addColumn<QString>("reason");
    // A port on which nothing listens; 0 would mean that none was found.
    const quint16 port = closedLoopbackPort();
    QVERIFY(port > 0);
    QTest::newRow("nothing listens")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port))
        << TransferResult::Kind::Refused << "the server could not be reached";
    QTest::newRow("404 page") << m_server->url("_fault/404") << TransferResult::Kind::HttpStatus
                              << "the server answered 404 Not Found";
    // The words after the number are the server's own reason phrase, hence "File not found" here
    // and "Not Found" in the row above.
    QTest::newRow("missing file") << m_server->url("nothing-here.png")
                                  << TransferResult::Kind::HttpStatus
                                  << "the server answered 404 File not found";
    QTest::newRow("503 page") << m_server->url("_fault/status/503")
                              << TransferResult::Kind::HttpStatus
                              << "the server answered 503 Service Unavailable";
    // 1000 bytes end inside the first 64 KiB piece, while 140000 is past two of them (131072). In
    // both rows bytes have already been sent, and the downloader must still hand out none.
    QTest::newRow("cut in the first piece")
        << m_server->url("_fault/cut/1000/big.bin") << TransferResult::Kind::Cut
        << "the connection was cut";
    QTest::newRow("cut after two pieces") << m_server->url("_fault/cut/140000/big.bin")
                                          << TransferResult::Kind::Cut << "the connection was cut";
    QTest::newRow("untrusted certificate")
        << m_server->httpsUrl("big.bin") << TransferResult::Kind::Tls
        << "no secure connection could be made to the server";
    // The redirect itself is the final answer: its 302 is reported like any other status outside
    // 2xx.
    QTest::newRow("redirect not followed")
        << m_server->url("_fault/redirect/big.bin") << TransferResult::Kind::HttpStatus
        << "the server answered 302 Found";
    // A successful status does not help here: without a single byte the fetch still counts as
    // failed.
    QTest::newRow("empty body") << m_server->url("empty.txt") << TransferResult::Kind::Empty
                                << "the server sent an empty answer";
}

void FileDownloaderTest::nothingReceived()
{
    QFETCH(QUrl, url);
    QFETCH(TransferResult::Kind, kind);
    QFETCH(QString, reason);
    FileDownloader fd(url);
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    expectOneSignal(spy);
    // The reason goes first because QCOMPARE stops at the first mismatch, and the sentence tells
    // more than the kind.
    QCOMPARE(fd.result().reason, reason);
    QCOMPARE(fd.result().kind, kind);
    QCOMPARE(fd.downloadedData(), QByteArray());
    // Without validators a failed answer cannot make a later request conditional.
    QVERIFY(fd.validators().isEmpty());
}

// A body past its bound, or a server that goes quiet, ends the fetch: the
// launcher never waits for ever nor keeps what a server pours out.
void FileDownloaderTest::bounded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<TransferResult::Kind>("kind");
    QTest::addColumn<QString>("reason");
    // The file's 204800 bytes are over the bound of 102400. The long timeout in the size rows
    // keeps silence from ending the fetch first.
    QTest::newRow("announced length past the bound")
        << "big.bin" << 30000 << TransferResult::Kind::TooLarge
        << "the server sent more than 102400 bytes";
    // With no length announced, the bound can only be noticed by counting the bytes that arrive.
    // The endless row below would not end at all without that count.
    QTest::newRow("no length, past the bound")
        << "_fault/nolength/big.bin" << 30000 << TransferResult::Kind::TooLarge
        << "the server sent more than 102400 bytes";
    QTest::newRow("a body that never ends")
        << "_fault/endless/note.txt" << 30000 << TransferResult::Kind::TooLarge
        << "the server sent more than 102400 bytes";
    // The reason speaks in whole seconds, and the 300 ms timeout appears there as 1 s.
    QTest::newRow("stalled after the headers")
        << "_fault/stall/0/note.txt" << 300 << TransferResult::Kind::TimedOut << "no data for 1 s";
    // 1000 of the 51200 bytes arrive before the silence, and they are dropped with the rest.
    QTest::newRow("stalled mid-body") << "_fault/stall/1000/mid.bin" << 300
                                      << TransferResult::Kind::TimedOut << "no data for 1 s";
}

void FileDownloaderTest::bounded()
{
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(TransferResult::Kind, kind);
    QFETCH(QString, reason);
    // Empty validators keep the request unconditional, so only the limits decide how it ends.
    FileDownloader fd(m_server->url(path), {Small.maxBytes, timeoutMs}, CacheValidators());
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    expectOneSignal(spy);
    QCOMPARE(fd.result().reason, reason);
    QCOMPARE(fd.result().kind, kind);
    QCOMPARE(fd.downloadedData(), QByteArray());
}

void FileDownloaderTest::refusedAddress_data()
{
    QTest::addColumn<QUrl>("url");
    // Qt's network manager would itself open file and qrc addresses, so the refusal has to come
    // from FileDownloader.
    QTest::newRow("local file") << QUrl("file:///etc/hostname");
    QTest::newRow("resource") << QUrl("qrc:/images/background.png");
    QTest::newRow("share") << QUrl("file://fileserver/share/a.png");
    QTest::newRow("other scheme") << QUrl("ftp://127.0.0.1/a.png");
    // The scheme is right but there is no host, so looking at the scheme alone would not be
    // enough.
    QTest::newRow("web address without host") << QUrl("http:///a.png");
    QTest::newRow("empty") << QUrl();
}

void FileDownloaderTest::refusedAddress()
{
    QFETCH(QUrl, url);
    FileDownloader fd(url);
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    // Never from inside the constructor: the owner connects first.
    QCOMPARE(spy.count(), 0);
    // The refusal takes the same path as other results: one signal, sent once the event loop runs.
    expectOneSignal(spy);
    QCOMPARE(fd.result().kind, TransferResult::Kind::NotFetchable);
    QCOMPARE(fd.result().reason, QStringLiteral("the address is not a web address"));
    QCOMPARE(fd.downloadedData(), QByteArray());
}

// The validators of one answer make the next request conditional: a current
// copy costs no body, a changed one comes whole with new validators, and a
// server without validators answers as before. nginx and the fixture agree.
void FileDownloaderTest::conditional_data()
{
    // "nginx" picks the server, "change" rewrites the file between the two fetches, and "plain"
    // has the fixture leave out its validators. "plain" has no effect on nginx, so no row joins
    // the two.
    QTest::addColumn<bool>("nginx");
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<TransferResult::Kind>("second");
    QTest::newRow("fixture, unchanged")
        << false << false << false << TransferResult::Kind::NotModified;
    QTest::newRow("fixture, changed") << false << true << false << TransferResult::Kind::Ok;
    QTest::newRow("fixture, server without validators")
        << false << false << true << TransferResult::Kind::Ok;
    QTest::newRow("nginx, unchanged")
        << true << false << false << TransferResult::Kind::NotModified;
    QTest::newRow("nginx, changed") << true << true << false << TransferResult::Kind::Ok;
}

void FileDownloaderTest::conditional()
{
    QFETCH(bool, nginx);
    QFETCH(bool, change);
    QFETCH(bool, plain);
    QFETCH(TransferResult::Kind, second);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString file = root.filePath("logo.png");
    // Dated an hour back, so the rewrite below, dated now, gets a clearly different Last-Modified,
    // which counts in whole seconds.
    QVERIFY(changeFile(file, m_other, -3600));
    // Only one of the two is created. Both pointers live to the end of the test, so the server
    // stays up for the later fetches and its log can be read.
    std::unique_ptr<LauncherServer> fixture;
    std::unique_ptr<NginxServer> real;
    QUrl url;
    if (nginx) {
        real = std::make_unique<NginxServer>(root.path());
        QVERIFY(real->isRunning());
        url = real->url("logo.png");
    } else {
        fixture = std::make_unique<LauncherServer>(root.path());
        QVERIFY(fixture->isRunning());
        url = fixture->url(plain ? "_fault/plain/logo.png" : "logo.png");
    }

    FileDownloader first(url);
    QSignalSpy firstSpy(&first, &FileDownloader::downloaded);
    expectOneSignal(firstSpy);
    QCOMPARE(first.result().kind, TransferResult::Kind::Ok);
    const CacheValidators kept = first.validators();
    // The address is recorded even when the server sent no validators; isEmpty() does not count
    // it.
    QCOMPARE(kept.url, url.toString());
    QCOMPARE(kept.isEmpty(), plain);

    if (change)
        QVERIFY(changeFile(file, m_big, 0));
    // Handing over the kept validators is what makes this second request conditional.
    FileDownloader again(url, FileDownloader::defaultLimits(), kept);
    QSignalSpy againSpy(&again, &FileDownloader::downloaded);
    expectOneSignal(againSpy);
    QCOMPARE(again.result().kind, second);
    // After a 304 there are no bytes to take: the owner goes on with the copy it has.
    if (second == TransferResult::Kind::NotModified) {
        QCOMPARE(again.result().httpStatus, 304);
        QCOMPARE(again.downloadedData(), QByteArray());
    } else {
        QCOMPARE(again.downloadedData(), change ? m_big : m_other);
    }
    // With the old ETag kept, the next request would ask about content that is already gone.
    if (change)
        QVERIFY(again.validators().etag != kept.etag);

    // The quote before the status ends the request text in a log line. An unchanged file gives one
    // 304; in the other rows both fetches are answered 200, which makes two. The log is read
    // before the third fetch below, which would add another 200.
    const QString log = nginx ? real->log() : fixture->log();
    QCOMPARE(log.count(second == TransferResult::Kind::NotModified ? "\" 304 " : "\" 200 "),
             second == TransferResult::Kind::NotModified ? 1 : 2);

    // Validators given for another address are not sent.
    if (!plain) {
        // In the unchanged rows these validators would bring a 304 if they were sent, so an Ok
        // shows that the differing address held them back.
        CacheValidators elsewhere = kept;
        elsewhere.url = url.toString() + "?other";
        FileDownloader third(url, FileDownloader::defaultLimits(), elsewhere);
        QSignalSpy thirdSpy(&third, &FileDownloader::downloaded);
        expectOneSignal(thirdSpy);
        QCOMPARE(third.result().kind, TransferResult::Kind::Ok);
    }
}

void FileDownloaderTest::sideBySide()
{
    // Both bodies come in pieces, so the two transfers overlap.
    FileDownloader first(m_server->url("_fault/slow/30/big.bin"));
    FileDownloader second(m_server->url("_fault/slow/30/other.bin"));
    QSignalSpy firstSpy(&first, &FileDownloader::downloaded);
    QSignalSpy secondSpy(&second, &FileDownloader::downloaded);
    QTRY_VERIFY_WITH_TIMEOUT(firstSpy.count() >= 1 && secondSpy.count() >= 1, 20000);
    // Waiting on one spy runs the event loop for both, so a second signal from either downloader
    // would show in the counts below.
    QVERIFY(!firstSpy.wait(250));
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(first.downloadedData(), m_big);
    QCOMPARE(second.downloadedData(), m_other);
}

void FileDownloaderTest::fetchesPerHostAreLimited()
{
    const QString host = HostSlots::hostKey(m_server->url());
    // The trailing underscore is needed because Qt defines slots as a macro.
    HostSlots& slots_ = HostSlots::forThisThread();
    std::vector<std::unique_ptr<FileDownloader>> fetches;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // There must be more fetches than HostSlots::PerHost, or none would have to wait. The query
    // gives each fetch an address of its own.
    for (int i = 0; i < 20; ++i) {
        fetches.push_back(std::make_unique<FileDownloader>(
            m_server->url(QStringLiteral("_fault/slow/20/big.bin?limit=%1").arg(i))));
        spies.push_back(
            std::make_unique<QSignalSpy>(fetches.back().get(), &FileDownloader::downloaded));
    }
    // The counts are already exact here: each constructor takes a slot or joins the queue at once,
    // and no event loop has run to free one.
    QCOMPARE(slots_.inFlight(host), HostSlots::PerHost);
    QCOMPARE(slots_.waiting(host), 20 - HostSlots::PerHost);
    int highest = 0;
    // The condition is evaluated again and again while events are handled. The comma first notes
    // the number of running fetches, then asks whether every downloader has signalled, so the peak
    // is gathered along the way.
    QTRY_VERIFY_WITH_TIMEOUT((highest = std::max(highest, slots_.inFlight(host)),
                              std::all_of(spies.begin(), spies.end(),
                                          [](const auto& spy) { return spy->count() == 1; })),
                             30000);
    QCOMPARE(highest, HostSlots::PerHost);
    for (const auto& fetch : fetches)
        QCOMPARE(fetch->downloadedData(), m_big);
    // A slot not given back would stay taken for the tests that follow on this thread.
    QCOMPARE(slots_.inFlight(host), 0);
    QCOMPARE(slots_.waiting(host), 0);
}

void FileDownloaderTest::goneBeforeItsTurn()
{
    const QString host = HostSlots::hostKey(m_server->url());
    // These fetches fill every slot. Each stalls after 10 bytes and so keeps its slot until it is
    // destroyed below.
    std::vector<std::unique_ptr<FileDownloader>> holding;
    for (int i = 0; i < HostSlots::PerHost; ++i)
        holding.push_back(std::make_unique<FileDownloader>(
            m_server->url(QStringLiteral("_fault/stall/10/note.txt?gone=%1").arg(i))));
    // Queued ahead of "last", so it would be next in line if destroying it did not take it out of
    // the queue.
    auto waiting = std::make_unique<FileDownloader>(m_server->url("note.txt?gone=waiting"));
    FileDownloader last(m_server->url("note.txt?gone=last"));
    QSignalSpy lastSpy(&last, &FileDownloader::downloaded);
    QCOMPARE(HostSlots::forThisThread().waiting(host), 2);

    // A downloader gone while it waits is never started; one gone while its
    // fetch runs frees its slot for the next.
    waiting.reset();
    // This must come after waiting.reset(): freeing the slots first could start the very fetch
    // that is not to run.
    holding.clear();
    expectOneSignal(lastSpy);
    QCOMPARE(last.downloadedData(), QByteArray("a short note\n"));
    // The query marks each request in the server's log, so its absence proves that the request was
    // not sent.
    QVERIFY(!m_server->log().contains("gone=waiting"));
    QCOMPARE(HostSlots::forThisThread().inFlight(host), 0);
}

QTEST_MAIN(FileDownloaderTest)
#include "tst_filedownloader.moc"
