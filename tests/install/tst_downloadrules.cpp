/*
 * Checks pure functions that word a client download's progress and decide what to do with an HTTP
 * answer. For the table-driven tests, a _data slot declares typed columns and adds named rows, and
 * Qt Test then runs the slot of the same name once per row, which fetches the cells by column name
 * and compares one call with them. The other tests compare literal calls directly. Nothing is
 * shared between tests but the size constants, so they can run in any order. The largest table
 * feeds interpretAnswer, where request, answer head and stored validator together lead to one
 * decision.
 */
#include "downloadrules.h"

#include <QtTest>

using Kind = TransferResult::Kind;
using DownloadRules::Answer;
// Qt Test keeps table cells by metatype, so both enums are made known here, at global scope and
// ahead of the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(TransferResult::Kind)
Q_DECLARE_METATYPE(DownloadRules::Answer)

// The rules of a client download that need neither network nor disk.
class DownloadRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void retrySchedule();
    void retryText_data();
    void retryText();
    void byteSizeText_data();
    void byteSizeText();
    void durationText_data();
    void durationText();
    void progressText_data();
    void progressText();
    void windowTexts();
    void changedFilesTexts();
    void spaceTexts();
    void rangeHeader_data();
    void rangeHeader();
    void resumeValidator_data();
    void resumeValidator();
    void mayResume_data();
    void mayResume();
    void contentRange_data();
    void contentRange();
    void interpretAnswer_data();
    void interpretAnswer();
};

namespace {

// The units are powers of 1024, and their 64-bit type matters twice: 250 * GB would overflow an
// int, and a cell must have exactly the type its column was declared with.
const qint64 KB = 1024;
const qint64 MB = 1024 * KB;
const qint64 GB = 1024 * MB;

} // namespace

// The list is compared whole, so its length is fixed along with its values. Each pause is four
// times the one before, 21 seconds in all.
void DownloadRulesTest::retrySchedule()
{
    // Three more attempts after the first, with growing pauses.
    QCOMPARE(DownloadRules::retryDelaysMs(), (QVector<int>{1000, 4000, 16000}));
}

// The kind picks the wording: a cut, a refused connection and a timeout all read as a lost
// connection, while an HTTP status reads as a busy server. The literals are stored as QString, as
// the column asks.
void DownloadRulesTest::retryText_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("text");
    QTest::newRow("cut") << Kind::Cut << 2 << "Connection lost, resuming (attempt 2 of 4)";
    QTest::newRow("refused") << Kind::Refused << 3 << "Connection lost, resuming (attempt 3 of 4)";
    QTest::newRow("no data") << Kind::TimedOut << 4 << "Connection lost, resuming (attempt 4 of 4)";
    QTest::newRow("busy server") << Kind::HttpStatus << 2
                                 << "The server is busy, trying again (attempt 2 of 4)";
}

void DownloadRulesTest::retryText()
{
    QFETCH(Kind, kind);
    QFETCH(int, attempt);
    QFETCH(QString, text);
    // The reason "why" and the status 503 go into every row, including those that are no HTTP
    // failure, so the expected texts also show that neither gets into the wording.
    QCOMPARE(DownloadRules::retryText(TransferResult(kind, "why", 503), attempt, 4), text);
}

// Below 1024 the count is given in whole bytes. Above that the text has one decimal while the
// number is below 100 and none from 100 on.
void DownloadRulesTest::byteSizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0 bytes";
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    QTest::newRow("just under a KB") << qint64(1023) << "1023 bytes";
    QTest::newRow("one KB") << KB << "1.0 KB";
    // The product is a double and has to be cast to fit the qint64 column. The cast drops a
    // fraction of a byte, too little to change the one decimal shown.
    QTest::newRow("one decimal below 100") << qint64(45.3 * MB) << "45.3 MB";
    QTest::newRow("none from 100 on") << 412 * MB << "412 MB";
    // These 1023676 bytes are 999.68 KB, which would print as 1000 KB, so the next unit is taken
    // and 0.98 MB becomes 1.0 MB. Plain bytes have no such limit, as the 1023 row shows.
    QTest::newRow("would round to 1000 KB") << 999 * KB + 700 << "1.0 MB";
    QTest::newRow("GB") << qint64(1.2 * GB) << "1.2 GB";
    QTest::newRow("3.2 GB") << qint64(3.2 * GB) << "3.2 GB";
    QTest::newRow("beyond 32 bits") << 250 * GB << "250 GB";
    QTest::newRow("negative is nothing") << qint64(-5) << "0 bytes";
}

void DownloadRulesTest::byteSizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(DownloadRules::byteSizeText(bytes), text);
}

// Seconds are shown as they are below a minute. From 60 on the time is rounded up to whole
// minutes, so 61 seconds already read as 2 min. Negative input counts as zero.
void DownloadRulesTest::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(18) << "18 s";
    QTest::newRow("a minute, rounded up") << qint64(61) << "2 min";
    QTest::newRow("exactly a minute") << qint64(60) << "1 min";
    // 3541 seconds round up to 60 minutes, which carry into a full hour, and the zero minutes are
    // then left out instead of giving "60 min" or "1 h 0 min".
    QTest::newRow("almost an hour") << qint64(59 * 60 + 1) << "1 h";
    // 3900 seconds are 65 minutes, hence one hour and five.
    QTest::newRow("hours and minutes") << qint64(3900) << "1 h 5 min";
    QTest::newRow("negative") << qint64(-3) << "0 s";
}

void DownloadRulesTest::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(DownloadRules::durationText(seconds), text);
}

// The text is put together from what is known: the total, the speed and the time left drop out one
// by one when they are missing or say nothing.
void DownloadRulesTest::progressText_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("text");
    // 1.2 GB are 1228.8 MB, so 816.8 MB are left, and at 45.3 MB/s that takes 18.03 seconds, shown
    // as 18 s. Seconds are therefore not rounded up as minutes are.
    QTest::newRow("the example") << 412 * MB << qint64(1.2 * GB) << 45.3 * MB
                                 << "412 MB of 1.2 GB, 45.3 MB/s, 18 s left";
    // A total of -1 stands for unknown, and without it no time left can be worked out either, so
    // both parts go.
    QTest::newRow("no total") << 412 * MB << qint64(-1) << 45.3 * MB << "412 MB, 45.3 MB/s";
    // A speed of zero would make the time left a division by zero, so speed and time are both left
    // out.
    QTest::newRow("no speed yet") << qint64(0) << 10 * MB << 0.0 << "0 bytes of 10.0 MB";
    // With nothing left to fetch the time part is dropped, but the speed stays.
    QTest::newRow("all there") << 10 * MB << 10 * MB << 5.0 * MB << "10.0 MB of 10.0 MB, 5.0 MB/s";
    // The missing 10 MB are 10240 KB, which take 102.4 seconds at 100 KB/s, and that rounds up to
    // two minutes.
    QTest::newRow("slow") << 10 * MB << 20 * MB << 100.0 * KB
                          << "10.0 MB of 20.0 MB, 100 KB/s, 2 min left";
    // Comparisons with NaN are false, so a plain test for a speed of zero or less would let it
    // through. It has to be treated like no speed at all.
    QTest::newRow("not a number") << 1 * MB << 2 * MB << qQNaN() << "1.0 MB of 2.0 MB";
}

void DownloadRulesTest::progressText()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(QString, text);
    QCOMPARE(DownloadRules::progressText(received, total, speed), text);
}

// These texts are fixed by direct calls, since each function needs just one or two cases.
void DownloadRulesTest::windowTexts()
{
    ClientInfo client("2.1.4", "http://127.0.0.1/a.zip", "Official", "Aurora");
    QCOMPARE(DownloadRules::clientLabel(client), QString("Aurora Official 2.1.4"));
    // A client without any names gives an empty label, with no spaces left over from joining the
    // empty parts.
    QCOMPARE(DownloadRules::clientLabel(ClientInfo()), QString());
    QCOMPARE(DownloadRules::resumingText(412 * MB, qint64(1.2 * GB)),
             QString("resuming, 412 MB of 1.2 GB kept"));
    QCOMPARE(DownloadRules::resumingText(412 * MB, -1), QString("resuming, 412 MB kept"));
    // resumableText gets no total as an argument. It takes the 1.2 GB from the client's size, so
    // the field has to be set before the call.
    client.size = qint64(1.2 * GB);
    QCOMPARE(
        DownloadRules::resumableText(client, 412 * MB),
        QString("The download of Aurora Official 2.1.4 can be resumed: 412 MB of 1.2 GB kept"));
    QCOMPARE(DownloadRules::failedText("the connection was cut"),
             QString("Download failed: the connection was cut"));
}

// Covers the wording for fetching changed files, where the amount to download (38 MB) and the size
// of the whole client (1.2 GB) are two different totals.
void DownloadRulesTest::changedFilesTexts()
{
    const ClientInfo client("2.2.0", "http://127.0.0.1/a.zip", "Official", "Aurora");
    // The flag chooses between a download and an update. The update form puts "to" between name
    // and version, so it is not just another word in front of the label.
    QCOMPARE(DownloadRules::statusLabel(client, false),
             QString("Downloading Aurora Official 2.2.0"));
    QCOMPARE(DownloadRules::statusLabel(client, true),
             QString("Updating Aurora Official to 2.2.0"));
    QCOMPARE(DownloadRules::changedFilesText(38 * MB, qint64(1.2 * GB)),
             QString("38.0 MB to download instead of 1.2 GB"));
    // The time left is counted against the 38 MB and not the 1.2 GB: 26 MB remain, which take 2
    // seconds at 13 MB/s.
    QCOMPARE(DownloadRules::changedFilesProgressText(12 * MB, 38 * MB, qint64(1.2 * GB), 13.0 * MB),
             QString("12.0 MB of 38.0 MB instead of 1.2 GB, 13.0 MB/s, 2 s left"));
    QCOMPARE(DownloadRules::changedFilesProgressText(0, 38 * MB, qint64(1.2 * GB), 0.0),
             QString("0 bytes of 38.0 MB instead of 1.2 GB"));
}

// The two texts differ in their first letter alone. The capital one stands as a sentence, the
// lower-case one fits behind a colon, as the reason given to failedText does.
void DownloadRulesTest::spaceTexts()
{
    QCOMPARE(DownloadRules::notEnoughSpaceText(qint64(3.2 * GB), qint64(1.1 * GB)),
             QString("Not enough disk space: 3.2 GB needed, 1.1 GB free"));
    QCOMPARE(DownloadRules::notEnoughSpaceReason(qint64(3.2 * GB), qint64(1.1 * GB)),
             QString("not enough disk space: 3.2 GB needed, 1.1 GB free"));
}

// Both ends of a byte range are inclusive, so 100 to 199 asks for 100 bytes. A last byte of -1
// leaves the range open to the end of the file.
void DownloadRulesTest::rangeHeader_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("the rest") << qint64(1000) << qint64(-1) << QByteArray("bytes=1000-");
    QTest::newRow("a span") << qint64(100) << qint64(199) << QByteArray("bytes=100-199");
    // Zero is a real first byte and not a sign that no range is wanted: 0 to 21 asks for 22 bytes.
    QTest::newRow("from the start") << qint64(0) << qint64(21) << QByteArray("bytes=0-21");
    QTest::newRow("beyond 32 bits") << 5 * GB << qint64(-1) << QByteArray("bytes=5368709120-");
}

void DownloadRulesTest::rangeHeader()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QByteArray, header);
    QCOMPARE(DownloadRules::rangeHeader(first, last), header);
}

// The validator is what a resumed request sends to make sure the file is still the same. A strong
// ETag comes first, then the date, which is passed on unchanged, and an empty result means that
// there is none.
void DownloadRulesTest::resumeValidator_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("validator");
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    QTest::newRow("strong ETag") << QByteArray("\"5f-1a\"") << date << QByteArray("\"5f-1a\"");
    // A weak ETag promises equivalent content, not the same bytes, so it cannot vouch for joining
    // two parts of a file. The date is used although an ETag is there.
    QTest::newRow("weak ETag: the date") << QByteArray("W/\"5f-1a\"") << date << date;
    QTest::newRow("date alone") << QByteArray() << date << date;
    QTest::newRow("weak ETag alone") << QByteArray("W/\"5f\"") << QByteArray() << QByteArray();
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
}

void DownloadRulesTest::resumeValidator()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, validator);
    QCOMPARE(DownloadRules::resumeValidator(etag, lastModified), validator);
}

// Resuming needs kept bytes and some way to notice a changed file: a validator before the
// transfer, or a digest after it. One of the two is enough.
void DownloadRulesTest::mayResume_data()
{
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<QByteArray>("validator");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("resume");
    QTest::newRow("nothing kept") << qint64(0) << QByteArray("\"a\"") << true << false;
    QTest::newRow("validator") << qint64(10) << QByteArray("\"a\"") << false << true;
    QTest::newRow("digest alone") << qint64(10) << QByteArray() << true << true;
    // With neither, the rest of a different file could be joined to the kept bytes and nobody
    // would notice.
    QTest::newRow("neither: blind") << qint64(10) << QByteArray() << false << false;
}

void DownloadRulesTest::mayResume()
{
    QFETCH(qint64, kept);
    QFETCH(QByteArray, validator);
    QFETCH(bool, digest);
    QFETCH(bool, resume);
    QCOMPARE(DownloadRules::mayResume(kept, validator, digest), resume);
}

// A header is accepted when its unit is bytes, its ends are in order and its last byte lies within
// the total. An unknown total, written as a star, is valid and reads as -1.
void DownloadRulesTest::contentRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::newRow("plain") << QByteArray("bytes 100-199/1000") << true << qint64(100) << qint64(199)
                           << qint64(1000);
    QTest::newRow("unknown total")
        << QByteArray("bytes 0-9/*") << true << qint64(0) << qint64(9) << qint64(-1);
    // This form names no span, just the file's length. The 1000 is not handed on, and the total
    // stays -1 like the other fields.
    QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << false << qint64(-1) << qint64(-1)
                                 << qint64(-1);
    // Positions count from zero and the last one is inclusive, so 999 is the highest a file of
    // 1000 bytes can have.
    QTest::newRow("last past the total")
        << QByteArray("bytes 0-1000/1000") << false << qint64(-1) << qint64(-1) << qint64(-1);
    QTest::newRow("backwards") << QByteArray("bytes 9-0/10") << false << qint64(-1) << qint64(-1)
                               << qint64(-1);
    QTest::newRow("other unit") << QByteArray("items 0-9/10") << false << qint64(-1) << qint64(-1)
                                << qint64(-1);
    QTest::newRow("empty") << QByteArray() << false << qint64(-1) << qint64(-1) << qint64(-1);
}

void DownloadRulesTest::contentRange()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, valid);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    // The fields are compared after a failed parse too. They must read -1 then, so that no
    // half-read numbers can be taken for a range.
    DownloadRules::ContentRange range;
    QCOMPARE(DownloadRules::parseContentRange(header, &range), valid);
    QCOMPARE(range.first, first);
    QCOMPARE(range.last, last);
    QCOMPARE(range.total, total);
}

// A row holds the request, the head of its answer and the decision expected from them. The cells
// are matched to the columns by order, so a new column needs its cell at the same place in every
// row.
void DownloadRulesTest::interpretAnswer_data()
{
    // An askedFrom of -1 means that no range was asked for, and an askedLast of -1 that the range
    // runs to the end. For a span both are set.
    QTest::addColumn<qint64>("askedFrom");
    QTest::addColumn<qint64>("askedLast");
    QTest::addColumn<bool>("span");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<qint64>("expectedTotal");
    // The validator stored with the kept bytes and the one that came with this answer. If they
    // differ, the file has changed in between.
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Answer>("action");
    QTest::addColumn<Kind>("kind"); // of a refusal
    // Compared for Append and StartOver alone. In the other rows the -1 is a filler, as Kind::Ok
    // is where nothing is refused.
    QTest::addColumn<qint64>("total");

    const qint64 none = -1;
    const QByteArray tag = "\"v1\"";
    const QByteArray other = "\"v2\"";
    // Whole files, first request.
    QTest::newRow("200, fresh") << none << none << false << 200 << QByteArray() << qint64(1000)
                                << none << QByteArray() << tag << Answer::Append << Kind::Ok
                                << qint64(1000);
    QTest::newRow("200, size agrees")
        << none << none << false << 200 << QByteArray() << qint64(1000) << qint64(1000)
        << QByteArray() << tag << Answer::Append << Kind::Ok << qint64(1000);
    // The head of the answer alone shows that the length is wrong, so it is refused before a body
    // has been taken.
    QTest::newRow("200, Content-Length disagrees with size: fails at once")
        << none << none << false << 200 << QByteArray() << qint64(999) << qint64(1000)
        << QByteArray() << tag << Answer::Refuse << Kind::Damaged << none;
    QTest::newRow("200 without length: the size counts")
        << none << none << false << 200 << QByteArray() << none << qint64(1000) << QByteArray()
        << tag << Answer::Append << Kind::Ok << qint64(1000);
    // Resuming a whole file from byte 400.
    QTest::newRow("206 appends") << qint64(400) << none << false << 206
                                 << QByteArray("bytes 400-999/1000") << qint64(600) << qint64(1000)
                                 << tag << tag << Answer::Append << Kind::Ok << qint64(1000);
    // The answer starts at byte 0 and not at 400. Appended to the 400 kept bytes, everything in it
    // would end up 400 bytes too far along.
    QTest::newRow("206 from elsewhere: ask for the whole file")
        << qint64(400) << none << false << 206 << QByteArray("bytes 0-999/1000") << qint64(1000)
        << none << tag << tag << Answer::AskAgainWhole << Kind::Ok << none;
    // The range is the one asked for, but "v2" instead of "v1" shows that it belongs to another
    // file, and joining it would mix the two.
    QTest::newRow("206 of a changed file: ask for the whole file")
        << qint64(400) << none << false << 206 << QByteArray("bytes 400-999/1000") << qint64(600)
        << none << tag << other << Answer::AskAgainWhole << Kind::Ok << none;
    // The request was open to the end, yet bytes 500 to 999 are missing from the answer.
    QTest::newRow("206 short of the end: ask for the whole file")
        << qint64(400) << none << false << 206 << QByteArray("bytes 400-499/1000") << qint64(100)
        << none << tag << tag << Answer::AskAgainWhole << Kind::Ok << none;
    // Here the file itself is 900 bytes long where 1000 were announced. That is refused, while an
    // answer with merely the wrong range leads to a new request.
    QTest::newRow("206 of another length than announced")
        << qint64(400) << none << false << 206 << QByteArray("bytes 400-899/900") << qint64(500)
        << qint64(1000) << tag << tag << Answer::Refuse << Kind::Damaged << none;
    // Bytes 400 to 999 are 600 bytes, so a length of 599 contradicts the answer's own range.
    QTest::newRow("206 whose length does not match its range")
        << qint64(400) << none << false << 206 << QByteArray("bytes 400-999/1000") << qint64(599)
        << none << tag << tag << Answer::Refuse << Kind::Damaged << none;
    QTest::newRow("206 without a range")
        << qint64(400) << none << false << 206 << QByteArray() << qint64(600) << none << tag << tag
        << Answer::Refuse << Kind::Damaged << none;
    // Nobody asked for a range, so taking these ten bytes would pass off a fragment as the file.
    QTest::newRow("206 unasked") << none << none << false << 206 << QByteArray("bytes 0-9/1000")
                                 << qint64(10) << none << QByteArray() << tag << Answer::Refuse
                                 << Kind::Damaged << none;
    // The whole file is already on its way in this answer, so it is used from the first byte and
    // no second request is needed. The kept bytes no longer count.
    QTest::newRow("200 to a range: start over")
        << qint64(400) << none << false << 200 << QByteArray() << qint64(1000) << qint64(1000)
        << tag << other << Answer::StartOver << Kind::Ok << qint64(1000);
    // The file has shrunk to 300 bytes, so nothing follows byte 400. Unlike a 200, a 416 brings no
    // file content, which is why another request has to follow.
    QTest::newRow("416: start over")
        << qint64(400) << none << false << 416 << QByteArray("bytes */300") << qint64(0) << none
        << tag << tag << Answer::AskAgainWhole << Kind::Ok << none;
    // The body is an error message and must not get into the file. What the status means is left
    // to whoever handles the reply.
    QTest::newRow("503: the reply tells")
        << qint64(400) << none << false << 503 << QByteArray() << qint64(10) << none << tag
        << QByteArray() << Answer::NotContent << Kind::Ok << none;
    QTest::newRow("404: the reply tells")
        << none << none << false << 404 << QByteArray() << qint64(10) << none << QByteArray()
        << QByteArray() << Answer::NotContent << Kind::Ok << none;
    // Spans, as a delta update asks for them.
    QTest::newRow("span: 206") << qint64(100) << qint64(199) << true << 206
                               << QByteArray("bytes 100-199/1000") << qint64(100) << none
                               << QByteArray() << tag << Answer::Append << Kind::Ok << qint64(1000);
    // A whole-file download would start over with this 200, but a caller who wants 100 bytes from
    // the middle cannot use it. The refusal has its own kind, to tell it from damage.
    QTest::newRow("span: the whole file is no answer")
        << qint64(100) << qint64(199) << true << 200 << QByteArray() << qint64(1000) << none
        << QByteArray() << tag << Answer::Refuse << Kind::RangeIgnored << none;
    // The 51 bytes agree with their own range but end 49 short of what was asked. A span is
    // refused then, where a resumed file would be asked for again.
    QTest::newRow("span: other bytes")
        << qint64(100) << qint64(199) << true << 206 << QByteArray("bytes 100-150/1000")
        << qint64(51) << none << QByteArray() << tag << Answer::Refuse << Kind::Damaged << none;
    // Bytes 2000 to 2099 lie beyond the end of the file. Asking for the whole file is no way out
    // for a span, so the 416 is passed on as an error.
    QTest::newRow("span: 416 is an error")
        << qint64(2000) << qint64(2099) << true << 416 << QByteArray("bytes */1000") << qint64(0)
        << none << QByteArray() << tag << Answer::NotContent << Kind::Ok << none;
}

// Copies the row into the facts, gets the decision and then compares just the fields that have a
// meaning for the expected action.
void DownloadRulesTest::interpretAnswer()
{
    QFETCH(qint64, askedFrom);
    QFETCH(qint64, askedLast);
    QFETCH(bool, span);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, contentLength);
    QFETCH(qint64, expectedTotal);
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, answer);
    QFETCH(Answer, action);
    QFETCH(Kind, kind);
    QFETCH(qint64, total);
    DownloadRules::AnswerFacts facts;
    facts.askedFrom = askedFrom;
    facts.askedLast = askedLast;
    facts.span = span;
    facts.status = status;
    facts.contentRange = contentRange;
    facts.contentLength = contentLength;
    facts.expectedTotal = expectedTotal;
    facts.keptValidator = kept;
    facts.answerValidator = answer;

    const DownloadRules::AnswerDecision decision = DownloadRules::interpretAnswer(facts);
    QCOMPARE(decision.action, action);
    // A refusal is final: it has to say why, and it must not count as transient, or it would look
    // like a failure worth another attempt.
    if (action == Answer::Refuse) {
        QCOMPARE(decision.result.kind, kind);
        QVERIFY(!decision.result.reason.isEmpty());
        QVERIFY(!decision.result.isTransient());
    } else if (action == Answer::Append || action == Answer::StartOver) {
        QCOMPARE(decision.total, total);
    }
}

// The tests need no window, so a core application is enough. As the class is declared in a source
// file, moc's output has to be included below for its slots to be found.
QTEST_GUILESS_MAIN(DownloadRulesTest)
#include "tst_downloadrules.moc"
