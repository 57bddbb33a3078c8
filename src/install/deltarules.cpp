/*
 * Settles from values alone whether an update may try the changed entries, and turns file lengths
 * and end records into the byte spans it asks for. The obstacles in beforeFetching are tested in
 * order and the first that holds is the answer. No state is kept between calls.
 */
#include "deltarules.h"

namespace DeltaRules {

Whole beforeFetching(const Situation& situation)
{
    if (situation.installedVersion.isEmpty())
        return Whole::NothingInstalled;
    if (situation.installedVersion == situation.newVersion)
        return Whole::SameVersion;
    // Comes before the record is looked at: a half-finished whole download goes on even where a
    // comparison would be possible.
    if (situation.keptBytes > 0)
        return Whole::ResumingWhole;
    if (situation.record != InstallRecord::Status::Ok)
        return Whole::NoRecord;
    if (situation.signedRelease &&
        (situation.entryListSha256.isEmpty() || !entryListUrl(situation.archiveUrl).isValid()))
        return Whole::NoEntryList;
    return Whole::None;
}

QUrl entryListUrl(const QUrl& archiveUrl)
{
    // The escaped form is read and set back strictly, so percent escapes survive:
    // /a/my%20client.zip becomes /a/my%20client.files, and a query stays.
    const QString path = archiveUrl.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1String(".zip")) || path.endsWith(QLatin1String("/.zip")))
        return QUrl();
    QUrl list = archiveUrl;
    list.setPath(path.chopped(4) + QStringLiteral(".files"), QUrl::StrictMode);
    list.setFragment(QString());
    return list;
}

QString reason(Whole whole)
{
    switch (whole) {
    case Whole::None:
        break;
    case Whole::NothingInstalled:
        return QStringLiteral("nothing is installed");
    case Whole::SameVersion:
        return QStringLiteral("this version is installed already");
    case Whole::NoRecord:
        return QStringLiteral("the installed files were not recorded");
    case Whole::ResumingWhole:
        return QStringLiteral("a download of the whole archive goes on");
    case Whole::NoEntryList:
        return QStringLiteral("the signed release has no entry list to check the files against");
    }
    return QString();
}

Span tailSpan(qint64 fileSize)
{
    Span span;
    // An archive shorter than the tail starts at 0.
    span.first = qMax<qint64>(0, fileSize - ZipDirectory::TailSize);
    span.last = fileSize - 1;
    return span;
}

Span directorySpan(const ZipEnd& end)
{
    Span span;
    span.first = end.directoryOffset;
    span.last = end.directoryOffset + end.directorySize - 1;
    return span;
}

bool tailHoldsDirectory(const ZipEnd& end, qint64 tailFirst)
{
    return end.directorySize == 0 || end.directoryOffset >= tailFirst;
}

bool worthFetching(const RangePlan& plan, qint64 fileSize)
{
    // Whole numbers, no rounding: of 1000 bytes, 900 pass and 901 do not.
    return plan.fetchBytes() * 10 <= fileSize * 9;
}

} // namespace DeltaRules
