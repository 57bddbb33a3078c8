#ifndef MANIFESTFETCH_H
#define MANIFESTFETCH_H

#include "acceptedserial.h"
#include "manifestresult.h"
#include "manifesttrust.h"
#include "transferresult.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <functional>

class FileDownloader;
class CacheValidators;

Q_DECLARE_LOGGING_CATEGORY(lcManifest)

// One manifest on its way to the window: the exact bytes, as served or as kept
// in the offline copy, and what the reader made of them.
struct ManifestCandidate
{
    QByteArray bytes;
    ManifestResult read;
    // With a manifest key: the signature that came with the bytes, and what
    // the publisher's key made of them. Without a key, always trusted.
    QByteArray signature;
    bool signaturePresent = false;
    TrustVerdict trust;
};

// Whether a manifest counts, and why not.
struct ManifestVerdict
{
    bool counts = false;
    QString reason; // empty when it counts
    // Refused by the publisher's key: unsigned, wrongly signed, replayed or
    // expired, rather than no manifest at all.
    bool untrusted = false;
};

// The one place that decides whether a manifest counts, for the server's
// answer and the offline copy alike: nothing is applied or kept that did not
// pass here. A manifest counts when the publisher's key (if the launcher has
// one) trusts it, it is well-formed XML (a cut or mangled document does not)
// and holds at least one element of a manifest, so that a portal's or
// proxy's page that happens to be XML does not pass for one.
ManifestVerdict judgeManifest(const ManifestCandidate& candidate);

// The wait before the next attempt, after `failures` (1 or more) in a row:
// the schedule's entries in turn, then its last one again and again.
int retryDelayMs(const QVector<int>& schedule, int failures);

// Fetches the launcher manifest, decides whether the answer counts, keeps the
// last good one as the offline copy (with the validators it was served with,
// so that the next start asks "only if changed"), falls back on that copy
// when nothing counts, and tries again on a growing schedule until a manifest
// from the server counts.
class ManifestFetch : public QObject
{
    Q_OBJECT
public:
    // A manifest lists a few hundred servers at most; four mebibytes leave
    // room for ten thousand, and stop a body that never ends.
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    // A server that sends nothing for this long is taken to be gone.
    static constexpr int NoDataTimeoutMs = 30 * 1000;
    // A signature is 88 characters of base64; anything much longer is none.
    static constexpr qint64 MaxSignatureBytes = 4 * 1024;
    // 5, 10, 20 and 40 s, then every minute: soon after a short outage, and
    // gently on a server that is struggling back up.
    static QVector<int> defaultRetrySchedule() { return {5000, 10000, 20000, 40000, 60000}; }

    enum class Source {
        Server,     // a 200 that counted; it is now the offline copy
        Unchanged,  // a 304: the offline copy is current and counts as served
        OfflineCopy // nothing counted this time; the last good manifest stands in
    };

    struct Arrival
    {
        Source source = Source::Server;
        ManifestCandidate manifest;
        // How the fetch ended; for the offline copy, why the server's answer
        // did not count.
        TransferResult transfer;
        bool isFromServer() const { return source != Source::OfflineCopy; }
    };

    ManifestFetch(QUrl url, QString offlinePath, QObject* parent = nullptr);
    ~ManifestFetch() override;

    // The access code that unlocks guarded clients, asked for at each reading.
    void setAccessCode(std::function<QString()> accessCode);
    void setNoDataTimeoutMs(int ms);
    void setRetrySchedule(const QVector<int>& delaysMs);
    // The publisher's key (the KESTRUNE_MANIFEST_KEY build value unless set
    // here) and where the highest serial it accepted is kept. With a key, the
    // signature is fetched beside the manifest (its URL and ".sig") and kept
    // beside the offline copy, and only what the key trusts counts.
    void setTrust(const ManifestTrust& trust, const QString& serialPath = QString());

    // The first attempt, from the event loop.
    void start();
    // Tries at once, unless an attempt is under way or a manifest from the
    // server has already counted.
    void retryNow();

    // An attempt (the request or the reading of its answer) is under way.
    // Reads an arrived manifest again with the access code in force now (one
    // that was not known when it arrived), and delivers it again. The offline
    // copy is left as it is: the bytes are the same.
    void readAgain(const Arrival& arrival);

    bool isBusy() const { return m_busy; }
    // A manifest from the server (or a 304 for the copy) counted this run.
    bool isOnline() const { return m_online; }
    // Failed attempts in a row.
    int failures() const { return m_failures; }
    // The wait before the next attempt, or -1 when none is due.
    int nextRetryMs() const;

signals:
    // A manifest to apply: one that counted, or the offline copy in its stead
    // (once, on the first attempt that finds nothing counts).
    void arrived(const ManifestFetch::Arrival& arrival);
    // An attempt ended without a manifest to apply: there is no usable
    // offline copy, or it is already in force.
    void failed(const TransferResult& why);

private:
    void fetch();
    void fetched();
    void notModified(const TransferResult& result);
    void askAgainWithoutValidators();
    void fetchSignature(const QByteArray& manifest, const TransferResult& transfer,
                        const CacheValidators& validators);
    void read(Source source, const ManifestCandidate& candidate,
              std::function<void(const ManifestCandidate&)> then);
    void consider(Source source, const QByteArray& bytes, const TransferResult& transfer,
                  const CacheValidators& validators);
    void consider(Source source, const ManifestCandidate& candidate, const TransferResult& transfer,
                  const CacheValidators& validators);
    ManifestCandidate fromOfflineCopy(const QByteArray& bytes) const;
    void accepted(Source source, const ManifestCandidate& candidate,
                  const CacheValidators& validators);
    void considered(Source source, const ManifestCandidate& candidate,
                    const TransferResult& transfer, const CacheValidators& validators);
    void refused(Source source, const ManifestVerdict& verdict, const TransferResult& transfer);
    void fail(const TransferResult& why);
    void scheduleRetry();

    QUrl m_url;
    QString m_offlinePath;
    std::function<QString()> m_accessCode;
    int m_noDataTimeoutMs = NoDataTimeoutMs;
    QVector<int> m_schedule = defaultRetrySchedule();
    QTimer m_retry;
    FileDownloader* m_fetch = nullptr;
    FileDownloader* m_signatureFetch = nullptr;
    ManifestTrust m_trust;
    AcceptedSerial m_acceptedSerial;
    bool m_started = false;
    bool m_busy = false;
    bool m_online = false;
    bool m_copyTried = false;          // the offline copy was read after a failure
    bool m_unconditional = false;      // the next request asks without validators
    bool m_askedConditionally = false; // the request under way named a copy
    int m_failures = 0;
};

Q_DECLARE_METATYPE(ManifestFetch::Arrival)

#endif // MANIFESTFETCH_H
