/*
 * Makes, stores and loads an Ed25519 key pair as a small text file. Only the seed is read back:
 * read() derives the pair from it again and does not compare it with the public key in the
 * heading. The leading '#' ties the functions together: create() writes it, read() skips such
 * lines, and readPublicKey() takes it as the mark of a secret key. On failure the output argument
 * may already have been overwritten, so callers must go by the result.
 */
#include "secretkeyfile.h"

#include <QFile>
#include <QFileInfo>

namespace SecretKeyFile {

namespace {

const QByteArray Heading("# kestrune-publish secret key; keep it private. Public key: ");

} // namespace

PublishResult create(const QString& path, Ed25519::KeyPair* pair)
{
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return PublishResult::badInput(
            QStringLiteral("%1 already exists; a secret key is never overwritten").arg(path));
    *pair = Ed25519::generate();
    if (pair->seed.isEmpty())
        return PublishResult::badInput(QStringLiteral("no random source for a new key"));
    QFile file(path);
    // Created here, and closed to everyone but its owner before the key is in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return PublishResult::badInput(
            QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.remove();
        return PublishResult::badInput(QStringLiteral("cannot make %1 private").arg(path));
    }
    const QByteArray publicText = Ed25519::toText(pair->publicKey);
    const QByteArray content = Heading + publicText + '\n' + Ed25519::toText(pair->seed) + '\n';
    // Writes are buffered, so a full disk may show only at flush(). Removing the partial file also
    // lets a retry pass the exists() test above.
    if (file.write(content) != content.size() || !file.flush()) {
        file.remove();
        return PublishResult::badInput(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    file.close();
    return PublishResult::done({QString::fromLatin1(publicText)});
}

PublishResult read(const QString& path, Ed25519::KeyPair* pair)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PublishResult::badInput(
            QStringLiteral("cannot read the secret key %1: %2").arg(path, file.errorString()));
    QByteArray seedText;
    // The last line that is neither blank nor a comment wins.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            seedText = line;
    }
    *pair = Ed25519::fromSeed(Ed25519::fromText(seedText, Ed25519::SeedLength));
    if (pair->seed.isEmpty())
        return PublishResult::badInput(
            QStringLiteral("%1 is not a secret key made by kestrune-publish keygen").arg(path));
    PublishResult result = PublishResult::done();
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
#ifndef Q_OS_WIN
    // Mode 0640 leaves ReadGroup set and adds the note, 0600 leaves nothing. The key is still
    // returned either way.
    if (file.permissions() & others)
        result.notes << QStringLiteral("warning: others may read the secret key %1").arg(path);
#else
    Q_UNUSED(others)
#endif
    return result;
}

PublishResult readPublicKey(const QString& textOrPath, QByteArray* publicKey)
{
    QByteArray text = textOrPath.toLatin1();
    QFile file(textOrPath);
    // The argument is tried as key text first; a file is opened only when that fails.
    if (Ed25519::fromText(text, Ed25519::PublicKeyLength).isEmpty() &&
        file.open(QIODevice::ReadOnly)) {
        text = file.read(4096);
        if (text.startsWith('#'))
            return PublishResult::badInput(
                QStringLiteral("%1 is a secret key; verify takes the public key").arg(textOrPath));
    }
    *publicKey = Ed25519::fromText(text, Ed25519::PublicKeyLength);
    if (publicKey->isEmpty())
        return PublishResult::badInput(
            QStringLiteral("%1 is not a public key (base64 of 32 bytes)").arg(textOrPath));
    return PublishResult::done();
}

} // namespace SecretKeyFile
