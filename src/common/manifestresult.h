#ifndef MANIFESTRESULT_H
#define MANIFESTRESULT_H

#include "clientinfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// What the reading demands beyond the format itself.
struct ManifestReadRules
{
    // A client without the sha256 of its archive is not offered: a signed
    // manifest must not vouch for an archive nobody can check.
    bool requireArchiveDigest = false;
};

// Everything one reading of the launcher manifest yields, as plain values.
// The window applies it; nothing here knows about widgets.
class ManifestResult
{
public:
    // The window has this many slides and tiles; entries past them are skipped.
    static constexpr int HomeNewsSlots = 3;
    static constexpr int NewsSlots = 6;
    // Slides and tiles together; the reading ends right after the one that
    // reaches this count, so later clients are never seen.
    static constexpr int NewsElementLimit = 9;

    // Bounds of the reading, so that nothing a server sends costs more than a
    // moment. A manifest beyond one of the document bounds is refused whole,
    // like one that does not read.
    //
    // Qt's reader compares each attribute of a start tag with every other, so
    // one tag costs the square of its attributes (200k of them took minutes).
    // The widest element, client, has eight.
    static constexpr int MaxAttributesPerElement = 32;
    // No name, address or news text comes near this; it keeps one value from
    // holding megabytes.
    static constexpr int MaxValueLength = 16 * 1024;
    // Ten thousand servers with two clients each and nine news need about
    // twenty thousand elements.
    static constexpr int MaxElements = 64 * 1024;
    // Twice what the launcher fetches of a manifest at most.
    static constexpr int MaxDocumentLength = 8 * 1024 * 1024;
    // Entry bounds: past them, further entries are not offered (one error
    // line each bound) and the rest of the manifest still reads. The panel
    // shows a column per server; past ten thousand it is no longer usable.
    static constexpr int MaxServers = 10000;
    static constexpr int MaxClients = 2 * MaxServers;

    // One slide or tile, its texts ready to show.
    struct NewsEntry
    {
        QString title;
        QString description;
        QString imageUrl;
        QString clickUrl;
    };

    // What ended the reading.
    enum class Stop {
        EndOfDocument,
        NewsLimit,      // the ninth slide or tile was read
        BrokenClient,   // a client without version or url
        BrokenHomeNews, // a slide without one of its attributes
        BrokenNews,     // a tile without one of its attributes
        NotXml          // not well-formed, cut short, no XML at all, or refused:
                        // entities declared, or beyond a document bound
    };

    ClientCatalogue catalogue;
    QVector<NewsEntry> homeNews; // in document order, at most HomeNewsSlots
    QVector<NewsEntry> news;     // in document order, at most NewsSlots
    int launcherVersion = 0;     // the newest one announced; 0 when none is
    // The first launcher element's serial and expiry, for the trust checks.
    qint64 serial = 0;             // 0 when not given
    bool serialMalformed = false;  // given, but not a serial
    QDateTime expires;             // not valid when not given
    bool expiresMalformed = false; // given, but not a time
    QStringList elementNames;      // every start element read, in document order
    QStringList errorLines;        // diagnostics for standard error
    Stop stop = Stop::EndOfDocument;
};

#endif // MANIFESTRESULT_H
