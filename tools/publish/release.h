#ifndef RELEASE_H
#define RELEASE_H

#include "publishresult.h"

#include <QString>

// `kestrune-publish release SOURCE OUT [--key KEYFILE] [--base-url URL]`:
// turns a source folder (client trees, logos, pictures, release file) into
// the folder a web server serves as the launcher's base URL.
//
// OUT is written whole through a staging folder beside it and swapped in at
// the end, so a failed run leaves the previous release as it was. Archives
// whose client trees and access codes did not change are kept, not made
// again; a run that changes nothing rewrites nothing. Each release carries a
// serial one higher than the one it replaces.
struct ReleaseRequest
{
    QString source;
    QString out;
    QString keyFile; // empty: an unsigned release
    QString baseUrl; // empty: the release file's
};

PublishResult makeRelease(const ReleaseRequest& request);

#endif // RELEASE_H
