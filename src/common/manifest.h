#ifndef MANIFEST_H
#define MANIFEST_H

#include "clientinfo.h"
#include "manifestresult.h"
#include "settings.h"

#include <QByteArray>
#include <QString>

// The launcher manifest "launcher.xml": its text, its reading, its offline copy.

// The downloaded bytes as UTF-8, up to the first zero byte. The document's own
// encoding declaration is not consulted.
QString decodeManifest(const QByteArray& data);

// Reads the manifest into catalogue and news. Client entries guarded by an
// access-code digest are kept only when accessCode hashes to it.
ManifestResult readManifest(const QString& text, const QString& accessCode,
                            const ManifestReadRules& rules = ManifestReadRules());

// A slide text that was encoded as UTF-8 twice reads as Latin-1 letters whose
// bytes are UTF-8 ("CafÃ©"): that one comes back decoded ("Café"). Any other
// text, a properly encoded accent or a letter beyond Latin-1 among them, is
// kept as read.
QString repairDoubleEncoding(const QString& text);

// Drops one leading question mark, the one the manifest's texts may start with.
QString trimLeadingQuestionMark(const QString& text);

// The digest attribute that accessCode unlocks: the SHA-1 of its UTF-8 bytes
// as 40 lower-case hexadecimal digits.
QString accessCodeDigest(const QString& accessCode);

// True when accessCode unlocks an entry whose digest attribute is auth
// (40 hexadecimal digits, either case).
bool accessCodeUnlocks(const QString& auth, const QString& accessCode);

// The "server|client" selection to restore after reading, or an empty text
// when the remembered choice is off, incomplete or no longer offered.
QString rememberedSelection(const Settings& settings, const ClientCatalogue& catalogue);

// Replaces the offline copy at path with the manifest's bytes exactly as they
// were served, atomically: read back, they decode and verify as the original
// did. False (and the old copy kept) when it cannot be written.
bool saveOfflineCopy(const QString& path, const QByteArray& manifest);

// The offline copy's bytes; empty when there is none, it cannot be read, or it
// is larger than maxBytes (no manifest the launcher would have kept).
QByteArray readOfflineCopy(const QString& path, qint64 maxBytes);

// Where the signature of the offline copy at path is kept: path + ".sig".
QString offlineSignaturePath(const QString& path);

// With a manifest key the offline copy's signature lies beside it, so that
// both are checked again when the copy is read back. Replaced atomically;
// false (the old one kept) when it cannot be written. Should the copy and
// its signature ever not match, the copy is refused when read back: nothing
// unchecked is taken from it.
bool saveOfflineSignature(const QString& path, const QByteArray& signatureText);

#endif // MANIFEST_H
