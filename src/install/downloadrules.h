#ifndef DOWNLOADRULES_H
#define DOWNLOADRULES_H

#include "clientinfo.h"
#include "transferresult.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The decisions of a client download that need no network and no disk: how
// long to wait before trying again, which bytes to ask for, what an answer to
// a range request means, and the texts the player reads. Each is a small pure
// function so that it can be checked against a table of cases.
namespace DownloadRules {

// The pauses before the second, third and fourth attempt of a download that
// failed for a reason the network or the server may get over.
QVector<int> retryDelaysMs();

// "Connection lost, resuming (attempt 2 of 4)", or for a busy server
// "The server is busy, trying again (attempt 2 of 4)".
QString retryText(const TransferResult& why, int attempt, int attempts);

// Sizes as the player's file manager shows them: powers of 1024 named KB, MB
// and GB, one decimal below 100 ("3.2 GB", "45.3 MB"), none from 100 on
// ("412 MB"), and "512 bytes" below a KB.
QString byteSizeText(qint64 bytes);
// "45.3 MB/s".
QString rateText(double bytesPerSecond);
// "18 s", "3 min", "1 h 5 min": coarser as it grows, rounded up.
QString durationText(qint64 seconds);
// "412 MB of 1.2 GB, 45.3 MB/s, 18 s left"; without a total "412 MB,
// 45.3 MB/s"; without a measured speed the speed and the time are left out.
QString progressText(qint64 received, qint64 total, double bytesPerSecond);
// "Aurora Official 2.1.4": the client a text is about.
QString clientLabel(const ClientInfo& client);
// What the window says a download does: "Downloading Aurora Official 2.2.0",
// or, while an update fetches only the files that changed, "Updating Aurora
// Official to 2.2.0".
QString statusLabel(const ClientInfo& client, bool changedFilesOnly);
// "38 MB to download instead of 1.2 GB".
QString changedFilesText(qint64 toFetch, qint64 archiveSize);
// "12.0 MB of 38.0 MB instead of 1.2 GB, 45.3 MB/s, 1 s left".
QString changedFilesProgressText(qint64 received, qint64 toFetch, qint64 archiveSize,
                                 double bytesPerSecond);
// "resuming, 412 MB of 1.2 GB kept" (without a known total: "412 MB kept").
QString resumingText(qint64 kept, qint64 total);
// "The download of Aurora Official 2.1.4 can be resumed: 412 MB of 1.2 GB kept".
QString resumableText(const ClientInfo& client, qint64 kept);
// "Download failed: the connection was cut".
QString failedText(const QString& reason);

// "not enough disk space: 3.2 GB needed, 1.1 GB free".
QString notEnoughSpaceReason(qint64 needed, qint64 available);
// "Not enough disk space: 3.2 GB needed, 1.1 GB free".
QString notEnoughSpaceText(qint64 needed, qint64 available);

// The Range header for the bytes from `first` to `last` (-1: to the end).
QByteArray rangeHeader(qint64 first, qint64 last = -1);

// What an If-Range may carry: a strong ETag, else the Last-Modified date; a
// weak ETag cannot make a range conditional. Empty when neither is there.
QByteArray resumeValidator(const QByteArray& etag, const QByteArray& lastModified);

// Whether kept bytes may be completed by a range request. Without a validator
// the server cannot tell whether the file changed, so only a digest that is
// checked at the end makes a blind resume safe.
bool mayResume(qint64 kept, const QByteArray& validator, bool hasDigest);

// A "bytes a-b/total" Content-Range; total is -1 for "*". False when the
// header is not of that form.
struct ContentRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};
bool parseContentRange(const QByteArray& header, ContentRange* range);

// What the transfer asked for and what came back, as far as the answer's
// status and headers tell.
struct AnswerFacts
{
    qint64 askedFrom = -1; // the Range's first byte; -1 when no Range was sent
    qint64 askedLast = -1; // its last byte; -1 for "to the end"
    bool span = false;     // only these bytes will do: a whole file is no answer
    int status = 0;
    QByteArray contentRange;
    qint64 contentLength = -1;  // -1 when not announced
    qint64 expectedTotal = -1;  // the whole file's length as the manifest gives it
    QByteArray keptValidator;   // the validator of the bytes already kept
    QByteArray answerValidator; // the validator this answer carries
};

enum class Answer {
    Append,        // the body continues the kept bytes (or starts a fresh file)
    StartOver,     // the body is the whole file: drop what was kept, take it
    AskAgainWhole, // the kept bytes are of no use: drop them and ask for the whole file
    Refuse,        // the body must not be taken; the decision's result says why
    NotContent     // an error status: the reply's own end tells the reason
};

struct AnswerDecision
{
    Answer action = Answer::NotContent;
    TransferResult result; // for Refuse
    qint64 total = -1;     // the whole file's length when the answer tells it
};

AnswerDecision interpretAnswer(const AnswerFacts& facts);

} // namespace DownloadRules

#endif // DOWNLOADRULES_H
