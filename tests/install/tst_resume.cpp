/*
 * Runs whole client downloads against a local server and checks how they end, what stays on disk
 * and which requests the server logged. initTestCase builds the served archive once, addRows
 * describes the cases, and runRow plants an optional earlier part, lets a DownloadManager fetch
 * the archive and compares the outcome. The same rows run against the fixture server and nginx,
 * and the fixture gets further ones with faults. A last test stops a download midway and lets a
 * second manager finish it.
 */
#include "archives.h"
#include "downloadmanager.h"
#include "launcherserver.h"
#include "networkaccess.h"
#include "nginxserver.h"
#include "partrecord.h"
#include "sha256.h"
#include "testworkdir.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Downloads that survive real networks: what a server does, against how the
// download ends (installed or failed, and why), what is kept on disk, and
// which requests were sent. Against the fixture server, and for the HTTP
// semantics that resuming relies on, against nginx too.
class ResumeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverBehaviour_data();
    void serverBehaviour();
    void againstNginx_data();
    void againstNginx();
    void stoppedDownloadResumesInANewManager();

private:
    void addRows(bool nginx);
    void runRow(bool nginx);

    // Filled once by initTestCase and served to every test after that, so no test may change what
    // is in it.
    QTemporaryDir serverRoot;
    QByteArray archive; // client.zip as served
    QString digest;     // its SHA-256
};

namespace {

// Stands for "the archive's length" in the rows; "S-1000" and "S+10" are near it.
const QString fileSize = "S";
// Lies well inside the archive, which holds 3 MiB of random bytes that do not compress, so a part
// of this length is always incomplete.
const qint64 cut = 1000000;

// The two things runRow needs from a server, so that its checks are the same for both kinds. The
// functions refer to locals of runRow and must not outlive them.
struct Served
{
    std::function<QUrl(const QString&)> url;
    std::function<QString()> log;
};

// Each request of `path` as "-" (no Range) or its Range value, with
// " if-range" when it was conditional. nginx logs a missing header as "-".
QStringList requestsFor(const QString& log, const QString& path)
{
    // The space in front keeps this pattern from matching the tail of the If-Range field.
    static const QRegularExpression range("\\srange=\"([^\"]*)\"");
    // An ETag has quotes of its own, so the value cannot simply end at the next quote. It ends at
    // the first one followed by a space or the end of the line.
    static const QRegularExpression ifRange("\\sif[-_]range=\"(.+?)\"(\\s|$)");
    QStringList requests;
    // The method and the protocol version enclose the address, so a longer address with the same
    // beginning does not match, and neither does the HEAD request that headerOf sends.
    const QString needle = "\"GET /" + path + " HTTP/1.1\"";
    for (const QString& line : log.split('\n')) {
        if (!line.contains(needle))
            continue;
        const QRegularExpressionMatch asked = range.match(line);
        QString request =
            asked.hasMatch() && !asked.captured(1).isEmpty() ? asked.captured(1) : "-";
        const QRegularExpressionMatch conditional = ifRange.match(line);
        if (conditional.hasMatch() && conditional.captured(1) != "-")
            request += " if-range";
        requests << request;
    }
    return requests;
}

// Asks with HEAD and waits at most ten seconds. A reply that failed or came too late gives an
// empty value, so the caller has to check for that.
QByteArray headerOf(const QUrl& url, const QByteArray& name)
{
    QNetworkRequest request(url);
    QNetworkReply* reply = NetworkAccess::manager()->head(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // If the reply has already finished, its signal will not come again, and waiting for it would
    // use up the whole ten seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray value = reply->rawHeader(name);
    reply->deleteLater();
    return value;
}

// Turns a row's length into bytes. An empty text gives -1 for "not known", and behind the S the
// sign is read as part of the number: with a size of 3000000, "S-1000" gives 2999000.
qint64 lengthOf(const QString& text, qint64 size)
{
    if (text.isEmpty())
        return -1;
    if (text == fileSize)
        return size;
    if (text.startsWith(fileSize))
        return size + text.mid(1).toLongLong();
    return text.toLongLong();
}

// Puts real numbers into an expected request such as "bytes=S+10-". Just these two forms are
// replaced, so a row that uses another offset needs a line here.
QString withSize(QString text, qint64 size)
{
    text.replace("S+10", QString::number(size + 10));
    text.replace("S-1000", QString::number(size - 1000));
    return text;
}

} // namespace

// Runs once before the tests. The fixed seeds give the same contents in each run.
void ResumeTest::initTestCase()
{
    QVERIFY(serverRoot.isValid());
    QByteArray pack(3 * 1024 * 1024, '\0');
    // The buffer is filled as 32-bit words, so its length has to be a multiple of four, as 3 MiB
    // is.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(pack.data()), pack.size() / 4);
    QVERIFY(makeZip(serverRoot.filePath("client.zip"),
                    {fileEntry("game.exe", "MZ new"), fileEntry("data/pack.bin", pack)}, true));
    // The same length, other bytes: the archive as it was before a release.
    QRandomGenerator(12).fillRange(reinterpret_cast<quint32*>(pack.data()), pack.size() / 4);
    QVERIFY(makeZip(serverRoot.filePath("client.zip.before"),
                    {fileEntry("game.exe", "MZ old"), fileEntry("data/pack.bin", pack)}, true));
    QFile file(serverRoot.filePath("client.zip"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    archive = file.readAll();
    // Both archives must have the same length, so that the length cannot give a changed file away
    // and the validator or the digest has to.
    QCOMPARE(QFileInfo(serverRoot.filePath("client.zip.before")).size(), qint64(archive.size()));
    digest = Sha256::hexOf(archive);
}

// Declares the columns and adds the rows. Those up to the early return use plain HTTP and suit
// both servers.
void ResumeTest::addRows(bool nginx)
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("size");   // "", "S" (right), or a number or S-relative
    QTest::addColumn<QString>("sha256"); // "", "right" or "wrong"
    QTest::addColumn<QString>("kept");   // a part there before: its length ("" none)
    // Its record: "current", "stale" (an old validator), "none", "elsewhere" (another
    // address), "lagging" (the current validator, and fewer bytes than the
    // part holds, as a kill between two records leaves it) or "ahead" (more).
    QTest::addColumn<QString>("keptAs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("reason");   // a pattern
    QTest::addColumn<qint64>("keptAfter"); // the part's length after, -1 when there is none
    QTest::addColumn<QStringList>("requests");

    // Stands for "not given" in several columns: no size, no digest, no kept part and no record.
    const QString none;
    const QStringList fresh{"-"};
    // Matches an empty reason alone, so a successful download must not leave an error text behind.
    const QString ok = "^$";
    const QString resumed = QString("bytes=%1- if-range").arg(cut);
    // Has no end anchor, so a reason that goes on with details matches too.
    const QString damaged = "^the archive is damaged";
    // HTTP semantics, as both servers answer them.
    QTest::newRow("whole, no size or digest") << "client.zip" << none << none << none << none
                                              << 60000 << true << ok << qint64(-1) << fresh;
    QTest::newRow("size and digest right") << "client.zip" << fileSize << "right" << none << none
                                           << 60000 << true << ok << qint64(-1) << fresh;
    // A wrong digest shows once the whole file is there. It is not worth another attempt, hence
    // the single request.
    QTest::newRow("digest wrong: damaged, nothing kept, nothing unpacked")
        << "client.zip" << fileSize << "wrong" << none << none << 60000 << false
        << "^the archive is damaged$" << qint64(-1) << fresh;
    QTest::newRow("Content-Length disagrees with the size: fails at once")
        << "client.zip"
        << "S+10" << none << none << none << 60000 << false << damaged << qint64(-1) << fresh;
    QTest::newRow("kept from an earlier run: only the rest")
        << "client.zip" << fileSize << "right" << QString::number(cut) << "current" << 60000 << true
        << ok << qint64(-1) << QStringList{resumed};
    QTest::newRow("kept, no size or digest: the validator alone")
        << "client.zip" << none << none << QString::number(cut) << "current" << 60000 << true << ok
        << qint64(-1) << QStringList{resumed};
    // The stale validator makes the server answer the conditional range with the whole file. The
    // new start happens within the same answer, so there is no second request.
    QTest::newRow("kept, the file changed since: starts over")
        << "client.zip" << fileSize << "right" << QString::number(cut) << "stale" << 60000 << true
        << ok << qint64(-1) << QStringList{resumed};
    // The part is ten bytes longer than the file, so the range begins behind its end. The 416
    // brings no content, and a plain request follows.
    QTest::newRow("kept past the end of the file: 416, then the whole file")
        << "client.zip" << none << none << "S+10"
        << "current" << 60000 << true << ok << qint64(-1)
        << QStringList{"bytes=S+10- if-range", "-"};
    // The part has the full size and the right digest, so it can be installed without asking the
    // server for anything.
    QTest::newRow("kept whole, cut off before it was moved: nothing fetched")
        << "client.zip" << fileSize << "right" << fileSize << "current" << 60000 << true << ok
        << qint64(-1) << QStringList{};
    QTest::newRow("kept for another address: thrown away")
        << "client.zip" << fileSize << "right" << QString::number(cut) << "elsewhere" << 60000
        << true << ok << qint64(-1) << fresh;
    // The record says 700000 bytes and the part holds 1000000. The request starts at 1000000, so
    // what is on disk decides.
    QTest::newRow("killed between two records: the part's bytes count")
        << "client.zip" << fileSize << "right" << QString::number(cut) << "lagging" << 60000 << true
        << ok << qint64(-1) << QStringList{resumed};
    // The record says 1300000 bytes, more than the part has. Some of it must have been lost, so
    // the download starts from nothing.
    QTest::newRow("the part holds less than its record says: thrown away")
        << "client.zip" << fileSize << "right" << QString::number(cut) << "ahead" << 60000 << true
        << ok << qint64(-1) << fresh;
    QTest::newRow("kept without validator or digest: not trusted")
        << "client.zip" << none << none << QString::number(cut) << "none" << 60000 << true << ok
        << qint64(-1) << fresh;
    // The paths from here on belong to the fixture server, and nginx has nothing to serve for
    // them.
    if (nginx)
        return;

    // What real networks and busy servers do, from the fixture's fault routes.
    QTest::newRow("body longer than the size: cut off, fails")
        << "_fault/nolength/client.zip"
        << "S-1000" << none << none << none << 60000 << false
        << "^the archive is damaged \\(it is longer than announced\\)$" << qint64(-1) << fresh;
    QTest::newRow("body longer than its Content-Length: the rest is not taken")
        << "_fault/overlong/5000/client.zip" << fileSize << "right" << none << none << 60000 << true
        << ok << qint64(-1) << fresh;
    QTest::newRow("cut once, resumed with Range")
        << QString("_fault/cuts/1/%1/client.zip").arg(cut) << fileSize << "right" << none << none
        << 60000 << true << ok << qint64(-1) << QStringList{"-", resumed};
    QTest::newRow("cut once, no size or digest: If-Range keeps it safe")
        << QString("_fault/cuts/1/%1/client.zip").arg(cut) << none << none << none << none << 60000
        << true << ok << qint64(-1) << QStringList{"-", resumed};
    // Each attempt adds 500000 bytes before it is cut, so four of them leave 2000000, still less
    // than the archive. The next range starts where the last attempt ended.
    QTest::newRow("cut at every attempt: fails after four, the part kept")
        << "_fault/cuts/4/500000/client.zip" << fileSize << "right" << none << none << 60000
        << false << "^the connection was cut$" << qint64(2000000)
        << QStringList{"-", "bytes=500000- if-range", "bytes=1000000- if-range",
                       "bytes=1500000- if-range"};
    // Nothing was received from the failed attempts, so the repeated requests carry no range.
    QTest::newRow("busy twice (503), then served")
        << "_fault/fails/2/503/client.zip" << fileSize << "right" << none << none << 60000 << true
        << ok << qint64(-1) << QStringList{"-", "-", "-"};
    QTest::newRow("too many requests (429) once")
        << "_fault/fails/1/429/client.zip" << none << none << none << none << 60000 << true << ok
        << qint64(-1) << QStringList{"-", "-"};
    QTest::newRow("request timeout (408) once")
        << "_fault/fails/1/408/client.zip" << none << none << none << none << 60000 << true << ok
        << qint64(-1) << QStringList{"-", "-"};
    // Nine failures are more than the four attempts a download has, so it cannot reach a good
    // answer.
    QTest::newRow("500 every time: fails after four")
        << "_fault/fails/9/500/client.zip" << none << none << none << none << 60000 << false
        << "^the server answered 500" << qint64(-1) << QStringList{"-", "-", "-", "-"};
    QTest::newRow("403: fails at once")
        << "_fault/fails/9/403/client.zip" << none << none << none << none << 60000 << false
        << "^the server answered 403" << qint64(-1) << fresh;
    QTest::newRow("404: fails at once")
        << "_fault/404" << none << none << none << none << 60000 << false
        << "^the server answered 404 Not Found$" << qint64(-1) << fresh;
    // A redirect is not followed but reported like any other unexpected status.
    QTest::newRow("redirect: fails at once")
        << "_fault/redirect/client.zip" << none << none << none << none << 60000 << false
        << "^the server answered 302 Found$" << qint64(-1) << fresh;
    // The stall route sends no validator: the digest alone makes a resume safe.
    QTest::newRow("no data: fails after four, the part kept")
        << "_fault/stall/500000/client.zip" << fileSize << "right" << none << none << 300 << false
        << "^no data for 1 s$" << qint64(500000)
        << QStringList{"-", "bytes=500000-", "bytes=500000-", "bytes=500000-"};
    // The digest allows the resume, but without a validator the range is sent without If-Range.
    // The answer is the whole file and replaces the part.
    QTest::newRow("a server that ignores Range: starts over")
        << "_fault/plain/client.zip" << fileSize << "right" << QString::number(cut) << "none"
        << 60000 << true << ok << qint64(-1) << QStringList{QString("bytes=%1-").arg(cut)};
    // The second request still carries the validator of the first file. It no longer matches, so
    // the new file arrives from its first byte and nothing of the old one is kept.
    QTest::newRow("the file replaced between two attempts: the new one whole")
        << QString("_fault/replaced/%1/client.zip").arg(cut) << fileSize << "right" << none << none
        << 60000 << true << ok << qint64(-1) << QStringList{"-", resumed};
}

// Carries out one row: start a server, plant the earlier part, download, then check result, folder
// and log. Each row has its own server and work folder, so nothing carries over from the row
// before.
void ResumeTest::runRow(bool nginx)
{
    QFETCH(QString, path);
    QFETCH(QString, size);
    QFETCH(QString, sha256);
    QFETCH(QString, kept);
    QFETCH(QString, keptAs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, installed);
    QFETCH(QString, reason);
    QFETCH(qint64, keptAfter);
    QFETCH(QStringList, requests);

    // Declared ahead of the functions that refer to them, so they still exist whenever one of
    // those is called.
    std::unique_ptr<LauncherServer> fixture;
    std::unique_ptr<NginxServer> real;
    Served served;
    if (nginx) {
        real.reset(new NginxServer(serverRoot.path()));
        QVERIFY(real->isRunning());
        served = {[&](const QString& p) { return real->url(p); }, [&] { return real->log(); }};
    } else {
        fixture.reset(new LauncherServer(serverRoot.path()));
        QVERIFY(fixture->isRunning());
        served = {[&](const QString& p) { return fixture->url(p); },
                  [&] { return fixture->log(); }};
    }
    // A URL of its own, so that only this row's requests are counted.
    const QString logged =
        path + "?case=" +
        QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    // The row's name is reduced to letters, digits and dashes, so the address appears in the log
    // just as it is searched for.
    const QUrl url = served.url(logged);

    TestWorkDir dir;
    const qint64 length = archive.size();
    const qint64 announced = lengthOf(size, length);
    // Sixty-four letters a have the form of a SHA-256 digest, so the "wrong" row fails because the
    // digest differs and not because it is malformed.
    const QString expectedDigest = sha256 == "right"   ? digest
                                   : sha256 == "wrong" ? QString(64, 'a')
                                                       : QString();
    if (!kept.isEmpty()) {
        const qint64 keptBytes = lengthOf(kept, length);
        // left() stops at the archive's end. For a part that should be longer, the next line adds
        // the difference: with "S+10" that is ten x.
        QByteArray bytes = archive.left(int(keptBytes));
        bytes += QByteArray(int(keptBytes - bytes.size()), 'x');
        const bool current = keptAs == "current" || keptAs == "lagging";
        // Applies to stale, elsewhere and ahead. With nothing but x in the part, the archive would
        // be spoilt if it were joined after all, and the row would fail.
        if (!current && keptAs != "none")
            bytes.fill('x'); // useless if it were used
        const QString part = DownloadManager::partPath("S/Official", url);
        QVERIFY(dir.write(part, bytes));
        PartRecord record;
        record.url = keptAs == "elsewhere" ? served.url("other.zip").toString() : url.toString();
        record.size = announced;
        record.sha256 = expectedDigest;
        // An "ahead" record gets the real validator too, so the wrong length is the one thing that
        // speaks against it.
        if (current || keptAs == "ahead")
            record.validator = headerOf(url, "ETag");
        else if (keptAs == "stale")
            record.validator = "\"0-stale\"";
        record.kept = keptBytes;
        if (keptAs == "lagging")
            record.kept = keptBytes - 300000;
        else if (keptAs == "ahead")
            record.kept = keptBytes + 300000;
        // If the server gave no ETag, the row would silently test a different case, so it is
        // stopped here.
        QVERIFY(!current || !record.validator.isEmpty());
        QVERIFY(record.write(PartRecord::pathFor(part)));
    }
    // Marks where this download begins in the log. What is already there is left out of the
    // comparison below.
    const QStringList before = requestsFor(served.log(), logged);

    DownloadManager manager(nullptr, "1.0", "S/Official");
    manager.setTransferTimeout(timeoutMs);
    // Three pauses allow four attempts, as in a normal download, but without the waiting.
    manager.setRetryDelays({0, 0, 0});
    // Has to watch before append(), so that an early end is not missed.
    QSignalSpy ended(&manager, &DownloadManager::updateFinished);
    manager.append(url, announced, expectedDigest);
    QVERIFY(ended.wait(60000));
    // Lets pending events run, so that a second end signal would show up in the count.
    QTest::qWait(0);
    QCOMPARE(ended.size(), 1);

    QCOMPARE(manager.lastSucceeded(), installed);
    QVERIFY2(QRegularExpression(reason).match(manager.lastResult().reason).hasMatch(),
             qPrintable(manager.lastResult().reason));
    if (installed) {
        QCOMPARE(dir.read("S/Official/1.0/game.exe"), QByteArray("MZ new"));
    } else {
        // No byte of an incomplete or unproven part was unpacked.
        QVERIFY(!QFileInfo::exists("S/Official/1.0"));
        // The staging folder's name starts with a dot, so it would not be listed without the
        // Hidden flag.
        QCOMPARE(QDir("S/Official").entryList({".staging-*"}, QDir::Hidden | QDir::AllEntries),
                 QStringList());
    }
    const QString part = DownloadManager::partPath("S/Official", url);
    // The part and its record belong together: after a success or a final failure neither may be
    // left over.
    if (keptAfter < 0) {
        QVERIFY(!QFileInfo::exists(part));
        QVERIFY(!QFileInfo::exists(PartRecord::pathFor(part)));
    } else {
        QCOMPARE(QFileInfo(part).size(), keptAfter);
        // Comparing the bytes shows that the attempts were joined without a gap or an overlap,
        // which the length alone would not.
        QCOMPARE(dir.read(part), archive.left(int(keptAfter)));
        PartRecord record;
        QVERIFY(PartRecord::read(PartRecord::pathFor(part), &record));
        QCOMPARE(record.kept, keptAfter);
        QCOMPARE(record.url, url.toString());
        // Asked with the same address, size and digest, the manager has to offer this part for the
        // next download.
        QCOMPARE(DownloadManager::keptBytes("S/Official", url, announced, expectedDigest),
                 keptAfter);
    }
    // Only the client's folder holds anything, and no finished archive stays.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"S"});
    QCOMPARE(QDir("S/Official/.downloads").entryList({"*.zip"}, QDir::Files), QStringList());

    QStringList expected;
    for (const QString& request : requests)
        expected << withSize(request, length);
    // A server logs a request once it has done with it, which may be a little
    // after the launcher has.
    QTRY_VERIFY_WITH_TIMEOUT(
        requestsFor(served.log(), logged).size() - before.size() >= expected.size(), 5000);
    // The wait above is also satisfied by more requests than expected. This exact comparison is
    // what catches one too many.
    const QStringList sent = requestsFor(served.log(), logged).mid(before.size());
    QVERIFY2(sent == expected, qPrintable(sent.join(", ") + " / " + served.log().right(300)));
}

void ResumeTest::serverBehaviour_data()
{
    addRows(false);
}

void ResumeTest::serverBehaviour()
{
    runRow(false);
}

// Needs an nginx that can be started, as runRow fails the row if it is not running.
void ResumeTest::againstNginx_data()
{
    addRows(true);
}

void ResumeTest::againstNginx()
{
    runRow(true);
}

void ResumeTest::stoppedDownloadResumesInANewManager()
{
    // Stopped as the launcher is when it closes: the part and its record stay,
    // and the next download of the same archive asks for the rest only.
    LauncherServer server(serverRoot.path());
    TestWorkDir dir;
    // The same address is used for both downloads, because a part kept for another one would be
    // thrown away.
    const QUrl slow = server.url("_fault/drip/65536/20/client.zip?case=stopped");
    qint64 keptAtStop = 0;
    {
        // This manager is gone before the second one is made, so the second can learn about the
        // part from the disk alone.
        DownloadManager manager(nullptr, "1.0", "S/Official");
        QSignalSpy progress(&manager, &DownloadManager::updateProgress);
        QSignalSpy ended(&manager, &DownloadManager::updateFinished);
        manager.append(slow, archive.size(), digest);
        // Stops in the middle: enough has arrived to be worth resuming, and the check below makes
        // sure that the archive was not yet complete.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(DownloadManager::partPath("S/Official", slow)).size() >= 300000, 20000);
        manager.stop();
        // The stop takes effect before the call returns, with no need to wait for events.
        QVERIFY(!manager.isBusy());
        QTest::qWait(0);
        QCOMPARE(ended.size(), 0); // a stop tells nobody
        keptAtStop = DownloadManager::keptBytes("S/Official", slow, archive.size(), digest);
        QVERIFY(keptAtStop >= 300000);
        QVERIFY(keptAtStop < archive.size());
    }
    // Asked again after the manager is gone, to show that its end neither removes nor shortens the
    // part.
    QCOMPARE(DownloadManager::keptBytes("S/Official", slow, archive.size(), digest), keptAtStop);

    DownloadManager again(nullptr, "1.0", "S/Official");
    QSignalSpy resuming(&again, &DownloadManager::resuming);
    QSignalSpy ended(&again, &DownloadManager::updateFinished);
    // The drip route answers Range as a plain path does.
    again.append(slow, archive.size(), digest);
    QVERIFY(ended.wait(60000));
    QVERIFY(again.lastSucceeded());
    QCOMPARE(resuming.size(), 1);
    // The signal reports how many bytes are kept, which is also where the range in the second
    // request must start.
    QCOMPARE(resuming.first().at(0).toLongLong(), keptAtStop);
    QCOMPARE(dir.read("S/Official/1.0/game.exe"), QByteArray("MZ new"));
    const QStringList sent =
        requestsFor(server.log(), "_fault/drip/65536/20/client.zip?case=stopped");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last(), QString("bytes=%1- if-range").arg(keptAtStop));
    // What came over the network is just the missing rest, so the kept bytes were not fetched
    // twice.
    QCOMPARE(again.wireBytes(), archive.size() - keptAtStop);
}

// Network replies and signals need an event loop, which the core application provides without a
// window.
QTEST_GUILESS_MAIN(ResumeTest)
#include "tst_resume.moc"
