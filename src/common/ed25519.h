#ifndef ED25519_H
#define ED25519_H

#include <QByteArray>

// Ed25519 signatures, through libsodium: the publisher signs the manifest
// with a secret key, every launcher checks it with the public key it was
// built with. Keys and signatures travel as base64 text.
class Ed25519
{
public:
    static constexpr int PublicKeyLength = 32;
    static constexpr int SeedLength = 32; // the secret key is kept as its seed
    static constexpr int SignatureLength = 64;

    struct KeyPair
    {
        QByteArray publicKey;
        QByteArray seed;
    };

    // A new key pair from the system's random source.
    static KeyPair generate();
    // The pair a seed stands for; empty when seed is not SeedLength bytes.
    static KeyPair fromSeed(const QByteArray& seed);
    // The signature of message under the secret seed; empty for a bad seed.
    static QByteArray sign(const QByteArray& seed, const QByteArray& message);
    // True only when signature is message signed by publicKey's secret.
    static bool verify(const QByteArray& publicKey, const QByteArray& message,
                       const QByteArray& signature);

    // The bytes of a key or signature text: base64 of exactly `length` bytes
    // in its one canonical form, blank space around it ignored. Empty when the
    // text is anything else.
    static QByteArray fromText(const QByteArray& text, int length);
    static QByteArray toText(const QByteArray& bytes) { return bytes.toBase64(); }
};

#endif // ED25519_H
