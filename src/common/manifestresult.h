#ifndef MANIFESTRESULT_H
#define MANIFESTRESULT_H

#include "clientinfo.h"

#include <QString>
#include <QStringList>
#include <QVector>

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
        NotXml          // not well-formed, cut short, or no XML at all
    };

    ClientCatalogue catalogue;
    QVector<NewsEntry> homeNews; // in document order, at most HomeNewsSlots
    QVector<NewsEntry> news;     // in document order, at most NewsSlots
    int launcherVersion = 0;     // the newest one announced; 0 when none is
    QStringList elementNames;    // every start element read, in document order
    QStringList errorLines;      // diagnostics for standard error
    Stop stop = Stop::EndOfDocument;
};

#endif // MANIFESTRESULT_H
