/*
 * Checks how the outcome of a transfer becomes a kind, a reason in words and a transient flag,
 * which addresses may be fetched, and how network managers are shared between threads. The two
 * tables feed plain values to static functions, so no server is contacted. The last test needs the
 * application object that QTEST_MAIN makes, because the main thread's manager has to be its child.
 */
#include "networkaccess.h"
#include "transferresult.h"

#include <QNetworkAccessManager>
#include <QThread>
#include <QtTest>

using Kind = TransferResult::Kind;
// Lets the enum be a column type for addColumn() and QFETCH; it has to stand at global scope,
// ahead of its first use there.
Q_DECLARE_METATYPE(TransferResult::Kind)

class TransferResultTest : public QObject
{
    Q_OBJECT
private slots:
    void fromReply_data();
    void fromReply();
    void fetchable_data();
    void fetchable();
    void oneManagerPerThread();
};

void TransferResultTest::fromReply_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("transient");

    using E = QNetworkReply;
    QTest::newRow("200") << E::NoError << 200 << "OK" << false << Kind::Ok << "" << false;
    QTest::newRow("206") << E::NoError << 206 << "Partial Content" << false << Kind::Ok << ""
                         << false;
    QTest::newRow("304") << E::NoError << 304 << "Not Modified" << false << Kind::NotModified << ""
                         << false;
    // A redirect that was not followed comes without a network error, so the status alone has to
    // keep it from counting as Ok.
    QTest::newRow("302 not followed") << E::NoError << 302 << "Found" << false << Kind::HttpStatus
                                      << "the server answered 302 Found" << false;
    QTest::newRow("404") << E::ContentNotFoundError << 404 << "Not Found" << false
                         << Kind::HttpStatus << "the server answered 404 Not Found" << false;
    // Without a phrase the reason ends right after the number, with no blank behind it.
    QTest::newRow("403 without a phrase") << E::ContentAccessDenied << 403 << "" << false
                                          << Kind::HttpStatus << "the server answered 403" << false;
    // This row and 429 carry the same network error as any unknown content error would, so it is
    // the status that makes them transient, unlike 403 and 404.
    QTest::newRow("408") << E::UnknownContentError << 408 << "Request Timeout" << false
                         << Kind::HttpStatus << "the server answered 408 Request Timeout" << true;
    QTest::newRow("429") << E::UnknownContentError << 429 << "Too Many Requests" << false
                         << Kind::HttpStatus << "the server answered 429 Too Many Requests" << true;
    QTest::newRow("503") << E::ServiceUnavailableError << 503 << "Service Unavailable" << false
                         << Kind::HttpStatus << "the server answered 503 Service Unavailable"
                         << true;
    // Refused and "no such host" give the same reason text; only the kind and the transient flag
    // tell them apart.
    QTest::newRow("refused") << E::ConnectionRefusedError << 0 << "" << false << Kind::Refused
                             << "the server could not be reached" << true;
    QTest::newRow("no such host") << E::HostNotFoundError << 0 << "" << false << Kind::Unreachable
                                  << "the server could not be reached" << false;
    // The status was already 200 when the connection broke, so the error has to outrank the
    // status, or half a file would pass as Ok.
    QTest::newRow("cut") << E::RemoteHostClosedError << 200 << "OK" << false << Kind::Cut
                         << "the connection was cut" << true;
    QTest::newRow("unknown network error")
        << E::UnknownNetworkError << 0 << "" << false << Kind::Unreachable
        << "the server could not be reached" << false;
    // This row and the next have the same error and status. Only the aborted flag separates a
    // timeout, which is transient, from a stop of our own, which is not.
    QTest::newRow("transfer timeout") << E::OperationCanceledError << 200 << "OK" << false
                                      << Kind::TimedOut << "no data for 60 s" << true;
    QTest::newRow("our own abort") << E::OperationCanceledError << 200 << "OK" << true
                                   << Kind::Aborted << "the download was stopped" << false;
    QTest::newRow("tls") << E::SslHandshakeFailedError << 0 << "" << false << Kind::Tls
                         << "no secure connection could be made to the server" << false;
    QTest::newRow("scheme") << E::ProtocolUnknownError << 0 << "" << false << Kind::NotFetchable
                            << "the address is not a web address" << false;
}

void TransferResultTest::fromReply()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QString, phrase);
    QFETCH(bool, aborted);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    QFETCH(bool, transient);

    // The timeout is in milliseconds: 60000 becomes the "60 s" in the reason of the timeout row.
    const TransferResult result = TransferResult::fromReply(error, status, phrase, 60000, aborted);
    QCOMPARE(result.kind, kind);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.isTransient(), transient);
    // Only Kind::Ok is ok: a 304 has an empty reason too, yet isOk() must be false for it.
    QCOMPARE(result.isOk(), kind == Kind::Ok);
}

void TransferResultTest::fetchable_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fetchable");
    QTest::newRow("http") << "http://127.0.0.1:8080/a.png" << true;
    QTest::newRow("https") << "https://cdn.kestrune.example/a.png" << true;
    // QUrl turns the scheme into lower case when it parses, so this address is as good as the one
    // above.
    QTest::newRow("upper-case scheme") << "HTTPS://cdn.kestrune.example/a.png" << true;
    QTest::newRow("file") << "file:///etc/hostname" << false;
    // A host is not enough: the scheme has to be http or https as well.
    QTest::newRow("file share") << "file://host/share/a.png" << false;
    QTest::newRow("resource") << "qrc:/images/bg_new.png" << false;
    QTest::newRow("bare path") << "/tmp/fifo" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.png" << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    // The scheme is right but the host is empty, so there is nothing to connect to.
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TransferResultTest::fetchable()
{
    QFETCH(QString, url);
    QFETCH(bool, fetchable);
    QCOMPARE(NetworkAccess::isFetchable(QUrl(url, QUrl::TolerantMode)), fetchable);
}

void TransferResultTest::oneManagerPerThread()
{
    QNetworkAccessManager* gui = NetworkAccess::manager();
    QVERIFY(gui);
    QCOMPARE(NetworkAccess::manager(), gui);
    QCOMPARE(gui->parent(), QCoreApplication::instance());

    // A QPointer becomes null when its object is destroyed, so the test can watch the manager go
    // without touching it.
    QPointer<QNetworkAccessManager> other;
    QThread* thread = QThread::create([&other] { other = NetworkAccess::manager(); });
    thread->start();
    // The lambda writes to a local variable of this function, so the thread must have ended before
    // that variable is read.
    QVERIFY(thread->wait(10000));
    // A manager made for another thread is its own, and goes with that thread.
    QTRY_VERIFY(other.isNull());
    // Deleted only after the check above: the manager has to go when its thread ends, not when the
    // QThread object does.
    delete thread;
    // The end of the other thread must leave the main thread's manager in place.
    QCOMPARE(NetworkAccess::manager(), gui);
}

QTEST_MAIN(TransferResultTest)
#include "tst_transferresult.moc"
