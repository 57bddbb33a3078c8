#ifndef SECRETKEYFILE_H
#define SECRETKEYFILE_H

#include "ed25519.h"
#include "publishresult.h"

#include <QString>

// The publisher's secret key on disk: a comment line naming the public key,
// then the base64 of the 32-byte seed. Readable by its owner alone.
namespace SecretKeyFile {

// Writes a new key pair to path, which must not exist yet, with mode 0600.
// Its one output line is the public key, as KESTRUNE_MANIFEST_KEY takes it.
PublishResult create(const QString& path, Ed25519::KeyPair* pair);

// The key pair in path; a note when others may read the file.
PublishResult read(const QString& path, Ed25519::KeyPair* pair);

// The public key text given on a command line, or the file holding it.
PublishResult readPublicKey(const QString& textOrPath, QByteArray* publicKey);

} // namespace SecretKeyFile

#endif // SECRETKEYFILE_H
