/*
 * Carries one GET from the wait for a host slot to a single downloaded() signal. The constructor
 * asks HostSlots to run begin(), or posts the end itself for an address it refuses; once begin()
 * has sent the request, the reply's signals drive the length check, the reading and
 * replyFinished(). An abort over size ends in replyFinished() too, so a started fetch has one
 * place where the body is judged, the slot given back and the result set.
 */
#include "filedownloader.h"

#include "hostslots.h"
#include "networkaccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Only a whole number of MiB is written as such: 16777216 gives "16 MiB", 1500000 gives "1500000
// bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Qt 5 at times reports a connection closed before the announced length as
// a success. The length counts the bytes on the wire, so a body Qt inflated
// from a compressed one cannot be held against it.
bool endedShort(const QNetworkReply& reply, qint64 received)
{
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!announced.isValid() || (!encoding.isEmpty() && encoding != "identity"))
        return false;
    return received < announced.toLongLong();
}

TransferResult tooLarge(qint64 maxBytes)
{
    return TransferResult(TransferResult::Kind::TooLarge,
                          QStringLiteral("the server sent more than %1").arg(sizeText(maxBytes)));
}

} // namespace

FileDownloader::FileDownloader(QUrl imageUrl, QObject* parent)
    : FileDownloader(std::move(imageUrl), defaultLimits(), CacheValidators(), parent)
{
}

FileDownloader::FileDownloader(QUrl url, const FetchLimits& limits,
                               const CacheValidators& conditional, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_limits(limits), m_conditional(conditional)
{
    if (!NetworkAccess::isFetchable(m_url)) {
        qCWarning(lcNetwork).noquote()
            << "Not fetched:" << m_url.toString() << "(only http and https addresses with a host)";
        const TransferResult refused(TransferResult::Kind::NotFetchable,
                                     QStringLiteral("the address is not a web address"));
        // From the event loop, as for any other end: the owner connects first.
        QTimer::singleShot(0, this, [this, refused] { finish(refused); });
        return;
    }
    m_hostKey = HostSlots::hostKey(m_url);
    // With a free slot begin() runs inside this call, before the constructor returns; otherwise it
    // runs when another fetch to the host releases its slot.
    HostSlots::forThisThread().acquire(m_hostKey, this, [this] { begin(); });
}

FileDownloader::~FileDownloader()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() and would call replyFinished() on
        // an object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    // A fetch dropped midway must give its slot back too, or the host would have one fewer for the
    // rest of the thread's life.
    releaseSlot();
}

void FileDownloader::begin()
{
    m_holdsSlot = true;
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_limits.noDataTimeoutMs);
    if (m_conditional.appliesTo(m_url.toString()))
        m_conditional.applyTo(request);
    m_reply = NetworkAccess::manager()->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileDownloader::checkAnnouncedLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::takeBytes);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::replyFinished);
}

void FileDownloader::checkAnnouncedLength()
{
    // The length of an error page says nothing about the content, so only a 2xx answer is refused
    // here. Without a length header the value below is 0 and takeBytes() alone keeps the limit.
    if (!m_reply || !isSuccess(statusOf(*m_reply)))
        return;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > m_limits.maxBytes)
        abortWith(tooLarge(m_limits.maxBytes));
}

void FileDownloader::takeBytes()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    // Read as it comes, so nothing piles up inside the network layer either.
    const QByteArray piece = m_reply->readAll();
    m_received += piece.size();
    // Error pages count towards the limit as well. Past it a 2xx answer ends as too large, while
    // any other keeps the status the server gave.
    if (m_received > m_limits.maxBytes) {
        m_body.clear();
        m_body.squeeze();
        const int status = statusOf(*m_reply);
        abortWith(
            isSuccess(status)
                ? tooLarge(m_limits.maxBytes)
                : TransferResult::fromReply(
                      QNetworkReply::NoError, status,
                      m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                      m_limits.noDataTimeoutMs));
        return;
    }
    // An error page is no content: it is read only to keep the connection.
    if (isSuccess(statusOf(*m_reply)))
        m_body += piece;
}

void FileDownloader::abortWith(const TransferResult& result)
{
    // Both fields are set before abort(), which emits finished() before it returns: by then
    // replyFinished() has used them and cleared m_reply.
    m_abortedByUs = true;
    m_abortResult = result;
    m_reply->abort();
}

void FileDownloader::replyFinished()
{
    if (!m_reply || m_finished)
        return;
    QNetworkReply* reply = m_reply;
    // This runs inside the reply's own signal, so the reply is deleted later, from the event loop,
    // and stays usable below.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    TransferResult result;
    if (m_abortedByUs) {
        result = m_abortResult;
    } else {
        // Picks up bytes that no readyRead has delivered. Those of an error page are cleared again
        // below, since its result is not ok.
        if (reply->isOpen()) {
            const QByteArray rest = reply->readAll();
            m_received += rest.size();
            m_body += rest;
        }
        result = TransferResult::fromReply(*reply, m_limits.noDataTimeoutMs);
        // Checked before the empty body: 500 bytes announced and none received is a cut
        // connection, not an empty answer.
        if (result.isOk() && endedShort(*reply, m_received))
            result = TransferResult(TransferResult::Kind::Cut,
                                    QStringLiteral("the connection was cut"), result.httpStatus);
        if (result.isOk() && m_body.isEmpty())
            result = TransferResult(TransferResult::Kind::Empty,
                                    QStringLiteral("the server sent an empty answer"),
                                    result.httpStatus);
    }
    if (result.isOk() || result.kind == TransferResult::Kind::NotModified)
        m_validators = CacheValidators::fromReply(*reply);
    if (!result.isOk()) {
        m_body.clear();
        m_body.squeeze();
    }
    // Given back before the signal, so the next waiter for this host does not depend on what the
    // listeners do.
    releaseSlot();
    finish(result);
}

void FileDownloader::finish(const TransferResult& result)
{
    if (m_finished)
        return;
    m_finished = true;
    // The result is in place before the signal, because listeners read it from their slot.
    m_result = result;
    emit downloaded();
}

void FileDownloader::releaseSlot()
{
    if (!m_holdsSlot)
        return;
    m_holdsSlot = false;
    HostSlots::forThisThread().release(m_hostKey);
}

QByteArray FileDownloader::downloadedData() const
{
    return m_body;
}
