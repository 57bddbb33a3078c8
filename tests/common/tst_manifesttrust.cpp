/*
 * Runs table-driven checks on how a launcher manifest is judged: signature first, then serial,
 * then expiry, with the reading of those attributes tested on its own as well. Small helpers build
 * a manifest around chosen launcher attributes and sign its exact bytes with one of two fixed
 * keys. The data slots turn these into rows, and the slot of the same name without the suffix
 * fetches each row and compares the outcome. The remaining slots cover behaviour without a key,
 * freshness without a clock, mandatory digests and the wording of messages. The slots share
 * nothing but constant inputs, so they can run in any order.
 */
#include "ed25519.h"
#include "manifest.h"
#include "manifesttrust.h"

#include <QtTest>

// QTest columns carry values as QVariant, so the enum must be a known metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(TrustVerdict::Kind)

namespace {

// 64 characters is the length of a SHA-256 in hex, and 'a' is a valid hex digit, so the client
// entry passes as having a digest.
const QByteArray digest(64, 'a');

// The publisher's key and a stranger's, fixed so the rows are the same every run.
const Ed25519::KeyPair& publisher()
{
    // Built on first call and kept until the program ends, so the returned reference stays valid
    // and no other static has to be initialised before it.
    static const Ed25519::KeyPair pair = Ed25519::fromSeed(QByteArray(32, '\x11'));
    return pair;
}

const Ed25519::KeyPair& stranger()
{
    static const Ed25519::KeyPair pair = Ed25519::fromSeed(QByteArray(32, '\x22'));
    return pair;
}

QString publisherKey()
{
    return QString::fromLatin1(Ed25519::toText(publisher().publicKey));
}

// A manifest whose launcher element carries the given attribute text.
QByteArray manifest(const QByteArray& launcherAttributes)
{
    // The attribute text is glued straight after version="1", so a non-empty argument must begin
    // with a space. The client entry stays the same in every manifest, and verdicts() relies on
    // finding its server and name again.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<launcher version=\"1\"" +
           launcherAttributes +
           ">\n  <client server=\"Aurora\" name=\"Official\" version=\"2.1.4\" "
           "url=\"http://127.0.0.1:9/a.zip\" size=\"10\" sha256=\"" +
           digest + "\"/>\n</launcher>\n";
}

QByteArray signedBy(const Ed25519::KeyPair& key, const QByteArray& bytes)
{
    // The signature covers the bytes exactly as passed, not the XML they mean, and comes back in
    // the text form the signature column holds.
    return Ed25519::toText(Ed25519::sign(key.seed, bytes));
}

QByteArray oneByteChanged(QByteArray bytes, int at)
{
    // The array is taken by value, so the caller's manifest stays intact. Flipping the lowest bit
    // always yields a different byte: '<' (0x3C) becomes '=' (0x3D). The index must lie inside the
    // array.
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

} // namespace

class ManifestTrustTest : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void noKeyChecksNothing();
    void expiryLeftOutWithoutATime();
    void serialAndExpiryRead_data();
    void serialAndExpiryRead();
    void digestsRequiredWithAKey();
    void messages();
};

// Manifest x signature x serial x expiry, against a launcher that has
// accepted serial 5 and whose clock says 2030-06-01T00:00:00Z.
void ManifestTrustTest::verdicts_data()
{
    // The names and types here must match the QFETCH lines in verdicts(), and each row must stream
    // its values in this order.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("present");
    QTest::addColumn<TrustVerdict::Kind>("kind");

    using Kind = TrustVerdict::Kind;
    const QString key = publisherKey();
    const QByteArray fresh = manifest(" serial=\"6\" expires=\"2030-07-01T00:00:00Z\"");
    const QByteArray good = signedBy(publisher(), fresh);
    // Signs the very bytes of the row, so the signature holds and the verdict depends on serial
    // and expiry alone.
    auto row = [&](const char* name, const QByteArray& bytes, Kind kind) {
        QTest::newRow(name) << key << bytes << signedBy(publisher(), bytes) << true << kind;
    };

    // The signature.
    QTest::newRow("signed") << key << fresh << good << true << Kind::Trusted;
    // White space around the text is tolerated, so a trailing line break in a served signature
    // does no harm.
    QTest::newRow("blank space around the signature") << key << fresh << "\n  " + good + " \r\n"
                                                      << true << Kind::Trusted;
    // The flag tells an absent signature from one that arrived empty. This row and the two after
    // it expect the same verdict for absent, empty and blank.
    QTest::newRow("no signature served")
        << key << fresh << QByteArray() << false << Kind::SignatureMissing;
    QTest::newRow("an empty signature")
        << key << fresh << QByteArray() << true << Kind::SignatureMissing;
    QTest::newRow("a blank signature")
        << key << fresh << QByteArray(" \n") << true << Kind::SignatureMissing;
    QTest::newRow("a signature that is not base64")
        << key << fresh << QByteArray("not a signature!") << true << Kind::SignatureMalformed;
    QTest::newRow("an error page as signature")
        << key << fresh << QByteArray("<html><body>404 Not Found</body></html>") << true
        << Kind::SignatureMalformed;
    // Valid base64 (63 bytes give 84 characters without padding), but one byte short of the 64 an
    // Ed25519 signature has. Decoding alone must not be enough.
    QTest::newRow("base64 of 63 bytes")
        << key << fresh << QByteArray(63, 'x').toBase64() << true << Kind::SignatureMalformed;
    QTest::newRow("a stranger's signature")
        << key << fresh << signedBy(stranger(), fresh) << true << Kind::SignatureWrong;
    // The right key over other bytes: a genuine publisher signature cannot be moved to a different
    // manifest.
    QTest::newRow("the signature of another manifest")
        << key << fresh << signedBy(publisher(), manifest(" serial=\"7\"")) << true
        << Kind::SignatureWrong;
    QTest::newRow("tampered: first byte")
        << key << oneByteChanged(fresh, 0) << good << true << Kind::SignatureWrong;
    // The fourth digest character turns from 'a' into '`'. The XML stays well formed, so the
    // signature is what catches the change.
    QTest::newRow("tampered: a byte of the digest")
        << key << oneByteChanged(fresh, fresh.indexOf(digest) + 3) << good << true
        << Kind::SignatureWrong;
    QTest::newRow("tampered: last byte")
        << key << oneByteChanged(fresh, fresh.size() - 1) << good << true << Kind::SignatureWrong;
    // A trailing space changes nothing for an XML reader, yet it must break the signature.
    QTest::newRow("tampered: a byte added")
        << key << fresh + ' ' << good << true << Kind::SignatureWrong;
    QTest::newRow("a launcher key that is no key")
        << QStringLiteral("not-a-key") << fresh << good << true << Kind::KeyUnusable;

    // The serial.
    row("serial above the highest", manifest(" serial=\"6\""), Kind::Trusted);
    // Equality passes, because the same manifest is fetched again until a newer one appears. Just
    // a lower serial is a replay.
    row("serial equal to the highest", manifest(" serial=\"5\""), Kind::Trusted);
    row("serial below the highest: replayed", manifest(" serial=\"4\""), Kind::Replayed);
    // Leaving the attribute out is no way round the check: 0 is below the accepted 5.
    row("no serial counts as 0: replayed", manifest(""), Kind::Replayed);
    row("serial not a number", manifest(" serial=\"six\""), Kind::SerialMalformed);
    row("negative serial", manifest(" serial=\"-6\""), Kind::SerialMalformed);
    // These 19 digits would still fit in a qint64, so the limit is the digit count and not
    // overflow.
    row("serial past 18 digits", manifest(" serial=\"1234567890123456789\""),
        Kind::SerialMalformed);

    // The expiry.
    row("expires next month", manifest(" serial=\"6\" expires=\"2030-07-01T00:00:00Z\""),
        Kind::Trusted);
    row("expired last month", manifest(" serial=\"6\" expires=\"2030-05-01T00:00:00Z\""),
        Kind::Expired);
    // The expiry is exclusive: at the moment now equals expires, the manifest has already run out.
    row("expires this very second", manifest(" serial=\"6\" expires=\"2030-06-01T00:00:00Z\""),
        Kind::Expired);
    row("expiry without a zone", manifest(" serial=\"6\" expires=\"2030-07-01T00:00:00\""),
        Kind::ExpiryMalformed);
    row("expiry that is no day", manifest(" serial=\"6\" expires=\"2030-02-30T00:00:00Z\""),
        Kind::ExpiryMalformed);
    row("expiry as a date only", manifest(" serial=\"6\" expires=\"2030-07-01\""),
        Kind::ExpiryMalformed);

    // Several faults: the first in the order the launcher checks them.
    row("replayed and expired", manifest(" serial=\"4\" expires=\"2030-05-01T00:00:00Z\""),
        Kind::Replayed);
    // Written out in full because the row helper would sign the bytes.
    QTest::newRow("unsigned and expired")
        << key << manifest(" serial=\"6\" expires=\"2030-05-01T00:00:00Z\"") << QByteArray()
        << false << Kind::SignatureMissing;
}

void ManifestTrustTest::verdicts()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, signature);
    QFETCH(bool, present);
    QFETCH(TrustVerdict::Kind, kind);

    // A fixed clock keeps the expiry rows from changing outcome as real time passes.
    const QDateTime now = QDateTime::fromString("2030-06-01T00:00:00Z", Qt::ISODate);
    ManifestResult reading;
    const TrustVerdict verdict =
        ManifestTrust(key).judge(manifest, signature, present, QString(), 5, now, &reading);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.counts(), kind == TrustVerdict::Kind::Trusted);
    // A reason is given exactly when the manifest is refused.
    QCOMPARE(verdict.reason.isEmpty(), verdict.counts());
    // Nothing is read before the signature holds.
    if (verdict.isUnsigned())
        QVERIFY(reading.elementNames.isEmpty());
    else
        QVERIFY(reading.catalogue.value("Aurora").contains("Official"));
}

// Without a key the launcher behaves as it always did.
void ManifestTrustTest::noKeyChecksNothing()
{
    const ManifestTrust trust;
    QVERIFY(!trust.enabled());
    QVERIFY(!trust.readRules().requireArchiveDigest);
    // Everything here would fail with a key set: a malformed serial, a past expiry, a junk
    // signature and a highest serial of 99. It must still count and be read.
    const QByteArray old = manifest(" serial=\"x\" expires=\"2000-01-01T00:00:00Z\"");
    ManifestResult reading;
    const TrustVerdict verdict =
        trust.judge(old, "junk", true, QString(), 99, QDateTime::currentDateTimeUtc(), &reading);
    QVERIFY(verdict.counts());
    QVERIFY(reading.catalogue.contains("Aurora"));
    // A key of blanks is treated as no key, not as an unusable one, so even a missing signature
    // counts.
    QVERIFY(ManifestTrust(QStringLiteral("  ")).checkSignature(old, QByteArray(), false).counts());
}

// The offline copy is judged without a time: its expiry does not count.
void ManifestTrustTest::expiryLeftOutWithoutATime()
{
    ManifestResult reading;
    reading.serial = 5;
    reading.expires = QDateTime::fromString("2001-01-01T00:00:00Z", Qt::ISODate);
    const ManifestTrust trust(publisherKey());
    // The real clock will do here, since 2001 stays in the past.
    QCOMPARE(trust.checkFreshness(reading, 5, QDateTime::currentDateTimeUtc()).kind,
             TrustVerdict::Kind::Expired);
    // An invalid QDateTime switches off the expiry check only. The next line shows the serial
    // still being compared: 5 is below 6.
    QVERIFY(trust.checkFreshness(reading, 5, QDateTime()).counts());
    QCOMPARE(trust.checkFreshness(reading, 6, QDateTime()).kind, TrustVerdict::Kind::Replayed);
}

void ManifestTrustTest::serialAndExpiryRead_data()
{
    // An empty expires column means that no valid time is expected. A malformed attribute leaves
    // its value at the default, 0 or an invalid time, and raises its own flag without touching the
    // other's.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<qint64>("serial");
    QTest::addColumn<bool>("serialMalformed");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<bool>("expiresMalformed");

    QTest::newRow("neither") << "" << qint64(0) << false << "" << false;
    QTest::newRow("both") << " serial=\"42\" expires=\"2031-12-31T23:59:59Z\"" << qint64(42)
                          << false << "2031-12-31T23:59:59Z" << false;
    QTest::newRow("serial 0") << " serial=\"0\"" << qint64(0) << false << "" << false;
    QTest::newRow("leading zeros") << " serial=\"007\"" << qint64(7) << false << "" << false;
    // The largest serial accepted. One digit more is malformed, as a row in verdicts_data() shows.
    QTest::newRow("18 digits") << " serial=\"999999999999999999\"" << qint64(999999999999999999LL)
                               << false << "" << false;
    // Digits alone are allowed: a sign, a blank or an empty value is malformed, not read as 3 or
    // 0.
    QTest::newRow("serial with a sign") << " serial=\"+3\"" << qint64(0) << true << "" << false;
    QTest::newRow("serial with blanks") << " serial=\" 3\"" << qint64(0) << true << "" << false;
    QTest::newRow("empty serial") << " serial=\"\"" << qint64(0) << true << "" << false;
    // Refused instead of being rolled over to midnight of 2 January.
    QTest::newRow("midnight as 24:00")
        << " expires=\"2030-01-01T24:00:00Z\"" << qint64(0) << false << "" << true;
    // This names a real instant, 08:00:00Z, but the UTC form with Z is the one accepted.
    QTest::newRow("an offset instead of Z")
        << " expires=\"2030-01-01T10:00:00+02:00\"" << qint64(0) << false << "" << true;
    QTest::newRow("fractions of a second")
        << " expires=\"2030-01-01T10:00:00.5Z\"" << qint64(0) << false << "" << true;
    QTest::newRow("a leap day") << " expires=\"2032-02-29T00:00:00Z\"" << qint64(0) << false
                                << "2032-02-29T00:00:00Z" << false;
    QTest::newRow("no leap day") << " expires=\"2031-02-29T00:00:00Z\"" << qint64(0) << false << ""
                                 << true;
}

void ManifestTrustTest::serialAndExpiryRead()
{
    QFETCH(QString, attributes);
    QFETCH(qint64, serial);
    QFETCH(bool, serialMalformed);
    QFETCH(QString, expires);
    QFETCH(bool, expiresMalformed);

    // Only the first launcher element speaks for the manifest.
    const ManifestResult result = readManifest(
        "<launcher" + attributes + "><launcher serial=\"99\" expires=\"2000-01-01T00:00:00Z\"/>" +
            "</launcher>",
        QString());
    QCOMPARE(result.serial, serial);
    QCOMPARE(result.serialMalformed, serialMalformed);
    QCOMPARE(result.expiresMalformed, expiresMalformed);
    QCOMPARE(result.expires.isValid(), !expires.isEmpty());
    if (!expires.isEmpty()) {
        // Writing the time back must give the same text, which shows that no shift or rounding
        // crept in while reading.
        QCOMPARE(manifestExpiryText(result.expires), expires);
        QCOMPARE(result.expires.timeSpec(), Qt::UTC);
    }
}

// With a key set, an archive the manifest does not vouch for is not offered.
void ManifestTrustTest::digestsRequiredWithAKey()
{
    // Three cases: a digest without a size, a size without a digest, and neither. A size alone
    // does not make up for the missing digest.
    const QString document =
        QStringLiteral(
            "<launcher>"
            "<client server=\"A\" name=\"Official\" version=\"1\" url=\"u\" sha256=\"%1\"/>"
            "<client server=\"A\" name=\"Beta\" version=\"1\" url=\"u\" size=\"10\"/>"
            "<client server=\"B\" name=\"Official\" version=\"1\" url=\"u\"/>"
            "</launcher>")
            .arg(QLatin1String(digest));
    const ManifestResult withKey =
        readManifest(document, QString(), ManifestTrust(publisherKey()).readRules());
    // Server B vanishes entirely, because its one client was refused.
    QCOMPARE(withKey.catalogue.keys(), QStringList{"A"});
    QCOMPARE(withKey.catalogue.value("A").keys(), QStringList{"Official"});
    // One line per refused client, in document order, compared word for word.
    QCOMPARE(withKey.errorLines,
             QStringList({"ERROR: CLIENT: A Beta: no sha256; a signed manifest offers only "
                          "archives it can check",
                          "ERROR: CLIENT: B Official: no sha256; a signed manifest offers only "
                          "archives it can check"}));

    const ManifestResult withoutKey =
        readManifest(document, QString(), ManifestTrust().readRules());
    // Counts servers, A and B. The default rules accept clients without a digest and report
    // nothing.
    QCOMPARE(withoutKey.catalogue.size(), 2);
    QVERIFY(withoutKey.errorLines.isEmpty());
}

void ManifestTrustTest::messages()
{
    using Kind = TrustVerdict::Kind;
    // A default verdict has nothing to tell the user. Otherwise the reason is set in brackets
    // inside a sentence chosen by kind.
    QVERIFY(TrustVerdict().message().isEmpty());
    const TrustVerdict wrong(Kind::SignatureWrong,
                             QStringLiteral("its signature does not match it"));
    QCOMPARE(wrong.message(), QStringLiteral("The server sent a manifest the publisher did not "
                                             "sign (its signature does not match it)."));
    // A replayed manifest did carry a valid signature, so it is not unsigned. verdicts() uses this
    // distinction to decide whether anything may have been read.
    QVERIFY(!TrustVerdict(Kind::Replayed, QStringLiteral("x")).isUnsigned());
    QVERIFY(TrustVerdict(Kind::SignatureMissing, QStringLiteral("x")).isUnsigned());
}

// Runs without a GUI application, so no display is needed. The class with Q_OBJECT lives in this
// source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(ManifestTrustTest)
#include "tst_manifesttrust.moc"
