/*
 * Runs a Transfer for one byte range against a local server and checks its outcome and the bytes
 * it delivers. initTestCase writes one archive.zip to disk and keeps the same bytes in memory; the
 * data functions list ranges with the expected Kind, and runSpan carries out a row for either
 * server. A server is started for each row and serves the shared folder, so a row must not change
 * the archive.
 */
#include "launcherserver.h"
#include "memorysink.h"
#include "nginxserver.h"
#include "transfer.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using Kind = TransferResult::Kind;
Q_DECLARE_METATYPE(TransferResult::Kind)

// Single-range requests into memory: the end of an archive or a run of its
// entries, as a delta update asks for them. A server that sends the whole
// file instead is refused, so that the caller can fall back.
class TransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void span_data();
    void span();
    void spanFromNginx_data();
    void spanFromNginx();

private:
    // Not a slot, or QtTest would run it as a test. It fetches the row of whichever test calls it,
    // and a failed check returns only from here: the caller goes on after it.
    void runSpan(const QUrl& url);

    QTemporaryDir root;
    QByteArray file;
};

void TransferTest::initTestCase()
{
    QVERIFY(root.isValid());
    file.resize(2 * 1024 * 1024);
    // A fixed seed gives the same bytes in each run, and bytes without a pattern show up a span
    // taken from the wrong offset. Filling by 4-byte words leaves no tail, as 2 MiB divides by 4.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(file.data()), file.size() / 4);
    QFile out(root.filePath("archive.zip"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), qint64(file.size()));
}

namespace {

void addColumns()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QByteArray>("validator"); // "stale" for one that no longer holds
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<Kind>("kind");
}

void addCommonRows()
{
    // Index of the last byte, 2097151; it must follow the size set in initTestCase.
    const qint64 end = 2 * 1024 * 1024 - 1;
    QTest::newRow("a span inside") << "archive.zip" << qint64(1000) << qint64(1999) << QByteArray()
                                   << qint64(1 << 20) << Kind::Ok;
    // Both ends are inclusive: 2031594 to 2097151 is 65558 bytes.
    QTest::newRow("the last bytes, as for an end record")
        << "archive.zip" << end - 65557 << end << QByteArray() << qint64(1 << 20) << Kind::Ok;
    QTest::newRow("from the first byte")
        << "archive.zip" << qint64(0) << qint64(21) << QByteArray() << qint64(1 << 20) << Kind::Ok;
    QTest::newRow("the file changed: no span of another file")
        << "archive.zip" << qint64(1000) << qint64(1999) << QByteArray("stale") << qint64(1 << 20)
        << Kind::RangeIgnored;
    QTest::newRow("past the end: the server's 416")
        << "archive.zip" << end + 100 << end + 200 << QByteArray() << qint64(1 << 20)
        << Kind::HttpStatus;
    QTest::newRow("more than memory may take") << "archive.zip" << qint64(0) << qint64(999999)
                                               << QByteArray() << qint64(1000) << Kind::TooLarge;
}

} // namespace

void TransferTest::runSpan(const QUrl& url)
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QByteArray, validator);
    QFETCH(qint64, maxBytes);
    QFETCH(Kind, kind);

    MemorySink sink(maxBytes);
    Transfer transfer;
    Transfer::Request request;
    request.url = url;
    request.first = first;
    request.last = last;
    request.span = true;
    request.validator = validator == "stale" ? QByteArray("\"0-stale\"") : validator;
    request.retryDelaysMs = {0, 0, 0};
    QSignalSpy finished(&transfer, &Transfer::finished);
    transfer.start(request, &sink);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(transfer.result().kind, kind);
    if (kind == Kind::Ok) {
        QCOMPARE(sink.bytes(), file.mid(int(first), int(last - first + 1)));
        // The length of the span, not of the 2 MiB file: 1999 - 1000 + 1 = 1000.
        QCOMPARE(transfer.total(), last - first + 1);
        // The validator of the file the span came from, to ask for more of it.
        QVERIFY(!transfer.validator().isEmpty());
    } else {
        QVERIFY(!transfer.result().reason.isEmpty());
        // A refused transfer may leave bytes in the sink, but not more than its limit.
        QVERIFY(sink.size() <= maxBytes);
    }
}

void TransferTest::span_data()
{
    addColumns();
    addCommonRows();
    QTest::newRow("a server that ignores Range")
        << "_fault/plain/archive.zip" << qint64(1000) << qint64(1999) << QByteArray()
        << qint64(1 << 20) << Kind::RangeIgnored;
    // Cut after 300 bytes twice: the third attempt asks for what is missing.
    QTest::newRow("cut twice, then the rest of the span")
        << "_fault/cuts/2/300/archive.zip?span" << qint64(1000) << qint64(1999) << QByteArray()
        << qint64(1 << 20) << Kind::Ok;
}

void TransferTest::span()
{
    QFETCH(QString, path);
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    runSpan(server.url(path));
    if (path.startsWith("_fault/cuts/")) {
        // A cut attempt still adds its 300 bytes, so the next one starts at 1000 + 300 = 1300 and
        // the third at 1600. The if-range on both resumed requests keeps a changed file from being
        // joined to the bytes already held.
        const QString log = server.log();
        QVERIFY2(log.contains("range=\"bytes=1000-1999\""), qPrintable(log));
        QVERIFY2(log.contains("range=\"bytes=1300-1999\" if-range="), qPrintable(log));
        QVERIFY2(log.contains("range=\"bytes=1600-1999\" if-range="), qPrintable(log));
    }
}

void TransferTest::spanFromNginx_data()
{
    addColumns();
    // The _fault rows are left to span(), which runs against LauncherServer.
    addCommonRows();
}

void TransferTest::spanFromNginx()
{
    QFETCH(QString, path);
    NginxServer server(root.path());
    QVERIFY(server.isRunning());
    runSpan(server.url(path));
}

QTEST_GUILESS_MAIN(TransferTest)
#include "tst_transfer.moc"
