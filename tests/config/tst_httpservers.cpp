// The fixture server must answer Range, If-Range and conditional requests as
// nginx does, since the launcher's behaviour against it stands for its
// behaviour against a publisher's real server.
#include "launcherserver.h"
#include "networkaccess.h"
#include "nginxserver.h"
#include "transferresult.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds what get() copies out of a reply, so it stays valid after the reply is deleted. A status
// of 0 means that no HTTP answer came.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray etag;
    QByteArray lastModified;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends one GET with the given raw headers and runs the event loop until the reply has finished,
// for 10 seconds at most.
Answer get(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(url);
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);
    // Qt would otherwise answer a 304 from its own cache, or add validators.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = NetworkAccess::manager()->get(request);
    // A signal sent before the spy was attached would be missed, so isFinished() is asked before
    // waiting.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentRange = reply->rawHeader("Content-Range");
    answer.etag = reply->rawHeader("ETag");
    answer.lastModified = reply->rawHeader("Last-Modified");
    answer.error = reply->error();
    reply->deleteLater();
    return answer;
}

} // namespace

// Puts the same request to the fixture and to nginx, both serving m_root, so a difference in the
// answers comes from the servers and not from the file.
class HttpServersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAnswers_data();
    void sameAnswers();
    void fixtureRestartsOnItsPort();

private:
    QTemporaryDir m_root;
    QByteArray m_body;
};

void HttpServersTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // 1000 lines of six bytes make 6000 bytes. The numbers make offsets visible: byte 100 is the 6
    // in "00016", so a range that is off by one gives a different body.
    for (int i = 0; i < 1000; ++i)
        m_body += QByteArray::number(i).rightJustified(5, '0') + '\n';
    QFile file(m_root.filePath("archive.zip"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(m_body), qint64(m_body.size()));
}

void HttpServersTest::sameAnswers_data()
{
    QTest::addColumn<QString>("request");
    // The words in this column are not sent; sameAnswers() turns each into headers. An empty one
    // adds none.
    QTest::newRow("whole") << "";
    QTest::newRow("rest from 100") << "range";
    QTest::newRow("a middle slice") << "slice";
    // The suffix form counts from the end: bytes 5978 to 5999 of the 6000.
    QTest::newRow("the last 22 bytes") << "suffix";
    // The range starts at 999999, far past the 6000 bytes, which HTTP answers with 416.
    QTest::newRow("from past the end") << "past";
    QTest::newRow("range, current ETag") << "if-range etag";
    // When If-Range does not match, HTTP has the server ignore the range and send the whole file.
    QTest::newRow("range, other ETag") << "if-range stale";
    QTest::newRow("range, current date") << "if-range date";
    QTest::newRow("if-none-match current") << "inm";
    QTest::newRow("if-none-match other") << "inm stale";
    QTest::newRow("if-modified-since current") << "ims";
    QTest::newRow("if-modified-since old") << "ims old";
}

void HttpServersTest::sameAnswers()
{
    QFETCH(QString, request);
    LauncherServer fixture(m_root.path());
    QVERIFY(fixture.isRunning());
    NginxServer nginx(m_root.path());
    // A failure and not a skip, so that a machine without nginx cannot pass with nothing compared.
    if (!nginx.isRunning())
        QFAIL("nginx did not start (scripts/deps installs nginx-light)");

    // Index 0 is the fixture and 1 is nginx, whose answer stands as the expected value in the
    // comparisons.
    Answer answers[2];
    const QUrl urls[2] = {fixture.url("archive.zip"), nginx.url("archive.zip")};
    for (int i = 0; i < 2; ++i) {
        // Each server's own validators, as the launcher would have kept them.
        const Answer first = get(urls[i], {});
        QCOMPARE(first.status, 200);
        // The conditional rows send these values back, and an empty header would test nothing.
        QVERIFY(!first.etag.isEmpty());
        QVERIFY(!first.lastModified.isEmpty());
        // At most one branch applies. Among the If-Range rows the ending selects the ETag or the
        // date, and "stale" falls through to a made-up tag. A word that no branch knows would send
        // no header and merely repeat the "whole" row.
        QList<QPair<QByteArray, QByteArray>> headers;
        if (request == "range")
            headers << qMakePair(QByteArray("Range"), QByteArray("bytes=100-"));
        else if (request == "slice")
            headers << qMakePair(QByteArray("Range"), QByteArray("bytes=10-29"));
        else if (request == "suffix")
            headers << qMakePair(QByteArray("Range"), QByteArray("bytes=-22"));
        else if (request == "past")
            headers << qMakePair(QByteArray("Range"), QByteArray("bytes=999999-"));
        else if (request.startsWith("if-range"))
            headers << qMakePair(QByteArray("Range"), QByteArray("bytes=100-"))
                    << qMakePair(QByteArray("If-Range"), request.endsWith("etag") ? first.etag
                                                         : request.endsWith("date")
                                                             ? first.lastModified
                                                             : QByteArray("\"0-0\""));
        else if (request == "inm")
            headers << qMakePair(QByteArray("If-None-Match"), first.etag);
        else if (request == "inm stale")
            headers << qMakePair(QByteArray("If-None-Match"), QByteArray("\"0-0\""));
        else if (request == "ims")
            headers << qMakePair(QByteArray("If-Modified-Since"), first.lastModified);
        else if (request == "ims old")
            headers << qMakePair(QByteArray("If-Modified-Since"),
                                 QByteArray("Thu, 01 Jan 1998 00:00:00 GMT"));
        answers[i] = get(urls[i], headers);
    }
    QCOMPARE(answers[0].status, answers[1].status);
    QCOMPARE(answers[0].contentRange, answers[1].contentRange);
    if (answers[1].status != 416) // nginx sends a page of its own with it
        QCOMPARE(answers[0].body, answers[1].body);
    // Shows that the second answer did come from nginx.
    QVERIFY(nginx.log().contains("\"GET /archive.zip HTTP/1.1\""));
}

void HttpServersTest::fixtureRestartsOnItsPort()
{
    LauncherServer server(m_root.path());
    QVERIFY(server.isRunning());
    // Kept over the restart, so the later requests go to the very same address.
    const QUrl url = server.url("archive.zip");
    QCOMPARE(get(url, {}).body, m_body);

    server.stop();
    QVERIFY(!server.isRunning());
    const Answer down = get(url, {});
    // Runs the failed reply through the launcher's own mapping: a stopped fixture must look like a
    // server that cannot be reached.
    QCOMPARE(TransferResult::fromReply(down.error, down.status, QString(), 30000).kind,
             TransferResult::Kind::Refused);

    QVERIFY(server.start());
    // The same port again, so an address handed out before the stop still works.
    QCOMPARE(server.url("archive.zip"), url);
    // Of the three requests the log shows two, as the one sent while the server was down did not
    // reach it.
    QCOMPARE(get(url, {}).body, m_body);
    // The log of the first run is kept.
    QCOMPARE(server.log().count("GET /archive.zip "), 2);
}

QTEST_MAIN(HttpServersTest)
#include "tst_httpservers.moc"
