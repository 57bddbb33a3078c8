#ifndef TRANSFER_H
#define TRANSFER_H

#include "transferresult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVector>

class QNetworkReply;
class TransferSink;
class TransferValidator;

// One GET of a file, or of a span of it, into a sink. It drives the reply:
// it asks only for the bytes the sink does not hold yet (Range, with If-Range
// so that a changed file is sent whole), bounds the wait for data, tries
// again after a failure the network or the server may get over, and feeds
// every byte to its validators as it streams. It ends with a typed result.
//
// A whole file: Request::url alone (with expectedTotal when the length is
// known in advance). A span, such as the directory at the end of an archive:
// first and last, and span = true, so that a server that ignores Range and
// sends the whole file is refused (RangeIgnored) instead of taken.
class Transfer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        qint64 first = 0;           // the first byte wanted
        qint64 last = -1;           // the last byte wanted; -1: to the end
        bool span = false;          // only these bytes will do
        qint64 expectedTotal = -1;  // the whole file's length, when known in advance
        QByteArray validator;       // ETag or Last-Modified of the bytes the sink holds
        int timeoutMs = 60000;      // no data for this long ends an attempt
        QVector<int> retryDelaysMs; // pauses before each further attempt
    };

    explicit Transfer(QObject* parent = nullptr);
    ~Transfer() override;

    // Starts from the event loop's next turn. The sink may already hold the
    // first bytes of the span. Neither the sink nor the validators are
    // owned; they must outlive the run.
    void start(const Request& request, TransferSink* sink,
               const QVector<TransferValidator*>& validators = {});
    // Ends the transfer now, with Aborted; the sink keeps what it received.
    void abort();

    bool isRunning() const { return m_running; }
    const TransferResult& result() const { return m_result; }
    // Bytes of the wanted span the sink holds, and the span's length (-1
    // while unknown).
    qint64 received() const; // 0 before the first start
    qint64 total() const;
    // The whole file's length, as the request or an answer told it; -1 while
    // unknown. A span's answer tells it in its Content-Range.
    qint64 fileSize() const { return m_total; }
    // What identifies the file on the server: the validator to resume with.
    QByteArray validator() const { return m_validator; }
    int attempt() const { return m_attempt; }
    int attempts() const { return m_request.retryDelaysMs.size() + 1; }
    // Body bytes received over the network in all attempts.
    qint64 wireBytes() const { return m_wireBytes; }

signals:
    // An answer whose body will be taken has arrived: validator() and total()
    // now tell what it is. Emitted once per attempt, before any of its bytes.
    void answered();
    void progress(qint64 received, qint64 total);
    // The attempt failed for a passing reason; the next one starts after the pause.
    void retrying(int attempt, int attempts, const TransferResult& why);
    void finished(const TransferResult& result);

private:
    void sendRequest();
    void onAnswer();
    void onData();
    void onFinished();
    void conclude(TransferResult result);
    void takeBody(const QByteArray& data);
    bool canTake() const;
    bool dropKept();
    void failNow(const TransferResult& result);
    void dropReply();
    void finish(const TransferResult& result);
    qint64 spanEnd() const;

    TransferSink* m_sink = nullptr;
    QVector<TransferValidator*> m_validators;
    Request m_request;
    QPointer<QNetworkReply> m_reply;
    QTimer m_retryTimer;
    QTimer m_drainTimer;
    TransferResult m_result;
    TransferResult m_failure; // set when this transfer ended the attempt itself
    bool m_failed = false;
    QByteArray m_validator;
    qint64 m_total = -1; // the whole file's length
    qint64 m_wireBytes = 0;
    qint64 m_askedFrom = -1;
    int m_attempt = 0;
    bool m_running = false;
    bool m_answered = false;
    bool m_skipBody = false;
    bool m_askedWhole = false; // kept bytes were dropped once already
};

#endif // TRANSFER_H
