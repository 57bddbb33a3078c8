/*
 * Gets the manifest from the server, or from the offline copy when that fails, and reports through
 * arrived() or failed(). A download goes through fetched() and, when a key is in force, a
 * signature fetch to consider(); read() judges the bytes on a worker thread, and considered()
 * accepts or refuses them back on this object's thread. m_fetch marks a running download, m_busy
 * an attempt that has not reported yet, and m_online that an answer from the server has counted,
 * which ends the retries.
 */
#include "manifestfetch.h"

#include "backgroundwork.h"
#include "buildconfig.h"
#include "cachefilewriter.h"
#include "cachevalidators.h"
#include "filedownloader.h"
#include "manifest.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

Q_LOGGING_CATEGORY(lcManifest, "kestrune.manifest")

namespace {

// Well-formed XML can still be some other document, such as an XHTML page. One known element name
// is enough to tell them apart.
bool holdsManifestElement(const ManifestResult& read)
{
    static const QStringList names{QStringLiteral("launcher"), QStringLiteral("client"),
                                   QStringLiteral("homenews"), QStringLiteral("news")};
    return std::any_of(read.elementNames.cbegin(), read.elementNames.cend(),
                       [](const QString& name) { return names.contains(name); });
}

QString secondsText(int ms)
{
    // Rounded up, so a short wait does not read as 0: 1 ms gives "1 s" and 1500 ms gives "2 s".
    return QStringLiteral("%1 s").arg((ms + 999) / 1000);
}

} // namespace

ManifestVerdict judgeManifest(const ManifestCandidate& candidate)
{
    // Trust comes first: with a key, a manifest whose signature fails has not been read, and the
    // checks below would name the wrong reason.
    if (!candidate.trust.counts())
        return {false, candidate.trust.message(), true};
    if (candidate.bytes.isEmpty())
        return {false, QStringLiteral("the manifest is empty")};
    if (candidate.read.stop == ManifestResult::Stop::NotXml)
        return {false, QStringLiteral("the manifest is not well-formed XML")};
    if (!holdsManifestElement(candidate.read))
        return {false, QStringLiteral("the answer holds no manifest")};
    return {true, QString()};
}

int retryDelayMs(const QVector<int>& schedule, int failures)
{
    if (schedule.isEmpty())
        return -1;
    // The last delay repeats. With {5000, 30000, 60000} the first failure waits 5000 ms, the third
    // and the tenth both 60000 ms. An empty schedule gives -1, no retry at all.
    const int index = std::clamp(failures - 1, 0, schedule.size() - 1);
    return schedule.at(index);
}

ManifestFetch::ManifestFetch(QUrl url, QString offlinePath, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_offlinePath(std::move(offlinePath)),
      m_trust(BuildConfig::manifestKey())
{
    qRegisterMetaType<ManifestFetch::Arrival>();
    qRegisterMetaType<TransferResult>();
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ManifestFetch::fetch);
}

ManifestFetch::~ManifestFetch() = default;

void ManifestFetch::setAccessCode(std::function<QString()> accessCode)
{
    m_accessCode = std::move(accessCode);
}

void ManifestFetch::setNoDataTimeoutMs(int ms)
{
    m_noDataTimeoutMs = ms;
}

void ManifestFetch::setRetrySchedule(const QVector<int>& delaysMs)
{
    m_schedule = delaysMs;
}

void ManifestFetch::setTrust(const ManifestTrust& trust, const QString& serialPath)
{
    // A read already under way keeps the trust it began with, since read() works on a copy.
    m_trust = trust;
    if (!serialPath.isEmpty())
        m_acceptedSerial = AcceptedSerial(serialPath);
}

void ManifestFetch::start()
{
    if (m_started)
        return;
    m_started = true;
    // Set before the first fetch has run, so a retryNow() in between does not start one of its
    // own.
    m_busy = true;
    // From the event loop: whoever made this object connects to it first.
    QTimer::singleShot(0, this, &ManifestFetch::fetch);
}

void ManifestFetch::retryNow()
{
    if (m_online || m_busy)
        return;
    qCInfo(lcManifest) << "Trying the launcher server again now";
    fetch();
}

int ManifestFetch::nextRetryMs() const
{
    // This is the whole delay the timer was armed with, not what is left of it.
    return m_retry.isActive() ? m_retry.interval() : -1;
}

void ManifestFetch::fetch()
{
    if (m_fetch)
        return;
    m_retry.stop();
    m_busy = true;
    const CacheValidators conditional =
        m_unconditional ? CacheValidators() : CacheValidators::load(m_offlinePath);
    // The wish for a plain request holds for one fetch; the next retry may use the stored
    // validators again.
    m_unconditional = false;
    // Kept for notModified(), since a 304 makes sense only if validators went out with the
    // request.
    m_askedConditionally = conditional.appliesTo(m_url.toString());
    m_fetch = new FileDownloader(m_url, {MaxBytes, m_noDataTimeoutMs}, conditional, this);
    connect(m_fetch, &FileDownloader::downloaded, this, &ManifestFetch::fetched);
}

void ManifestFetch::fetched()
{
    FileDownloader* done = m_fetch;
    // Cleared before the outcome is handled: the steps below may call fetch() again, which returns
    // at once while m_fetch is set.
    m_fetch = nullptr;
    done->deleteLater();
    const TransferResult result = done->result();
    if (result.isOk()) {
        if (m_trust.enabled())
            fetchSignature(done->downloadedData(), result, done->validators());
        else
            consider(Source::Server, done->downloadedData(), result, done->validators());
        return;
    }
    if (result.kind == TransferResult::Kind::NotModified) {
        notModified(result);
        return;
    }
    fail(result);
}

void ManifestFetch::notModified(const TransferResult& result)
{
    // A 304 to a request without validators names no copy at all.
    if (!m_askedConditionally) {
        fail(TransferResult(TransferResult::Kind::Unusable,
                            QStringLiteral("the server answered 304 to a plain request"), 304));
        return;
    }
    const QByteArray copy = readOfflineCopy(m_offlinePath, MaxBytes);
    if (!copy.isEmpty()) {
        // The copy is judged anew although the server calls it unchanged, because the access code
        // or the highest accepted serial may have changed since it was stored.
        consider(Source::Unchanged, copy, result, CacheValidators());
        return;
    }
    // The copy the validators named is gone: ask for the whole manifest.
    qCWarning(lcManifest) << "The server says the offline copy is current, but there is none";
    askAgainWithoutValidators();
}

void ManifestFetch::askAgainWithoutValidators()
{
    // The next request goes out without validators. Should it still bring a 304, notModified()
    // ends in fail() instead of coming back here, so the two cannot chase each other.
    CacheValidators::remove(m_offlinePath);
    m_unconditional = true;
    fetch();
}

// The signature of a manifest that arrived whole: its absence, or any answer
// but a whole 2xx one, is a missing signature, which the key then refuses.
void ManifestFetch::fetchSignature(const QByteArray& manifest, const TransferResult& transfer,
                                   const CacheValidators& validators)
{
    const QUrl signatureUrl(m_url.toString() + QStringLiteral(".sig"));
    m_signatureFetch = new FileDownloader(signatureUrl, {MaxSignatureBytes, m_noDataTimeoutMs},
                                          CacheValidators(), this);
    connect(m_signatureFetch, &FileDownloader::downloaded, this,
            [this, manifest, transfer, validators] {
                FileDownloader* done = m_signatureFetch;
                m_signatureFetch = nullptr;
                done->deleteLater();
                ManifestCandidate candidate;
                candidate.bytes = manifest;
                // Taken from this answer rather than through fromOfflineCopy(), which would pair
                // the new manifest with the signature on disk.
                candidate.signaturePresent = done->result().isOk();
                candidate.signature = done->downloadedData();
                consider(Source::Server, candidate, transfer, validators);
            });
}

// The offline copy with the signature kept beside it.
ManifestCandidate ManifestFetch::fromOfflineCopy(const QByteArray& bytes) const
{
    ManifestCandidate candidate;
    candidate.bytes = bytes;
    if (m_trust.enabled()) {
        QFile signature(offlineSignaturePath(m_offlinePath));
        candidate.signaturePresent = signature.open(QIODevice::ReadOnly);
        candidate.signature = signature.read(MaxSignatureBytes);
    }
    return candidate;
}

// Reading a large manifest takes a while: not on the GUI thread. The access
// code and the highest accepted serial are taken now, on this thread. With a
// key nothing is read before its signature holds. The offline copy only ever
// plays what is installed, so its expiry is not held against it.
void ManifestFetch::read(Source source, const ManifestCandidate& candidate,
                         std::function<void(const ManifestCandidate&)> then)
{
    const QString code = m_accessCode ? m_accessCode() : QString();
    const ManifestTrust trust = m_trust;
    const qint64 highest = trust.enabled() ? m_acceptedSerial.highest() : 0;
    const QDateTime now =
        source == Source::OfflineCopy ? QDateTime() : QDateTime::currentDateTimeUtc();
    auto* watcher = new QFutureWatcher<ManifestCandidate>(this);
    // Connected before setFuture(), so that even work that ends at once is noticed. The watcher
    // belongs to this object; if the object goes first, `then` is not called.
    connect(watcher, &QFutureWatcher<ManifestCandidate>::finished, this, [watcher, then] {
        watcher->deleteLater();
        then(watcher->result());
    });
    // The worker gets copies only and touches no member, so it may outlast this object.
    watcher->setFuture(
        QtConcurrent::run(BackgroundWork::pool(), [candidate, code, trust, highest, now] {
            ManifestCandidate judged = candidate;
            judged.trust = trust.judge(judged.bytes, judged.signature, judged.signaturePresent,
                                       code, highest, now, &judged.read);
            return judged;
        }));
}

void ManifestFetch::consider(Source source, const QByteArray& bytes, const TransferResult& transfer,
                             const CacheValidators& validators)
{
    // The server's bytes come this way only when no key is in force, and then no signature is
    // added. With a key it is the stored copy that arrives here, and it gets the signature kept
    // beside it.
    consider(source, fromOfflineCopy(bytes), transfer, validators);
}

void ManifestFetch::consider(Source source, const ManifestCandidate& candidate,
                             const TransferResult& transfer, const CacheValidators& validators)
{
    read(source, candidate, [this, source, transfer, validators](const ManifestCandidate& judged) {
        considered(source, judged, transfer, validators);
    });
}

void ManifestFetch::readAgain(const Arrival& arrival)
{
    // Only the reading is repeated, with the access code as it is now. The result goes straight to
    // arrived(), without a verdict, a new offline copy or a change to the retries.
    read(arrival.source, arrival.manifest, [this, arrival](const ManifestCandidate& judged) {
        Arrival again = arrival;
        again.manifest = judged;
        emit arrived(again);
    });
}

void ManifestFetch::considered(Source source, const ManifestCandidate& candidate,
                               const TransferResult& transfer, const CacheValidators& validators)
{
    const ManifestVerdict verdict = judgeManifest(candidate);
    if (!verdict.counts) {
        refused(source, verdict, transfer);
        return;
    }
    accepted(source, candidate, validators);
    // The offline copy leaves m_online and the retry timer alone, so the server is still asked
    // while the copy is in use.
    if (source == Source::OfflineCopy) {
        qCInfo(lcManifest) << "Using the offline copy of the manifest";
    } else {
        m_online = true;
        m_failures = 0;
        m_retry.stop();
    }
    m_busy = false;
    emit arrived({source, candidate, transfer});
}

// What a manifest that counts leaves behind: the offline copy of one from the
// server, its signature beside it, and the serial it carries.
void ManifestFetch::accepted(Source source, const ManifestCandidate& candidate,
                             const CacheValidators& validators)
{
    // An unchanged manifest was read from the offline copy itself, so there is nothing to write
    // back.
    if (source == Source::Server) {
        CacheFileWriter::write(m_offlinePath, candidate.bytes, validators);
        if (m_trust.enabled() && !saveOfflineSignature(m_offlinePath, candidate.signature))
            qCWarning(lcManifest) << "Could not keep the signature of the offline copy";
    }
    // Only a manifest the server has just sent or confirmed raises the serial; the offline copy
    // played without it does not.
    if (m_trust.enabled() && source != Source::OfflineCopy &&
        !m_acceptedSerial.raiseTo(candidate.read.serial))
        qCWarning(lcManifest) << "Could not keep the manifest's serial";
}

void ManifestFetch::refused(Source source, const ManifestVerdict& verdict,
                            const TransferResult& transfer)
{
    const QString what = source == Source::OfflineCopy
                             ? QStringLiteral("The offline copy")
                             : QStringLiteral("The answer of ") + m_url.toString();
    if (verdict.untrusted)
        qCWarning(lcManifest).noquote() << what << "does not count:" << verdict.reason;
    else
        qCInfo(lcManifest).noquote() << what << "does not count:" << verdict.reason;
    switch (source) {
    case Source::Server:
        fail(TransferResult(verdict.untrusted ? TransferResult::Kind::Untrusted
                                              : TransferResult::Kind::Unusable,
                            verdict.reason, transfer.httpStatus));
        return;
    case Source::Unchanged:
        // Current on the server, yet it does not read here: fetch it whole.
        askAgainWithoutValidators();
        return;
    // The retry was armed by fail() before the copy was tried. `transfer` is still the failure of
    // the server fetch, so listeners learn that reason and not the copy's.
    case Source::OfflineCopy:
        m_busy = false;
        emit failed(transfer);
        return;
    }
}

void ManifestFetch::fail(const TransferResult& why)
{
    ++m_failures;
    // Armed before the copy is tried, because that path returns early and does not come back here.
    scheduleRetry();
    qCInfo(lcManifest).noquote() << "No manifest from" << m_url.toString() + ":" << why.reason
                                 << "- next try in" << secondsText(m_retry.interval());
    // The copy stands in once; later failures leave it in force.
    if (!m_copyTried) {
        // Set even when no copy is found, so later failures go straight to failed().
        m_copyTried = true;
        const QByteArray copy = readOfflineCopy(m_offlinePath, MaxBytes);
        if (!copy.isEmpty()) {
            // `why` travels along, so the report on the copy also says what went wrong with the
            // server. m_busy stays set until the copy has been judged.
            consider(Source::OfflineCopy, copy, why, CacheValidators());
            return;
        }
    }
    m_busy = false;
    emit failed(why);
}

void ManifestFetch::scheduleRetry()
{
    const int delay = retryDelayMs(m_schedule, m_failures);
    // With a negative delay the timer stays stopped, as fetch() left it, and only retryNow() asks
    // again.
    if (delay >= 0)
        m_retry.start(delay);
}
