#ifndef FILEDOWNLOADER_H
#define FILEDOWNLOADER_H

#include "cachevalidators.h"
#include "transferresult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// How much one whole-body fetch may take before it is given up.
struct FetchLimits
{
    qint64 maxBytes = 0;     // a body past this is aborted, never kept
    int noDataTimeoutMs = 0; // so long without a byte ends the fetch
};

// Fetches one URL with a single GET and keeps the whole body in memory.
// downloaded() is emitted exactly once, from the event loop, whatever the
// outcome; result() then says how it ended. Only a real answer counts: the
// body is kept for a 2xx answer that arrived whole and not empty, and for
// nothing else (an error page, a redirect, a cut or a refused address).
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // What a picture or logo may take: the largest the window would show,
    // many times over, yet far from what would strain memory.
    static constexpr qint64 DefaultMaxBytes = 16 * 1024 * 1024;
    // A server that sends nothing for this long is taken to be gone.
    static constexpr int DefaultNoDataTimeoutMs = 30 * 1000;
    static FetchLimits defaultLimits() { return {DefaultMaxBytes, DefaultNoDataTimeoutMs}; }

    explicit FileDownloader(QUrl imageUrl, QObject* parent = nullptr);
    // `conditional` asks for the body only if the copy it names has changed:
    // a 304 then ends the fetch as TransferResult::Kind::NotModified.
    FileDownloader(QUrl url, const FetchLimits& limits, const CacheValidators& conditional,
                   QObject* parent = nullptr);
    ~FileDownloader() override;

    // The body when the fetch counts as content, else empty.
    QByteArray downloadedData() const;
    TransferResult result() const { return m_result; }
    bool isFinished() const { return m_finished; }
    // What the answer said to identify its content, for the next request.
    CacheValidators validators() const { return m_validators; }
    QUrl url() const { return m_url; }

signals:
    void downloaded();

private:
    void begin();
    void checkAnnouncedLength();
    void takeBytes();
    void replyFinished();
    void abortWith(const TransferResult& result);
    void finish(const TransferResult& result);
    void releaseSlot();

    QUrl m_url;
    FetchLimits m_limits;
    CacheValidators m_conditional;
    CacheValidators m_validators;
    QString m_hostKey;
    bool m_holdsSlot = false;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_abortedByUs = false;
    TransferResult m_abortResult;
    bool m_finished = false;
    TransferResult m_result;
};

#endif // FILEDOWNLOADER_H
