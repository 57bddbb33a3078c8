#ifndef DEMORELEASE_H
#define DEMORELEASE_H

#include <QString>
#include <QUrl>

#include <functional>

// The demo release (demo/release), made by the real kestrune-publish into a
// folder to serve, as scripts/demo makes it. `adjust` may change a copy of
// the source first (add a client, say); `keyFile` signs the release.
bool publishDemoRelease(const QString& out, const QUrl& base,
                        const std::function<bool(const QString& source)>& adjust = {},
                        const QString& keyFile = QString());

// A new publisher key pair in keyFile, made by kestrune-publish keygen; its
// public key as KESTRUNE_MANIFEST_KEY takes it, or an empty text.
QString makePublisherKey(const QString& keyFile);

#endif // DEMORELEASE_H
