/*
 * Checks the Ed25519 functions against published vectors, with freshly generated keys, and through
 * the strict reader of keys and signatures in Base64. Qt Test runs knownAnswers() and fromText()
 * once for each row their _data slots add, while signAndVerify() makes its own key pair and then
 * damages one input at a time. The refusals expected here show as false from verify() and as an
 * empty byte array from the other functions.
 */
#include "ed25519.h"

#include <QtTest>

class Ed25519Test : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void signAndVerify();
    void fromText_data();
    void fromText();
};

// The test vectors of RFC 8032, section 7.1.
void Ed25519Test::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("empty message")
        << QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        << QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        << QByteArray()
        << QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                               "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    QTest::newRow("one byte")
        << QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
        << QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
        << QByteArray::fromHex("72")
        << QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                               "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
}

void Ed25519Test::knownAnswers()
{
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    // Ed25519 signatures are deterministic: the same seed and message give the same 64 bytes,
    // which is why sign() can be compared with a stored answer.
    QCOMPARE(Ed25519::fromSeed(seed).publicKey, publicKey);
    QCOMPARE(Ed25519::sign(seed, message), signature);
    QVERIFY(Ed25519::verify(publicKey, message, signature));
}

void Ed25519Test::signAndVerify()
{
    const Ed25519::KeyPair pair = Ed25519::generate();
    QCOMPARE(pair.publicKey.size(), Ed25519::PublicKeyLength);
    QCOMPARE(pair.seed.size(), Ed25519::SeedLength);
    // Two random 32-byte seeds practically never match, so equal ones would mean that generate()
    // returns a fixed seed.
    QVERIFY(pair.seed != Ed25519::generate().seed);

    const QByteArray message("<launcher serial=\"1\"/>");
    const QByteArray signature = Ed25519::sign(pair.seed, message);
    QCOMPARE(signature.size(), Ed25519::SignatureLength);
    QVERIFY(Ed25519::verify(pair.publicKey, message, signature));

    QByteArray tampered = message;
    // Index 10 is the "s" of "serial"; flipping its lowest bit makes it "r", so one changed bit
    // must be enough to fail.
    tampered[10] = tampered[10] ^ 1;
    QVERIFY(!Ed25519::verify(pair.publicKey, tampered, signature));
    // The signature is genuine here, but the key belongs to another pair.
    QVERIFY(!Ed25519::verify(Ed25519::generate().publicKey, message, signature));
    QByteArray bent = signature;
    // Byte 63 is the top byte of the signature's second half, a little-endian number below roughly
    // 2^252. Setting bit 0x40 adds 2^254 and takes it out of the allowed range.
    bent[63] = bent[63] ^ 0x40;
    QVERIFY(!Ed25519::verify(pair.publicKey, message, bent));
    // Inputs of the wrong length must be refused, not read past their end: 63 of 64 bytes, 31 of
    // 32, and below a seed of 33.
    QVERIFY(!Ed25519::verify(pair.publicKey, message, signature.left(63)));
    QVERIFY(!Ed25519::verify(pair.publicKey.left(31), message, signature));
    QVERIFY(Ed25519::sign(pair.seed.left(31), message).isEmpty());
    QVERIFY(Ed25519::fromSeed(QByteArray(33, 'x')).publicKey.isEmpty());
}

void Ed25519Test::fromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    // 32 bytes make 44 characters, the last of them one equals sign; the rows below bend this text
    // in one way each.
    const QByteArray key = QByteArray(32, '\x5a').toBase64();
    QTest::newRow("a key") << key << 32 << true;
    QTest::newRow("blank space around") << " \t" + key + "\r\n" << 32 << true;
    // 31 bytes also make 44 characters, with two equals signs, and 33 make 44 with none. The
    // text's length alone cannot tell them from a key, so the decoded length has to be checked.
    QTest::newRow("a byte short") << QByteArray(31, '\x5a').toBase64() << 32 << false;
    QTest::newRow("a byte over") << QByteArray(33, '\x5a').toBase64() << 32 << false;
    QTest::newRow("padding missing") << QByteArray(key).replace("=", "") << 32 << false;
    QTest::newRow("a blank inside") << key.left(10) + " " + key.mid(10) << 32 << false;
    // Bytes of 0xfb contain the values 62 and 63, the two that the alphabets write differently:
    // "-_v7" here, "+/v7" in standard Base64.
    QTest::newRow("URL alphabet") << QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding)
                                  << 32 << false;
    QTest::newRow("not base64") << QByteArray("this is not a key at all, no it is not!!!!=") << 32
                                << false;
    // The 64 hexadecimal digits all belong to the Base64 alphabet and would decode to 48 bytes, so
    // it is the length that gives them away.
    QTest::newRow("hexadecimal") << QByteArray(32, '\x5a').toHex() << 32 << false;
    // The last character carries bits past the 32nd byte: not the canonical text.
    QTest::newRow("stray bits") << key.left(42) + "b=" << 32 << false;
    QTest::newRow("empty") << QByteArray() << 32 << false;
    // The same reader serves signatures; only the expected length changes.
    QTest::newRow("a signature") << QByteArray(64, '\x01').toBase64() << 64 << true;
}

void Ed25519Test::fromText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    const QByteArray bytes = Ed25519::fromText(text, length);
    QCOMPARE(!bytes.isEmpty(), accepted);
    // Writing the bytes again must give the text that was read, apart from the blanks around it,
    // so one key has one accepted spelling.
    if (accepted)
        QCOMPARE(Ed25519::toText(bytes), text.trimmed());
}

// The class is declared in a .cpp file, so the generated moc code has to be included after it or
// the test does not link.
QTEST_GUILESS_MAIN(Ed25519Test)
#include "tst_ed25519.moc"
