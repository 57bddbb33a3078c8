/*
 * Checks a stored serial number that can only go up, kept as text in manifest-serial.txt. Each
 * test creates its TestWorkDir before using AcceptedSerial, and mostly reads back through a fresh
 * object, so the number has to come from the file.
 */
#include "acceptedserial.h"
#include "testworkdir.h"

#include <QtTest>

class AcceptedSerialTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAtZero();
    void onlyRises();
    void unreadableCountsAsNone_data();
    void unreadableCountsAsNone();
    void unwritable();
};

void AcceptedSerialTest::startsAtZero()
{
    TestWorkDir dir;
    QCOMPARE(AcceptedSerial().highest(), qint64(0));
}

void AcceptedSerialTest::onlyRises()
{
    TestWorkDir dir;
    const AcceptedSerial serial;
    QVERIFY(serial.raiseTo(7));
    QCOMPARE(dir.read("manifest-serial.txt"), QByteArray("7\n"));
    // A lower number still returns true; the 7 already stored simply stays.
    QVERIFY(serial.raiseTo(3));
    QCOMPARE(serial.highest(), qint64(7));
    QVERIFY(serial.raiseTo(7));
    // Too large for 32 bits, so it shows the value survives the file as a qint64.
    QVERIFY(serial.raiseTo(999999999999));
    QCOMPARE(AcceptedSerial().highest(), qint64(999999999999));
    // Written through a temporary file: nothing else is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"manifest-serial.txt"});
}

void AcceptedSerialTest::unreadableCountsAsNone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a number") << QByteArray("seven\n");
    QTest::newRow("negative") << QByteArray("-3\n");
}

void AcceptedSerialTest::unreadableCountsAsNone()
{
    QFETCH(QByteArray, content);
    TestWorkDir dir;
    QVERIFY(dir.write("manifest-serial.txt", content));
    QCOMPARE(AcceptedSerial().highest(), qint64(0));
    // Unusable content must not block later raises: 2 beats the 0 it counts as.
    QVERIFY(AcceptedSerial().raiseTo(2));
    QCOMPARE(AcceptedSerial().highest(), qint64(2));
}

void AcceptedSerialTest::unwritable()
{
    TestWorkDir dir;
    // A folder under the file's own name makes the write fail, even for a user whom file
    // permissions would not stop.
    QVERIFY(QDir(dir.path()).mkdir("manifest-serial.txt"));
    QVERIFY(!AcceptedSerial().raiseTo(4));
    QCOMPARE(AcceptedSerial().highest(), qint64(0));
}

QTEST_GUILESS_MAIN(AcceptedSerialTest)
#include "tst_acceptedserial.moc"
