#include "backgroundwork.h"
#include "cachefilewriter.h"
#include "cachevalidators.h"
#include "testworkdir.h"

#include <QFile>
#include <QSemaphore>
#include <QtTest>

// The launcher's cache files (the offline manifest, the pictures) and the
// validators kept beside them.
class CacheFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void validatorsText_data();
    void validatorsText();
    void validatorsNeedTheirCopy();
    void newestWriteWins();
    void validatorsFollowTheirFile();
    void nothingToWriteKeepsTheFile();
};

void CacheFilesTest::validatorsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::newRow("both") << QByteArray("validators 1\nhttp://h/a.png\n\"5-1\"\nMon, 01 Jan 2024 "
                                        "00:00:00 GMT\n")
                          << true << "http://h/a.png" << QByteArray("\"5-1\"")
                          << QByteArray("Mon, 01 Jan 2024 00:00:00 GMT");
    QTest::newRow("ETag only") << QByteArray("validators 1\nhttp://h/a.png\nW/\"x\"\n\n") << true
                               << "http://h/a.png" << QByteArray("W/\"x\"") << QByteArray();
    QTest::newRow("another format") << QByteArray("validators 2\nhttp://h/a.png\n\"5-1\"\n\n")
                                    << false << "" << QByteArray() << QByteArray();
    QTest::newRow("cut short") << QByteArray("validators 1\nhttp://h/a.png\n\"5-1\"") << false << ""
                               << QByteArray() << QByteArray();
    QTest::newRow("a line too many")
        << QByteArray("validators 1\nhttp://h/a.png\n\"5-1\"\n\nmore\n") << false << ""
        << QByteArray() << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << "" << QByteArray() << QByteArray();
}

void CacheFilesTest::validatorsText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    const CacheValidators read = CacheValidators::parse(text);
    QCOMPARE(read.isEmpty(), !valid);
    QCOMPARE(read.url, url);
    QCOMPARE(read.etag, etag);
    QCOMPARE(read.lastModified, lastModified);
    if (valid) {
        QCOMPARE(read.serialize(), text);
        QVERIFY(read.appliesTo(url));
        QVERIFY(!read.appliesTo(url + "?other"));
    }
}

void CacheFilesTest::validatorsNeedTheirCopy()
{
    TestWorkDir dir;
    CacheValidators validators;
    validators.url = "http://h/a.png";
    validators.etag = "\"1\"";
    QVERIFY(CacheValidators::save("a.png", validators));
    QVERIFY(QFile::exists(dir.filePath("a.png.validators")));
    // Without the copy they describe, a 304 would point at nothing.
    QVERIFY(CacheValidators::load("a.png").isEmpty());
    QVERIFY(dir.write("a.png", "picture"));
    QCOMPARE(CacheValidators::load("a.png").etag, QByteArray("\"1\""));
    // A value that would break the file's lines is not kept.
    validators.etag = "\"1\"\nInjected: yes";
    QVERIFY(!CacheValidators::save("a.png", validators));
    QVERIFY(!QFile::exists(dir.filePath("a.png.validators")));
}

// Two writes of one file whose older one would land last: the newer one
// wins, and the older one is dropped rather than written over it.
void CacheFilesTest::newestWriteWins()
{
    TestWorkDir dir;
    const int droppedBefore = CacheFileWriter::droppedWrites();
    QSemaphore olderMayFinish;
    QSemaphore olderStarted;
    CacheFileWriter::write(
        "picture.png",
        [&] {
            olderStarted.release();
            olderMayFinish.acquire();
            return QByteArray("older");
        },
        CacheValidators());
    // The older write is under way before the newer one is even scheduled.
    QVERIFY(olderStarted.tryAcquire(1, 20000));
    CacheFileWriter::write("picture.png", QByteArray("newer"), CacheValidators());
    QTRY_COMPARE(dir.read("picture.png"), QByteArray("newer"));
    olderMayFinish.release();
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("picture.png"), QByteArray("newer"));
    QCOMPARE(CacheFileWriter::droppedWrites(), droppedBefore + 1);

    // Many writes of one file in a row: the last one scheduled is what stays.
    for (int i = 0; i < 200; ++i)
        CacheFileWriter::write("picture.png", QByteArray::number(i), CacheValidators());
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("picture.png"), QByteArray("199"));
}

void CacheFilesTest::validatorsFollowTheirFile()
{
    TestWorkDir dir;
    CacheValidators validators;
    validators.url = "http://h/launcher.xml";
    validators.etag = "\"2\"";
    CacheFileWriter::write("offline.txt", QByteArray("<launcher/>"), validators);
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("offline.txt"), QByteArray("<launcher/>"));
    QCOMPARE(CacheValidators::load("offline.txt").etag, QByteArray("\"2\""));
    // A copy from a server without validators leaves none of the old ones.
    CacheFileWriter::write("offline.txt", QByteArray("<launcher version=\"2\"/>"),
                           CacheValidators());
    BackgroundWork::waitForDone();
    QVERIFY(!QFile::exists(dir.filePath("offline.txt.validators")));
}

void CacheFilesTest::nothingToWriteKeepsTheFile()
{
    TestWorkDir dir;
    QVERIFY(dir.write("logo.png", "good"));
    CacheFileWriter::write(
        "logo.png", [] { return QByteArray(); }, CacheValidators());
    BackgroundWork::waitForDone();
    QCOMPARE(dir.read("logo.png"), QByteArray("good"));
}

QTEST_MAIN(CacheFilesTest)
#include "tst_cachefiles.moc"
