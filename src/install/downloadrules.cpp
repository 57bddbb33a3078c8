/*
 * Turns numbers and server answers of a download into user-facing texts and into decisions on how
 * to go on. Nothing is stored between calls: each result follows from the arguments alone, so the
 * functions can be called in any order and tested without a network. The texts build on one
 * another, with byteSizeText at the bottom and the rate, progress and disk space lines above it.
 * On the network side, rangeHeader, resumeValidator and mayResume serve the request, and
 * interpretAnswer judges the reply through partialAnswer or wholeAnswer. In this code a negative
 * size, total or last byte means unknown or open.
 */
#include "downloadrules.h"

#include <QList>
#include <QStringList>

#include <cmath>

namespace DownloadRules {

namespace {

const qint64 kilo = 1024;

QString scaled(double value, const char* unit)
{
    // One decimal would round 99.95 up to "100.0", so from there on the decimal is dropped: 99.94
    // gives "99.9" and 99.95 gives "100".
    const int decimals = value < 99.95 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(unit));
}

} // namespace

// Milliseconds, one pause before each further attempt: three pauses allow four attempts in all.
QVector<int> retryDelaysMs()
{
    return {1000, 4000, 16000};
}

QString retryText(const TransferResult& why, int attempt, int attempts)
{
    const QString count = QStringLiteral("(attempt %1 of %2)").arg(attempt).arg(attempts);
    if (why.kind == TransferResult::Kind::HttpStatus)
        return QStringLiteral("The server is busy, trying again ") + count;
    return QStringLiteral("Connection lost, resuming ") + count;
}

QString byteSizeText(qint64 bytes)
{
    // Below one KB the count is exact; a negative count reads as "0 bytes".
    if (bytes < kilo)
        return QStringLiteral("%1 bytes").arg(qMax<qint64>(bytes, 0));
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / kilo;
    int unit = 0;
    // 1023.96 KB would print as "1024 KB": move on before rounding gets there.
    while (value >= 999.5 && unit < 3) {
        // At 999.5 the whole-number form would already show four digits. 1023488 bytes are 999.5
        // KB, so they become 0.976 MB and print as "1.0 MB". TB is the last unit, so larger values
        // just grow there.
        value /= kilo;
        ++unit;
    }
    return scaled(value, units[unit]);
}

QString rateText(double bytesPerSecond)
{
    // Converting NaN or infinity to an integer is undefined, so such a rate counts as 0 before the
    // cast.
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 0)
        bytesPerSecond = 0;
    return byteSizeText(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

QString durationText(qint64 seconds)
{
    seconds = qMax<qint64>(seconds, 0);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // Minutes round up, so the estimate does not promise too little: 61 s gives "2 min". 3541 s
    // gives 60 minutes, which the hour branch below prints as "1 h".
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(rest);
}

QString progressText(qint64 received, qint64 total, double bytesPerSecond)
{
    const bool knownTotal = total > 0;
    QString text = byteSizeText(received);
    if (knownTotal)
        text += QStringLiteral(" of ") + byteSizeText(total);
    // Below one byte per second neither speed nor time is shown; this also keeps the division
    // below away from zero.
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 1)
        return text;
    text += QStringLiteral(", ") + rateText(bytesPerSecond);
    if (knownTotal && received < total) {
        const double left = double(total - received) / bytesPerSecond;
        text += QStringLiteral(", ") + durationText(qint64(std::llround(left))) +
                QStringLiteral(" left");
    }
    return text;
}

// Empty parts are skipped, so no doubled or trailing space appears.
QString clientLabel(const ClientInfo& client)
{
    QStringList words;
    for (const QString& word : {client.server, client.client, client.version}) {
        if (!word.isEmpty())
            words << word;
    }
    return words.join(QLatin1Char(' '));
}

QString statusLabel(const ClientInfo& client, bool changedFilesOnly)
{
    if (!changedFilesOnly)
        return QStringLiteral("Downloading ") + clientLabel(client);
    // The version is cleared in a copy, so it appears once, after "to", and not in the label as
    // well.
    ClientInfo named = client;
    named.version.clear();
    return QStringLiteral("Updating %1 to %2").arg(clientLabel(named), client.version);
}

QString changedFilesText(qint64 toFetch, qint64 archiveSize)
{
    return QStringLiteral("%1 to download instead of %2")
        .arg(byteSizeText(toFetch), byteSizeText(archiveSize));
}

// Reuses progressText and swaps its leading amounts for a longer form. This relies on progressText
// beginning with exactly "received of toFetch", as it does for a toFetch above 0; change the two
// together.
QString changedFilesProgressText(qint64 received, qint64 toFetch, qint64 archiveSize,
                                 double bytesPerSecond)
{
    QString text = progressText(received, toFetch, bytesPerSecond);
    const QString amounts = byteSizeText(received) + QStringLiteral(" of ") + byteSizeText(toFetch);
    return text.replace(0, amounts.size(),
                        amounts + QStringLiteral(" instead of ") + byteSizeText(archiveSize));
}

QString resumingText(qint64 kept, qint64 total)
{
    const QString amount = total > 0
                               ? byteSizeText(kept) + QStringLiteral(" of ") + byteSizeText(total)
                               : byteSizeText(kept);
    return QStringLiteral("resuming, ") + amount + QStringLiteral(" kept");
}

QString resumableText(const ClientInfo& client, qint64 kept)
{
    const QString amount =
        client.size > 0 ? byteSizeText(kept) + QStringLiteral(" of ") + byteSizeText(client.size)
                        : byteSizeText(kept);
    return QStringLiteral("The download of %1 can be resumed: %2 kept")
        .arg(clientLabel(client), amount);
}

QString failedText(const QString& reason)
{
    return QStringLiteral("Download failed: ") + reason;
}

QString notEnoughSpaceReason(qint64 needed, qint64 available)
{
    return QStringLiteral("not enough disk space: %1 needed, %2 free")
        .arg(byteSizeText(needed), byteSizeText(available));
}

QString notEnoughSpaceText(qint64 needed, qint64 available)
{
    QString text = notEnoughSpaceReason(needed, available);
    // The reason always starts with fixed text, so there is a first character to raise.
    text[0] = text[0].toUpper();
    return text;
}

// Both ends are inclusive, as HTTP counts them: 0 and 499 ask for 500 bytes. A negative last
// leaves the range open, as in "bytes=500-", which asks for the rest of the file.
QByteArray rangeHeader(qint64 first, qint64 last)
{
    QByteArray header = "bytes=" + QByteArray::number(first) + '-';
    if (last >= 0)
        header += QByteArray::number(last);
    return header;
}

// A weak tag ("W/") does not promise identical bytes, so it cannot vouch for a resumed file, and
// the modification date stands in. The result is empty when the server gave neither.
QByteArray resumeValidator(const QByteArray& etag, const QByteArray& lastModified)
{
    const QByteArray tag = etag.trimmed();
    if (!tag.isEmpty() && !tag.startsWith("W/"))
        return tag;
    return lastModified.trimmed();
}

// Kept bytes need some proof that they belong to the same file: a validator to compare with the
// server's, or a digest that exposes a wrong mix at the end.
bool mayResume(qint64 kept, const QByteArray& validator, bool hasDigest)
{
    return kept > 0 && (!validator.isEmpty() || hasDigest);
}

// On false, *range is left untouched. On true, first <= last, and last lies below the total where
// one is known.
bool parseContentRange(const QByteArray& header, ContentRange* range)
{
    // "bytes 100-199/1000" or "bytes 100-199/*"
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const QList<QByteArray> spanAndTotal = text.mid(6).trimmed().split('/');
    if (spanAndTotal.size() != 2)
        return false;
    const QList<QByteArray> bounds = spanAndTotal[0].split('-');
    if (bounds.size() != 2)
        return false;
    bool firstOk = false, lastOk = false, totalOk = true;
    ContentRange parsed;
    parsed.first = bounds[0].trimmed().toLongLong(&firstOk);
    parsed.last = bounds[1].trimmed().toLongLong(&lastOk);
    if (spanAndTotal[1].trimmed() != "*")
        parsed.total = spanAndTotal[1].trimmed().toLongLong(&totalOk);
    if (!firstOk || !lastOk || !totalOk || parsed.first < 0 || parsed.last < parsed.first ||
        (parsed.total >= 0 && parsed.last >= parsed.total))
        return false;
    *range = parsed;
    return true;
}

namespace {

TransferResult damaged(const QString& why)
{
    return TransferResult(TransferResult::Kind::Damaged,
                          QStringLiteral("the archive is damaged (") + why + QLatin1Char(')'));
}

TransferResult wrongLength(qint64 offered, qint64 expected)
{
    return damaged(
        QStringLiteral("the server offers %1 bytes, %2 were announced").arg(offered).arg(expected));
}

AnswerDecision decide(Answer action, qint64 total = -1)
{
    AnswerDecision decision;
    decision.action = action;
    decision.total = total;
    return decision;
}

AnswerDecision refuse(const TransferResult& result)
{
    AnswerDecision decision;
    decision.action = Answer::Refuse;
    decision.result = result;
    return decision;
}

// Judges a 206 reply. Its bytes are appended only if they come from the same file and cover just
// the asked range; the lengths are checked after that.
AnswerDecision partialAnswer(const AnswerFacts& facts)
{
    ContentRange range;
    if (facts.askedFrom < 0 || !parseContentRange(facts.contentRange, &range))
        return refuse(damaged(QStringLiteral("the server sent a part nobody asked for")));
    // A validator missing on either side counts as a match; only two differing ones prove that the
    // file changed.
    const bool sameFile = facts.keptValidator.isEmpty() || facts.answerValidator.isEmpty() ||
                          facts.answerValidator == facts.keptValidator;
    const bool wantedStart = range.first == facts.askedFrom;
    // An open request must run to the file's end: asked from 500, "bytes 500-999/1000" passes
    // since 999 is 1000 - 1. With a "*" total the end cannot be checked and is accepted.
    const bool wantedEnd = facts.askedLast < 0 ? range.total < 0 || range.last == range.total - 1
                                               : range.last == facts.askedLast;
    if (!sameFile || !wantedStart || !wantedEnd) {
        // A span has no use for the whole file, so it is refused; a resumed download can still
        // drop the range and ask again.
        if (facts.span)
            return refuse(damaged(QStringLiteral("the server sent other bytes than asked for")));
        return decide(Answer::AskAgainWhole);
    }
    // The span is inclusive, hence the + 1: 500-999 must announce 500 bytes.
    if (facts.contentLength >= 0 && facts.contentLength != range.last - range.first + 1)
        return refuse(damaged(QStringLiteral("its part does not match its length")));
    if (facts.expectedTotal >= 0 && range.total >= 0 && range.total != facts.expectedTotal)
        return refuse(wrongLength(range.total, facts.expectedTotal));
    return decide(Answer::Append, range.total >= 0 ? range.total : facts.expectedTotal);
}

// Judges a 2xx reply other than 206, whose body is the whole file from its first byte.
AnswerDecision wholeAnswer(const AnswerFacts& facts)
{
    if (facts.span)
        return refuse(TransferResult(TransferResult::Kind::RangeIgnored,
                                     QStringLiteral("the server does not send parts of files")));
    if (facts.expectedTotal >= 0 && facts.contentLength >= 0 &&
        facts.contentLength != facts.expectedTotal)
        return refuse(wrongLength(facts.contentLength, facts.expectedTotal));
    const qint64 total = facts.expectedTotal >= 0 ? facts.expectedTotal : facts.contentLength;
    // After a request from a later byte, appending would put the file's start behind the kept
    // bytes, so the part has to begin anew.
    return decide(facts.askedFrom > 0 ? Answer::StartOver : Answer::Append, total);
}

} // namespace

AnswerDecision interpretAnswer(const AnswerFacts& facts)
{
    // 206 must be tested first, as it also falls in the 2xx range below.
    if (facts.status == 206)
        return partialAnswer(facts);
    if (facts.status >= 200 && facts.status < 300)
        return wholeAnswer(facts);
    // Nothing of the file lies at or after the asked byte: the kept bytes are
    // of another, shorter file.
    if (facts.status == 416 && facts.askedFrom > 0 && !facts.span)
        return decide(Answer::AskAgainWhole);
    return decide(Answer::NotContent);
}

} // namespace DownloadRules
