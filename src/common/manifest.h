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
ManifestResult readManifest(const QString& text, const QString& accessCode);

// The slide texts go through Latin-1 and back as UTF-8: plain ASCII comes
// through, other Latin-1 letters become the replacement character.
QString narrowThroughLatin1(const QString& text);

// Drops one leading question mark, the one the manifest's texts may start with.
QString trimLeadingQuestionMark(const QString& text);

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

#endif // MANIFEST_H
