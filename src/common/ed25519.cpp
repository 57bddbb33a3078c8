/*
 * Signs and checks messages with libsodium, keeping the 32-byte seed as the lasting form of the
 * secret. Both fromSeed and sign expand the seed through secretKeyOf and wipe the 64-byte result
 * before they return; generate draws a random seed and hands it to fromSeed. Failure shows as an
 * empty array or pair, or as false from verify.
 */
#include "ed25519.h"

#include <sodium.h>

namespace {

static_assert(Ed25519::PublicKeyLength == crypto_sign_PUBLICKEYBYTES, "libsodium's key length");
static_assert(Ed25519::SeedLength == crypto_sign_SEEDBYTES, "libsodium's seed length");
static_assert(Ed25519::SignatureLength == crypto_sign_BYTES, "libsodium's signature length");

// Safe to call any number of times, from any thread.
bool sodiumReady()
{
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure.
    return sodium_init() >= 0;
}

unsigned char* bytesOf(QByteArray& array)
{
    // data() detaches a shared array, so writes through this pointer reach no other copy.
    return reinterpret_cast<unsigned char*>(array.data());
}

const unsigned char* bytesOf(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// libsodium's 64-byte secret key: the seed followed by the public key.
QByteArray secretKeyOf(const QByteArray& seed, QByteArray* publicKey)
{
    if (seed.size() != Ed25519::SeedLength || !sodiumReady())
        return QByteArray();
    QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
    QByteArray ownPublic(crypto_sign_PUBLICKEYBYTES, '\0');
    if (crypto_sign_seed_keypair(bytesOf(ownPublic), bytesOf(secret), bytesOf(seed)) != 0)
        return QByteArray();
    // Written only on success: a refused seed leaves the caller's key as it was.
    if (publicKey)
        *publicKey = ownPublic;
    return secret;
}

} // namespace

Ed25519::KeyPair Ed25519::generate()
{
    if (!sodiumReady())
        return KeyPair();
    QByteArray seed(SeedLength, '\0');
    randombytes_buf(seed.data(), size_t(seed.size()));
    return fromSeed(seed);
}

Ed25519::KeyPair Ed25519::fromSeed(const QByteArray& seed)
{
    KeyPair pair;
    QByteArray secret = secretKeyOf(seed, &pair.publicKey);
    if (secret.isEmpty())
        return KeyPair();
    sodium_memzero(secret.data(), size_t(secret.size()));
    pair.seed = seed;
    return pair;
}

QByteArray Ed25519::sign(const QByteArray& seed, const QByteArray& message)
{
    QByteArray secret = secretKeyOf(seed, nullptr);
    if (secret.isEmpty())
        return QByteArray();
    QByteArray signature(SignatureLength, '\0');
    crypto_sign_detached(bytesOf(signature), nullptr, bytesOf(message),
                         static_cast<unsigned long long>(message.size()), bytesOf(secret));
    sodium_memzero(secret.data(), size_t(secret.size()));
    return signature;
}

bool Ed25519::verify(const QByteArray& publicKey, const QByteArray& message,
                     const QByteArray& signature)
{
    // libsodium reads fixed lengths from bare pointers, so a shorter key or signature would be
    // read past its end.
    if (publicKey.size() != PublicKeyLength || signature.size() != SignatureLength ||
        !sodiumReady())
        return false;
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message),
                                       static_cast<unsigned long long>(message.size()),
                                       bytesOf(publicKey)) == 0;
}

QByteArray Ed25519::fromText(const QByteArray& text, int length)
{
    const QByteArray trimmed = text.trimmed();
    // fromBase64 skips characters it does not know, so encoding the bytes again and comparing is
    // what refuses them. For one byte "QQ==" passes, while "QR==" decodes to the same byte and is
    // refused.
    const QByteArray bytes = QByteArray::fromBase64(trimmed);
    // Only the canonical text of exactly `length` bytes: no other alphabet,
    // no missing padding, no blanks inside, no bits beyond the last byte.
    if (bytes.size() != length || bytes.toBase64() != trimmed)
        return QByteArray();
    return bytes;
}
