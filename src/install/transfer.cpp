/*
 * Runs one HTTP GET as a series of attempts on the event loop, resuming from whatever the sink
 * holds. start() arms a zero timer, sendRequest() issues the request, onAnswer() judges the
 * headers, and onData() moves body bytes to the sink and then to the validators. The end of a
 * reply goes through onFinished() to conclude(), which either arms the timer for another attempt
 * or calls finish(). Failures found here are recorded by failNow(), and m_failed then stops
 * further reading until sendRequest() resets it. The sink's size gives the position in the file,
 * so sink and validators must be cleared together.
 */
#include "transfer.h"

#include "downloadrules.h"
#include "installlog.h"
#include "networkaccess.h"
#include "transfersink.h"
#include "transfervalidator.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Without a bound, Qt's network thread reads as fast as the server sends and
// queues it all for this thread: memory then grows with the file.
const qint64 readBufferBytes = 1024 * 1024;
// How soon to look again when a validator asked for a pause.
const int drainPauseMs = 1;

qint64 headerLength(const QNetworkReply& reply)
{
    // A missing header gives -1, which keeps an unknown length apart from an announced length of
    // 0.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

} // namespace

Transfer::Transfer(QObject* parent) : QObject(parent)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &Transfer::sendRequest);
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(drainPauseMs);
    // During a pause the waiting bytes have already been announced and no further readyRead may
    // come, so the timer makes onData() look again.
    connect(&m_drainTimer, &QTimer::timeout, this, &Transfer::onData);
}

Transfer::~Transfer()
{
    dropReply();
}

void Transfer::start(const Request& request, TransferSink* sink,
                     const QVector<TransferValidator*>& validators)
{
    // Cuts off a reply of an earlier run first, so that its signals cannot write into the new
    // sink.
    dropReply();
    m_retryTimer.stop();
    m_sink = sink;
    m_validators = validators;
    m_request = request;
    m_validator = request.validator;
    m_total = request.expectedTotal;
    m_attempt = 0;
    m_wireBytes = 0;
    m_askedWhole = false;
    m_result = TransferResult();
    m_running = true;
    if (m_sink->size() > 0 &&
        !DownloadRules::mayResume(m_sink->size(), m_validator, !m_validators.isEmpty())) {
        // On failure dropKept() deals with ending the run itself, so the request timer must not be
        // armed after it.
        if (!dropKept())
            return;
    } else if (m_sink->size() > 0) {
        for (TransferValidator* validator : qAsConst(m_validators))
            validator->takeKept(*m_sink);
    }
    m_retryTimer.start(0);
}

void Transfer::abort()
{
    if (!m_running)
        return;
    m_retryTimer.stop();
    failNow(
        TransferResult(TransferResult::Kind::Aborted, QStringLiteral("the download was stopped")));
    // Aborting a live reply may already have ended the run through onFinished(). Between attempts
    // there is no reply to do so, and the run ends here; the check keeps finished() from being
    // emitted twice.
    if (m_running)
        finish(m_failure);
}

qint64 Transfer::received() const
{
    return m_sink ? m_sink->size() : 0;
}

qint64 Transfer::total() const
{
    const qint64 end = spanEnd();
    return end < 0 ? -1 : end - m_request.first;
}

qint64 Transfer::spanEnd() const
{
    // The end is exclusive while last is inclusive: first 900 and last 999 give an end of 1000 and
    // a total() of 100. Without last, the end is the file's length, -1 while that is unknown.
    if (m_request.last >= 0)
        return m_request.last + 1;
    return m_total;
}

void Transfer::sendRequest()
{
    ++m_attempt;
    const qint64 end = spanEnd();
    // A Range from here on would hold no byte, so no request is sent. conclude() still lets the
    // validators judge the kept bytes.
    if (end >= 0 && m_request.first + m_sink->size() >= end) {
        // Everything is there already, kept whole by an earlier attempt.
        conclude(TransferResult::ok());
        return;
    }
    m_answered = false;
    m_skipBody = false;
    m_failed = false;
    m_failure = TransferResult();

    QNetworkRequest request(m_request.url);
    request.setTransferTimeout(m_request.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Byte positions must be those of the file, not of a compressed stream.
    request.setRawHeader("Accept-Encoding", "identity");
    const qint64 from = m_request.first + m_sink->size();
    // Stays -1 when no Range header is sent, which tells the answer's interpretation that the
    // whole file was asked for. A span sends Range even from byte 0.
    m_askedFrom = -1;
    if (from > 0 || m_request.span) {
        m_askedFrom = from;
        request.setRawHeader("Range", DownloadRules::rangeHeader(from, m_request.last));
        if (!m_validator.isEmpty())
            request.setRawHeader("If-Range", m_validator);
    }
    qCDebug(lcInstall) << "GET" << m_request.url.toDisplayString() << "attempt" << m_attempt
                       << "from" << from;
    m_reply = NetworkAccess::manager()->get(request);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::onAnswer);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onData);
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
}

void Transfer::onAnswer()
{
    if (m_answered || !m_reply || m_failed)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // m_answered stays false here, so a later signal can try again.
    if (status == 0)
        return; // not an HTTP answer yet
    m_answered = true;

    DownloadRules::AnswerFacts facts;
    facts.askedFrom = m_askedFrom;
    facts.askedLast = m_request.last;
    facts.span = m_request.span;
    facts.status = status;
    facts.contentRange = m_reply->rawHeader("Content-Range");
    facts.contentLength = headerLength(*m_reply);
    facts.expectedTotal = m_request.expectedTotal;
    facts.keptValidator = m_sink->size() > 0 ? m_validator : QByteArray();
    facts.answerValidator = DownloadRules::resumeValidator(m_reply->rawHeader("ETag"),
                                                           m_reply->rawHeader("Last-Modified"));
    const DownloadRules::AnswerDecision decision = DownloadRules::interpretAnswer(facts);

    switch (decision.action) {
    case DownloadRules::Answer::NotContent:
        // Only the body is skipped; the attempt's result comes from the reply itself in
        // onFinished().
        m_skipBody = true;
        return;
    case DownloadRules::Answer::Refuse:
        failNow(decision.result);
        return;
    case DownloadRules::Answer::AskAgainWhole:
        // The kept bytes are given up for a fresh request once per run; a second such answer
        // fails, or the two sides could go round without end.
        if (m_askedWhole) {
            failNow(TransferResult(TransferResult::Kind::Damaged,
                                   QStringLiteral("the archive is damaged (the server sends "
                                                  "other bytes than it announces)")));
            return;
        }
        m_askedWhole = true;
        qCDebug(lcInstall) << "the kept bytes are of another file; asking for the whole file";
        // The old reply goes first, so that none of its body reaches the emptied sink, and so that
        // a failing dropKept() finds no reply and ends the run at once.
        dropReply();
        m_validator.clear();
        if (dropKept()) {
            --m_attempt; // the same attempt, asked again
            sendRequest();
        }
        return;
    case DownloadRules::Answer::StartOver:
        qCDebug(lcInstall) << "the server sent the whole file; starting over";
        // The reply is kept, since its body is the whole file and fills the emptied sink from the
        // first byte.
        if (!dropKept())
            return;
        break;
    case DownloadRules::Answer::Append:
        break;
    }
    if (!facts.answerValidator.isEmpty())
        m_validator = facts.answerValidator;
    if (decision.total >= 0)
        m_total = decision.total;
    const qint64 end = spanEnd();
    // Without a Content-Length the rest of the span is used: an end of 1000 with 400 bytes held
    // from byte 0 leaves 600. With neither known, 0 is passed.
    const qint64 toCome = facts.contentLength >= 0
                              ? facts.contentLength
                              : (end >= 0 ? end - m_request.first - m_sink->size() : 0);
    const TransferResult room = m_sink->reserve(toCome);
    if (!room.isOk()) {
        failNow(room);
        return;
    }
    emit answered();
}

bool Transfer::canTake() const
{
    for (const TransferValidator* validator : m_validators) {
        if (validator->isBehind())
            return false;
    }
    return true;
}

void Transfer::onData()
{
    if (!m_reply || m_failed)
        return;
    // The headers must be judged before the body is read, because onAnswer() may have to empty the
    // sink first. It may also end the attempt, hence the second check below.
    if (!m_answered)
        onAnswer();
    if (m_failed || !m_reply)
        return;
    if (m_skipBody) {
        // The bytes are read only to be thrown away: left in place, they would fill the bounded
        // read buffer and could keep the reply from finishing.
        m_reply->readAll();
        return;
    }
    if (!canTake()) {
        // Qt's read buffer fills meanwhile, and the server is held back.
        if (!m_drainTimer.isActive())
            m_drainTimer.start();
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (!data.isEmpty())
        takeBody(data);
}

void Transfer::takeBody(const QByteArray& data)
{
    m_wireBytes += data.size();
    QByteArray piece = data;
    const qint64 end = spanEnd();
    const qint64 position = m_request.first + m_sink->size();
    bool tooLong = false;
    // Bytes past the end are cut off, but the good ones before it are still stored: with an end of
    // 1000, position 990 and 25 bytes received, 10 are written and the attempt then fails.
    if (end >= 0 && position + piece.size() > end) {
        piece.truncate(int(qMax<qint64>(end - position, 0)));
        tooLong = true;
    }
    if (!piece.isEmpty()) {
        if (!m_sink->write(piece.constData(), piece.size())) {
            failNow(m_sink->failure());
            return;
        }
        // Validators get a piece only after the sink took it, so they never count bytes the sink
        // refused.
        for (TransferValidator* validator : qAsConst(m_validators))
            validator->add(piece);
    }
    if (tooLong) {
        failNow(TransferResult(TransferResult::Kind::Damaged,
                               m_request.span
                                   ? QStringLiteral("the server sent more bytes than asked for")
                                   : QStringLiteral("the archive is damaged (it is longer "
                                                    "than announced)")));
        return;
    }
    emit progress(received(), total());
}

void Transfer::onFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    // A reply that has been replaced or dropped must not end the current attempt.
    if (!reply || reply != m_reply)
        return;
    if (!m_failed) {
        if (!m_answered)
            onAnswer();
        // Whatever is left arrived before the end: take it, pause or not.
        while (!m_failed && !m_skipBody && m_reply && m_reply->bytesAvailable() > 0)
            takeBody(m_reply->readAll());
    }
    // A failure recorded by failNow() wins over the reply's own error, which after an abort()
    // would only say that the request was cancelled.
    const TransferResult result =
        m_failed ? m_failure : TransferResult::fromReply(*reply, m_request.timeoutMs);
    dropReply();
    conclude(result);
}

void Transfer::conclude(TransferResult result)
{
    const qint64 end = spanEnd();
    // A reply can end without an error and still be short: 700 bytes held of 1000 count as Cut.
    // This comes before verify(), which is meant for complete bytes only.
    if (result.isOk() && end >= 0 && m_request.first + m_sink->size() < end)
        result = TransferResult(TransferResult::Kind::Cut, QStringLiteral("the connection was cut"),
                                result.httpStatus);
    // An empty file is an error only when its length was unknown; one announced as 0 bytes long
    // passes.
    if (result.isOk() && !m_request.span && m_sink->size() == 0 && end < 0)
        result = TransferResult(TransferResult::Kind::Empty,
                                QStringLiteral("the server sent an empty file"), result.httpStatus);
    if (result.isOk()) {
        for (TransferValidator* validator : qAsConst(m_validators)) {
            const TransferResult verdict = validator->verify();
            if (!verdict.isOk()) {
                result = verdict;
                break;
            }
        }
    }
    if (result.isTransient() && m_attempt < attempts()) {
        // Delays of 500 and 2000 allow three attempts: 500 ms after the first, 2000 ms after the
        // second, and the third is final. The sink is not emptied, so the next attempt goes on
        // from its size.
        const int pause = m_request.retryDelaysMs.value(m_attempt - 1);
        qCDebug(lcInstall) << "attempt" << m_attempt << "failed:" << result.reason << "; again in"
                           << pause << "ms";
        emit retrying(m_attempt + 1, attempts(), result);
        m_retryTimer.start(pause);
        return;
    }
    finish(result);
}

bool Transfer::dropKept()
{
    // Restarted together with the sink, or a digest would still cover bytes that are no longer
    // held.
    for (TransferValidator* validator : qAsConst(m_validators))
        validator->restart();
    if (m_sink->clear())
        return true;
    failNow(m_sink->failure());
    // With a reply still held, onFinished() brings the run to its end; without one nothing else
    // would. After false, callers must return at once.
    if (m_running && !m_reply)
        finish(m_failure);
    return false;
}

void Transfer::failNow(const TransferResult& result)
{
    // The first failure is kept, so that an abort following from it does not replace the reason.
    if (m_failed)
        return;
    m_failed = true;
    m_failure = result;
    m_drainTimer.stop();
    // Ends with finished(), which onFinished() turns into the end of the transfer.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void Transfer::dropReply()
{
    m_drainTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnected before the abort, so that finished() does not reach onFinished() for a reply
    // that is being given up.
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    // This can run inside one of the reply's own signals, where deleting it directly would destroy
    // the sender.
    reply->deleteLater();
}

void Transfer::finish(const TransferResult& result)
{
    m_retryTimer.stop();
    dropReply();
    m_running = false;
    m_result = result;
    // Emitted last, with the state already settled, so that a slot can read result() or call
    // start() again.
    emit finished(result);
}
