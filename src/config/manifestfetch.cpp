#include "manifestfetch.h"

#include "backgroundwork.h"
#include "cachefilewriter.h"
#include "cachevalidators.h"
#include "filedownloader.h"
#include "manifest.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

Q_LOGGING_CATEGORY(lcManifest, "kestrune.manifest")

namespace {

bool holdsManifestElement(const ManifestResult& read)
{
    static const QStringList names{QStringLiteral("launcher"), QStringLiteral("client"),
                                   QStringLiteral("homenews"), QStringLiteral("news")};
    return std::any_of(read.elementNames.cbegin(), read.elementNames.cend(),
                       [](const QString& name) { return names.contains(name); });
}

QString secondsText(int ms)
{
    return QStringLiteral("%1 s").arg((ms + 999) / 1000);
}

} // namespace

ManifestVerdict judgeManifest(const ManifestCandidate& candidate)
{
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
    const int index = std::clamp(failures - 1, 0, schedule.size() - 1);
    return schedule.at(index);
}

ManifestFetch::ManifestFetch(QUrl url, QString offlinePath, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_offlinePath(std::move(offlinePath))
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

void ManifestFetch::start()
{
    if (m_started)
        return;
    m_started = true;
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
    m_unconditional = false;
    m_askedConditionally = conditional.appliesTo(m_url.toString());
    m_fetch = new FileDownloader(m_url, {MaxBytes, m_noDataTimeoutMs}, conditional, this);
    connect(m_fetch, &FileDownloader::downloaded, this, &ManifestFetch::fetched);
}

void ManifestFetch::fetched()
{
    FileDownloader* done = m_fetch;
    m_fetch = nullptr;
    done->deleteLater();
    const TransferResult result = done->result();
    if (result.isOk()) {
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
        consider(Source::Unchanged, copy, result, CacheValidators());
        return;
    }
    // The copy the validators named is gone: ask for the whole manifest.
    qCWarning(lcManifest) << "The server says the offline copy is current, but there is none";
    askAgainWithoutValidators();
}

void ManifestFetch::askAgainWithoutValidators()
{
    CacheValidators::remove(m_offlinePath);
    m_unconditional = true;
    fetch();
}

// Reading a large manifest takes a while: not on the GUI thread. The access
// code is taken now, on the thread that owns it.
void ManifestFetch::read(const QByteArray& bytes, std::function<void(const ManifestResult&)> then)
{
    const QString code = m_accessCode ? m_accessCode() : QString();
    auto* watcher = new QFutureWatcher<ManifestResult>(this);
    connect(watcher, &QFutureWatcher<ManifestResult>::finished, this, [watcher, then] {
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(), [bytes, code] {
        return readManifest(decodeManifest(bytes), code);
    }));
}

void ManifestFetch::consider(Source source, const QByteArray& bytes, const TransferResult& transfer,
                             const CacheValidators& validators)
{
    read(bytes, [this, source, bytes, transfer, validators](const ManifestResult& result) {
        considered(source, {bytes, result}, transfer, validators);
    });
}

void ManifestFetch::readAgain(const Arrival& arrival)
{
    read(arrival.manifest.bytes, [this, arrival](const ManifestResult& result) {
        Arrival again = arrival;
        again.manifest.read = result;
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
    if (source == Source::Server)
        CacheFileWriter::write(m_offlinePath, candidate.bytes, validators);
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

void ManifestFetch::refused(Source source, const ManifestVerdict& verdict,
                            const TransferResult& transfer)
{
    qCInfo(lcManifest).noquote() << (source == Source::OfflineCopy
                                         ? QStringLiteral("The offline copy")
                                         : QStringLiteral("The answer of ") + m_url.toString())
                                 << "does not count:" << verdict.reason;
    switch (source) {
    case Source::Server:
        fail(TransferResult(TransferResult::Kind::Unusable, verdict.reason, transfer.httpStatus));
        return;
    case Source::Unchanged:
        // Current on the server, yet it does not read here: fetch it whole.
        askAgainWithoutValidators();
        return;
    case Source::OfflineCopy:
        m_busy = false;
        emit failed(transfer);
        return;
    }
}

void ManifestFetch::fail(const TransferResult& why)
{
    ++m_failures;
    scheduleRetry();
    qCInfo(lcManifest).noquote() << "No manifest from" << m_url.toString() + ":" << why.reason
                                 << "- next try in" << secondsText(m_retry.interval());
    // The copy stands in once; later failures leave it in force.
    if (!m_copyTried) {
        m_copyTried = true;
        const QByteArray copy = readOfflineCopy(m_offlinePath, MaxBytes);
        if (!copy.isEmpty()) {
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
    if (delay >= 0)
        m_retry.start(delay);
}
