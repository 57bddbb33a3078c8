/*
 * Decides whether a manifest counts, given an optional public key. The signature is checked over
 * the raw bytes first, only then is the manifest parsed, and last its serial and expiry are
 * compared with what the caller passes in. The first check that fails supplies the verdict, with
 * its kind and a reason from which the message is built. The trust object keeps nothing from one
 * manifest to the next, so the caller has to remember the highest serial accepted.
 */
#include "manifesttrust.h"

#include "ed25519.h"
#include "manifest.h"

#include <QRegularExpression>
#include <QTimeZone>

bool readManifestSerial(const QString& text, qint64* serial)
{
    // The limit of 18 digits keeps the value within a qint64, so the conversion needs no overflow
    // check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch())
        return false;
    *serial = text.toLongLong();
    return true;
}

bool readManifestExpiry(const QString& text, QDateTime* expires)
{
    // The pattern fixes the shape first, because Qt's ISO parser also takes forms such as an
    // offset of +02:00 or fractions of a second.
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
    if (!form.match(text).hasMatch())
        return false;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // Only a time that writes back as it was read: no 24:00:00, no 31 April.
    if (!time.isValid() || manifestExpiryText(time) != text)
        return false;
    *expires = time.toUTC();
    return true;
}

// The Z in the format is a plain letter, so the time has to be converted to UTC first for it to be
// true.
QString manifestExpiryText(const QDateTime& expires)
{
    return expires.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

bool TrustVerdict::isUnsigned() const
{
    switch (kind) {
    case Kind::KeyUnusable:
    case Kind::SignatureMissing:
    case Kind::SignatureMalformed:
    case Kind::SignatureWrong:
        return true;
    // Trusted also ends up here, so message() tests counts() before it asks this.
    default:
        return false;
    }
}

QString TrustVerdict::message() const
{
    if (counts())
        return QString();
    if (isUnsigned())
        return QStringLiteral("The server sent a manifest the publisher did not sign (%1).")
            .arg(reason);
    return QStringLiteral("The server sent a manifest the publisher no longer stands by (%1).")
        .arg(reason);
}

// Enabled depends on the text being there, not on its being a usable key: a mistyped key leaves
// checking on with an empty m_key, and checkSignature() then turns every manifest down.
ManifestTrust::ManifestTrust(const QString& keyText)
    : m_enabled(!keyText.trimmed().isEmpty()),
      m_key(Ed25519::fromText(keyText.toLatin1(), Ed25519::PublicKeyLength))
{
}

ManifestReadRules ManifestTrust::readRules() const
{
    ManifestReadRules rules;
    rules.requireArchiveDigest = m_enabled;
    return rules;
}

TrustVerdict ManifestTrust::checkSignature(const QByteArray& manifest,
                                           const QByteArray& signatureText,
                                           bool signaturePresent) const
{
    using Kind = TrustVerdict::Kind;
    if (!m_enabled)
        return TrustVerdict();
    // A key that is no key trusts nothing, rather than everything.
    if (m_key.isEmpty())
        return {Kind::KeyUnusable, QStringLiteral("the launcher's manifest key is not a key")};
    if (!signaturePresent || signatureText.trimmed().isEmpty())
        return {Kind::SignatureMissing, QStringLiteral("no signature came with it")};
    const QByteArray signature = Ed25519::fromText(signatureText, Ed25519::SignatureLength);
    if (signature.isEmpty())
        return {Kind::SignatureMalformed, QStringLiteral("its signature is not a signature")};
    if (!Ed25519::verify(m_key, manifest, signature))
        return {Kind::SignatureWrong, QStringLiteral("its signature does not match it")};
    return TrustVerdict();
}

TrustVerdict ManifestTrust::checkFreshness(const ManifestResult& reading, qint64 highestAccepted,
                                           const QDateTime& now) const
{
    using Kind = TrustVerdict::Kind;
    if (!m_enabled)
        return TrustVerdict();
    if (reading.serialMalformed)
        return {Kind::SerialMalformed, QStringLiteral("its serial is not a number")};
    // An equal serial passes, so the same manifest can be taken again: after 7, another 7 counts
    // and 6 does not. A manifest without a serial reads as 0 and is turned down once a higher one
    // was accepted.
    if (reading.serial < highestAccepted)
        return {Kind::Replayed, QStringLiteral("serial %1 is older than serial %2, already taken")
                                    .arg(reading.serial)
                                    .arg(highestAccepted)};
    if (reading.expiresMalformed)
        return {Kind::ExpiryMalformed, QStringLiteral("its expiry is not a time")};
    // A manifest without an expiry does not expire; one whose expiry equals now already has.
    if (now.isValid() && reading.expires.isValid() && reading.expires <= now)
        return {Kind::Expired,
                QStringLiteral("it expired at %1").arg(manifestExpiryText(reading.expires))};
    return TrustVerdict();
}

// The reading is also filled when the freshness check then fails, so the caller must look at the
// verdict before using it. If the signature fails, *reading is left untouched.
TrustVerdict ManifestTrust::judge(const QByteArray& manifest, const QByteArray& signatureText,
                                  bool signaturePresent, const QString& accessCode,
                                  qint64 highestAccepted, const QDateTime& now,
                                  ManifestResult* reading) const
{
    const TrustVerdict signature = checkSignature(manifest, signatureText, signaturePresent);
    if (!signature.counts())
        return signature;
    *reading = readManifest(decodeManifest(manifest), accessCode, readRules());
    return checkFreshness(*reading, highestAccepted, now);
}
