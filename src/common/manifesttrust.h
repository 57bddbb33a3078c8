#ifndef MANIFESTTRUST_H
#define MANIFESTTRUST_H

#include "manifestresult.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Whether a manifest may count when the launcher is built with the
// publisher's public key: it must carry the publisher's signature over its
// exact bytes, must not be older than one already taken (its serial), and
// must not be past its expiry. Without a key nothing is checked and every
// manifest counts, as it always did.

// The launcher element's serial: decimal digits only, at most 18 of them.
bool readManifestSerial(const QString& text, qint64* serial);
// The launcher element's expiry: a UTC time written exactly as
// YYYY-MM-DDThh:mm:ssZ.
bool readManifestExpiry(const QString& text, QDateTime* expires);
QString manifestExpiryText(const QDateTime& expires);

// The outcome of one check, with the reason a player can read.
class TrustVerdict
{
public:
    enum class Kind {
        Trusted,
        KeyUnusable,        // the launcher's own key is not a key
        SignatureMissing,   // no signature, or an empty one
        SignatureMalformed, // not base64 of a signature
        SignatureWrong,     // a signature, but not the publisher's over these bytes
        SerialMalformed,
        Replayed, // a lower serial than one already accepted
        ExpiryMalformed,
        Expired
    };

    TrustVerdict() = default;
    TrustVerdict(Kind kind, const QString& reason) : kind(kind), reason(reason) {}

    bool counts() const { return kind == Kind::Trusted; }
    // The signature kinds: the server sent something the publisher did not sign.
    bool isUnsigned() const;
    // One sentence for the window and standard error; empty when trusted.
    QString message() const;

    Kind kind = Kind::Trusted;
    QString reason;
};

class ManifestTrust
{
public:
    // keyText: the base64 public key (KESTRUNE_MANIFEST_KEY); an empty text
    // turns every check off.
    explicit ManifestTrust(const QString& keyText = QString());

    bool enabled() const { return m_enabled; }
    // With a key, a client whose archive cannot be checked is not offered.
    ManifestReadRules readRules() const;

    // The signature text (as served beside the manifest) over the manifest's
    // exact bytes. signaturePresent is false when none arrived at all.
    TrustVerdict checkSignature(const QByteArray& manifest, const QByteArray& signatureText,
                                bool signaturePresent = true) const;
    // The serial and expiry that reading found, against the highest serial
    // this launcher accepted and the time now. An invalid `now` leaves the
    // expiry out: the offline copy only plays what is installed, and needs
    // no fresh word of the publisher for that.
    TrustVerdict checkFreshness(const ManifestResult& reading, qint64 highestAccepted,
                                const QDateTime& now) const;

    // The whole way of one manifest: its signature, then its reading (UTF-8,
    // with readRules() and the access code), then its freshness. *reading is
    // filled once the signature holds, so that nothing unsigned is ever read.
    TrustVerdict judge(const QByteArray& manifest, const QByteArray& signatureText,
                       bool signaturePresent, const QString& accessCode, qint64 highestAccepted,
                       const QDateTime& now, ManifestResult* reading) const;

private:
    bool m_enabled = false;
    QByteArray m_key; // empty when the text given is no key
};

#endif // MANIFESTTRUST_H
