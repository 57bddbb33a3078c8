/*
 * Sorts the end of a network reply into a kind with a readable reason, and tells which kinds
 * deserve another try. The overload taking a reply only unpacks it for the other, which asks in
 * turn about the launcher's own abort, the HTTP status and Qt's error code. isTransient() later
 * works from the stored kind and status alone.
 */
#include "transferresult.h"

#include <QNetworkRequest>

namespace {

QString statusReason(int status, const QString& phrase)
{
    // HTTP/2 sends no phrase, which leaves the number alone.
    const QString text = phrase.trimmed();
    return text.isEmpty() ? QStringLiteral("the server answered %1").arg(status)
                          : QStringLiteral("the server answered %1 %2").arg(status).arg(text);
}

bool isConnectionError(QNetworkReply::NetworkError error)
{
    // Relies on the order of Qt's enum, where the proxy codes follow the connection codes.
    return error >= QNetworkReply::ConnectionRefusedError &&
           error < QNetworkReply::ProxyConnectionRefusedError;
}

} // namespace

TransferResult TransferResult::ok(int httpStatus)
{
    return TransferResult(Kind::Ok, QString(), httpStatus);
}

QString noDataReason(int timeoutMs)
{
    // Rounds up, so that a timeout below one second does not read as 0 s: 1500 ms gives 2499 /
    // 1000 = 2.
    const int seconds = (timeoutMs + 999) / 1000;
    return QStringLiteral("no data for %1 s").arg(seconds);
}

TransferResult TransferResult::fromReply(QNetworkReply::NetworkError error, int httpStatus,
                                         const QString& reasonPhrase, int timeoutMs,
                                         bool abortedByUs)
{
    // Comes first because a stopped reply may already carry a status: a 404 would make it
    // HttpStatus.
    if (abortedByUs)
        return TransferResult(Kind::Aborted, QStringLiteral("the download was stopped"),
                              httpStatus);
    // An answer's status tells more than the error Qt derives from it.
    if (httpStatus == 304)
        return TransferResult(Kind::NotModified, QString(), httpStatus);
    // Status 0 (no answer) and 2xx go on to the error code, so a 200 whose connection closes early
    // ends as Cut, not Ok.
    if (httpStatus >= 300 || (httpStatus > 0 && httpStatus < 200))
        return TransferResult(Kind::HttpStatus, statusReason(httpStatus, reasonPhrase), httpStatus);
    switch (error) {
    case QNetworkReply::NoError:
        return ok(httpStatus);
    case QNetworkReply::ConnectionRefusedError:
        return TransferResult(Kind::Refused, QStringLiteral("the server could not be reached"));
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return TransferResult(Kind::Unreachable, QStringLiteral("the server could not be reached"),
                              httpStatus);
    case QNetworkReply::RemoteHostClosedError:
        return TransferResult(Kind::Cut, QStringLiteral("the connection was cut"), httpStatus);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Nothing of ours cancelled it, so the transfer timeout did.
        return TransferResult(Kind::TimedOut, noDataReason(timeoutMs), httpStatus);
    case QNetworkReply::SslHandshakeFailedError:
        return TransferResult(Kind::Tls,
                              QStringLiteral("no secure connection could be made to the server"),
                              httpStatus);
    case QNetworkReply::ProtocolUnknownError:
        return TransferResult(Kind::NotFetchable,
                              QStringLiteral("the address is not a web address"), httpStatus);
    default:
        break;
    }
    // Takes the connection codes without a case above; what remains becomes Failed with Qt's
    // number.
    if (isConnectionError(error))
        return TransferResult(Kind::Cut, QStringLiteral("the connection was cut"), httpStatus);
    return TransferResult(Kind::Failed, QStringLiteral("the network failed (error %1)").arg(error),
                          httpStatus);
}

TransferResult TransferResult::fromReply(const QNetworkReply& reply, int timeoutMs,
                                         bool abortedByUs)
{
    // Without an answer the status attribute is invalid and toInt() gives 0, which the other
    // overload counts on.
    return fromReply(reply.error(),
                     reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                     timeoutMs, abortedByUs);
}

bool TransferResult::isTransient() const
{
    switch (kind) {
    case Kind::Refused:
    case Kind::Cut:
    case Kind::TimedOut:
        return true;
    case Kind::HttpStatus:
        // A 503 is tried again, a 404 is not.
        return httpStatus >= 500 || httpStatus == 408 || httpStatus == 429;
    default:
        return false;
    }
}
