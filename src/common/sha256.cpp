/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, for bytes in memory, a whole file or
 * data in pieces. The constructor already starts a digest, addData() feeds it and result()
 * finishes it and starts the next, so one object can serve several digests in turn.
 */
#include "sha256.h"

#include <QFile>

#include <openssl/evp.h>

struct Sha256::Context
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : m_context(new Context)
{
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset()
{
    EVP_DigestInit_ex(m_context->md, EVP_sha256(), nullptr);
}

void Sha256::addData(const char* data, qint64 length)
{
    if (length > 0)
        EVP_DigestUpdate(m_context->md, data, size_t(length));
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->md, digest, &length);
    // EVP_DigestFinal_ex leaves the context finished; it must be initialised again before it takes
    // more data.
    reset();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QString Sha256::hexOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    Sha256 digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        // A failed read gives the empty text, not the digest of the part read so far.
        if (read < 0)
            return QString();
        if (read == 0)
            break;
        digest.addData(buffer.constData(), read);
    }
    return QString::fromLatin1(digest.result().toHex());
}

QString Sha256::hexOf(const QByteArray& data)
{
    Sha256 digest;
    digest.addData(data);
    return QString::fromLatin1(digest.result().toHex());
}
