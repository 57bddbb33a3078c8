/*
 * Writes and parses the line-based text of an entry list. body gives the auth line and one line
 * per entry, and text puts the heading and the archive line before it. read takes the joined text
 * apart again into a local List, which replaces the caller's only once every line has passed; the
 * first broken line ends the parse with a reason set through fail.
 */
#include "entrylist.h"

#include <QPair>
#include <QSet>
#include <QStringList>

namespace EntryList {

namespace {

const QString Heading = QStringLiteral("kestrune-publish entries 1");

// Upper-case digits are refused, so a digest has one spelling and can be compared as plain text.
bool isDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

// "<sha256 or -> <size> <octal mode> <path>": the path is the rest of the
// line, blanks included.
bool readEntry(const QString& line, Entry* entry)
{
    // In "- 0 0755 my docs/" the blanks found are at 1, 3 and 8, which leaves "my docs/" as the
    // path. With a single blank, second is -1 and the third search starts again at 0 and finds
    // that same blank, so testing third alone would not do.
    const int first = line.indexOf(QLatin1Char(' '));
    const int second = line.indexOf(QLatin1Char(' '), first + 1);
    const int third = line.indexOf(QLatin1Char(' '), second + 1);
    if (first < 0 || second < 0 || third < 0)
        return false;
    const QString digest = line.left(first);
    bool sizeOk = false, modeOk = false;
    entry->size = line.mid(first + 1, second - first - 1).toLongLong(&sizeOk);
    const QString mode = line.mid(second + 1, third - second - 1);
    entry->mode = mode.toInt(&modeOk, 8);
    entry->path = line.mid(third + 1);
    if (!sizeOk || entry->size < 0 || !modeOk || mode.size() < 3 || entry->mode > 07777 ||
        entry->path.isEmpty())
        return false;
    // The trailing slash alone makes an entry a folder, and then "-" and size 0 are required; a
    // file needs a real digest.
    if (entry->isFolder()) {
        entry->sha256.clear();
        return digest == QLatin1String("-") && entry->size == 0;
    }
    entry->sha256 = digest;
    return isDigest(digest);
}

} // namespace

QString body(const QString& authDigest, const QVector<Entry>& entries)
{
    QString text = QStringLiteral("auth ") +
                   (authDigest.isEmpty() ? QStringLiteral("-") : authDigest) + QLatin1Char('\n');
    for (const Entry& entry : entries) {
        // The path goes in last: chained arg calls also search the text already put in, and a path
        // may itself contain "%1".
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(entry.sha256.isEmpty() ? QStringLiteral("-") : entry.sha256)
                    .arg(entry.size)
                    .arg(entry.mode, 4, 8, QLatin1Char('0'))
                    .arg(entry.path);
    }
    return text;
}

QString text(const QString& archiveSha256, qint64 archiveSize, const QString& body)
{
    return Heading + QLatin1Char('\n') +
           QStringLiteral("archive %1 %2\n").arg(archiveSha256).arg(archiveSize) + body;
}

bool read(const QString& text, List* list, QString* why)
{
    if (!text.endsWith(QLatin1Char('\n')))
        return fail(why, QStringLiteral("the entry list does not end with a line"));
    // The last newline is cut off first, or split would give an empty final line that readEntry
    // refuses.
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    if (lines.size() < 3 || lines[0] != Heading)
        return fail(why, QStringLiteral("no entry list"));
    const QStringList archive = lines[1].split(QLatin1Char(' '));
    bool sizeOk = false;
    List read;
    if (archive.size() == 3 && archive[0] == QLatin1String("archive"))
        read.archiveSize = archive[2].toLongLong(&sizeOk);
    // sizeOk can be true only after three fields were found, and it is tested first, so archive[1]
    // exists when isDigest gets it.
    if (!sizeOk || read.archiveSize < 0 || !isDigest(archive[1]))
        return fail(why, QStringLiteral("no archive line in the entry list"));
    read.archiveSha256 = archive[1];
    if (!lines[2].startsWith(QLatin1String("auth ")))
        return fail(why, QStringLiteral("no auth line in the entry list"));
    read.authDigest = lines[2].mid(5);
    if (read.authDigest == QLatin1String("-"))
        read.authDigest.clear();
    QSet<QString> seen;
    for (int i = 3; i < lines.size(); ++i) {
        Entry entry;
        // A repeated path breaks the list. Paths are compared exactly, so "A" and "a" are two
        // entries.
        if (!readEntry(lines[i], &entry) || seen.contains(entry.path))
            return fail(why, QStringLiteral("line %1 of the entry list is broken").arg(i + 1));
        seen.insert(entry.path);
        read.entries << entry;
    }
    *list = read;
    return true;
}

int unixMode(QFileDevice::Permissions permissions)
{
    // Qt's flags for the current user (ReadUser and its kin) have no row here and are ignored.
    // Read and write for the owner with read for group and other add up to 0400 + 0200 + 040 + 04
    // = 0644.
    static const QPair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200},
        {QFileDevice::ExeOwner, 0100},  {QFileDevice::ReadGroup, 040},
        {QFileDevice::WriteGroup, 020}, {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},
        {QFileDevice::ExeOther, 01}};
    int mode = 0;
    for (const auto& bit : bits) {
        if (permissions & bit.first)
            mode |= bit.second;
    }
    return mode;
}

} // namespace EntryList
