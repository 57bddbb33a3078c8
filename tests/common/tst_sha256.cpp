/*
 * Checks Sha256 against published digests through hexOf, then against Qt's own hash with the data
 * fed in pieces through addData and result.
 */
#include "sha256.h"

#include <QCryptographicHash>
#include <QtTest>

class Sha256Test : public QObject
{
    Q_OBJECT
private slots:
    void knownDigests_data();
    void knownDigests();
    void piecesMatchWhole();
};

void Sha256Test::knownDigests_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QByteArray()
                           << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc")
                         << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length (56
    // + 1 + 8 = 65), so the padding spills into a second block.
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
}

void Sha256Test::knownDigests()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, hex);
    QCOMPARE(Sha256::hexOf(data), hex);
}

void Sha256Test::piecesMatchWhole()
{
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data += char(i * 7919 % 251);
    const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    // Odd piece sizes cross the 64-byte blocks everywhere.
    Sha256 digest;
    // Pieces run 1, 4, 13, 40, 121, 364, 72 and so on, between 1 and 1021. The position must
    // advance before the piece changes, and qMin trims the last piece to what is left.
    for (int at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 1021 + 1)
        digest.addData(data.constData() + at, qMin<qint64>(piece, data.size() - at));
    QCOMPARE(digest.result(), expected);
    // After a result it starts again from nothing.
    digest.addData(QByteArray("abc"));
    QCOMPARE(digest.result().toHex(),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

QTEST_APPLESS_MAIN(Sha256Test)
#include "tst_sha256.moc"
