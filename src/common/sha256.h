#ifndef SHA256_H
#define SHA256_H

#include <QByteArray>
#include <QString>

#include <memory>

// SHA-256 over data that arrives in pieces, with OpenSSL's libcrypto: it uses
// the processor's SHA instructions, where Qt's own digest is plain software
// and slower than a loopback download.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(const char* data, qint64 length);
    void addData(const QByteArray& data) { addData(data.constData(), data.size()); }
    // The digest of everything added so far, as 32 bytes; the object then
    // starts again from nothing.
    QByteArray result();
    void reset();

    // 64 lower-case hexadecimal digits of data's digest.
    static QString hexOf(const QByteArray& data);
    // The same of a whole file read in pieces; the empty text when it cannot be read.
    static QString hexOfFile(const QString& path);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

#endif // SHA256_H
