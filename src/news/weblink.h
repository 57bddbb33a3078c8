#ifndef WEBLINK_H
#define WEBLINK_H

#include <QString>
#include <QUrl>

// Links come from the manifest, which the launcher does not control. Only
// web pages are handed to the desktop: a file:, UNC or custom-scheme link
// could start a local or remote program.

// True for a valid http or https URL with a host.
bool isWebLink(const QUrl& url);

// Parses text leniently (blanks around it aside) and opens it in the
// desktop's browser when it is a web link; anything else opens nothing.
// True when the desktop took it.
bool openWebLink(const QString& text);

#endif // WEBLINK_H
