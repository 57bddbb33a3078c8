#ifndef TRANSFERRESULT_H
#define TRANSFERRESULT_H

#include <QMetaType>
#include <QNetworkReply>
#include <QString>

#include <utility>

// How one fetch ended, as a value: what kind of end, and a reason a player
// can read ("the server answered 404 Not Found"). The same text goes to the
// window and to standard error.
class TransferResult
{
public:
    enum class Kind {
        Ok,           // a 2xx answer arrived whole
        NotModified,  // 304: the copy the launcher holds is current
        Refused,      // nothing listens there (connection refused)
        Unreachable,  // no such host, no network, no route
        HttpStatus,   // an answer other than 2xx or 304
        Cut,          // the connection closed or reset before the end
        TimedOut,     // no data for the transfer timeout
        Tls,          // no secure connection could be made
        TooLarge,     // the body passed its bound
        Empty,        // a 2xx answer without a body, where one is needed
        Unusable,     // a whole answer that is not what was asked for (no manifest)
        Untrusted,    // a manifest the publisher's key refuses: unsigned, replayed, expired
        NotFetchable, // an address the launcher does not fetch
        Aborted,      // ended by the launcher itself (closing, a newer request)
        Failed,       // anything else the network layer reports
        // What a client download adds: the bytes, the disk and the unpacking.
        Damaged,       // not the archive announced: digest, length or format wrong
        NoSpace,       // the disk cannot take it
        WriteFailed,   // the launcher cannot write where the archive goes
        RangeIgnored,  // only some bytes were asked for, and the whole file came
        WrongPassword, // the access code does not open the archive
        UnsafeArchive, // an entry would land outside the client's folder
        UnzipMissing,  // the unzip program cannot be started
        UnpackFailed   // unzip failed for another reason
    };

    TransferResult() = default;
    TransferResult(Kind kind, QString reason, int httpStatus = 0)
        : kind(kind), reason(std::move(reason)), httpStatus(httpStatus)
    {
    }

    static TransferResult ok(int httpStatus = 200);

    // The end of a reply from what the network layer said of it. timeoutMs is
    // the transfer timeout the request was made with: Qt reports its expiry
    // as a cancel, the same as an abort by the launcher, so a caller that
    // aborted a reply itself says so with abortedByUs.
    static TransferResult fromReply(QNetworkReply::NetworkError error, int httpStatus,
                                    const QString& reasonPhrase, int timeoutMs,
                                    bool abortedByUs = false);
    static TransferResult fromReply(const QNetworkReply& reply, int timeoutMs,
                                    bool abortedByUs = false);

    bool isOk() const { return kind == Kind::Ok; }
    // Worth another try after a pause: the network or the server may recover.
    bool isTransient() const;

    Kind kind = Kind::Ok;
    QString reason;
    int httpStatus = 0; // the answer's status, 0 when none arrived
};

// "no data for 60 s": the player's words for a transfer timeout.
QString noDataReason(int timeoutMs);

Q_DECLARE_METATYPE(TransferResult)

#endif // TRANSFERRESULT_H
