/*
 * Decides for each entry of a new archive whether the installed file can be taken over or has to
 * be fetched. The state of the recorded files is read from disk first; compareWithInstalled() then
 * weighs entries, record and states without touching the disk. Files it cannot settle are marked
 * Verify, and verifyTouchedFiles() reads just those in full. After that step no decision is Verify
 * any more, so the lists for fetching and reusing are complete only then.
 */
#include "deltaplan.h"

#include "crc32.h"
#include "filelink.h"
#include "sha256.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

using Action = DeltaComparison::Action;
using Reason = DeltaComparison::Reason;

// The first test that applies decides, and those that rule out reuse for certain come before those
// that leave a doubt. A file recorded with 500 bytes that now has 501 is fetched; one with 500
// bytes and the same mode but another modification time is verified, provided no listed digest has
// settled it earlier.
DeltaComparison::Decision decide(int index, const ZipEntry& entry, const InstalledFile* installed,
                                 const QHash<QString, FileState>& onDisk,
                                 const ListedDigests& listed)
{
    if (entry.type != ZipEntry::Type::File)
        return {index, Action::Fetch, Reason::Special};
    if (!installed)
        return {index, Action::Fetch, Reason::New};
    if (installed->size != entry.uncompressedSize || installed->crc32 != entry.crc32 ||
        installed->versionMadeBy != entry.versionMadeBy ||
        installed->externalAttributes != entry.externalAttributes)
        return {index, Action::Fetch, Reason::Changed};
    const auto state = onDisk.constFind(entry.path);
    if (state == onDisk.constEnd() || !state->regular)
        return {index, Action::Fetch, Reason::Missing};
    // A file of another size cannot hold the entry; one of another mode
    // would keep that mode through a link.
    if (state->size != installed->size || state->permissions != installed->permissions)
        return {index, Action::Fetch, Reason::Touched};
    // The empty digest is tested first because it says nothing about the file, which reading can
    // still settle. A path absent from the list gives an empty wanted value, so a recorded digest
    // differs from it and the entry is fetched.
    if (!listed.isEmpty()) {
        const QString wanted = listed.value(entry.path);
        if (installed->sha256.isEmpty())
            return {index, Action::Verify, Reason::Undigested};
        if (installed->sha256 != wanted)
            return {index, Action::Fetch, Reason::Changed};
    }
    // Another time alone does not prove other contents, so the file is read before it is given up.
    if (state->modifiedMs != installed->modifiedMs)
        return {index, Action::Verify, Reason::Touched};
    return {index, Action::Reuse, Reason::Unchanged};
}

// The CRC-32 and, when asked, the SHA-256 of a file, in one read.
bool digestFile(const QString& path, quint32* crc, QString* sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Crc32 crc32;
    Sha256 digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A file of 2.5 MiB comes in pieces of 1, 1 and 0.5 MiB, then a read of 0 ends the loop. A
        // read error returns before either output is set.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        crc32.addData(buffer.constData(), got);
        if (sha256)
            digest.addData(buffer.constData(), got);
    }
    *crc = crc32.value();
    if (sha256)
        *sha256 = QString::fromLatin1(digest.result().toHex());
    return true;
}

} // namespace

QVector<int> DeltaComparison::entriesWith(Action action) const
{
    QVector<int> found;
    for (const Decision& decision : decisions) {
        if (decision.action == action)
            found << decision.entry;
    }
    return found;
}

DeltaComparison compareWithInstalled(const QVector<ZipEntry>& entries, const InstallRecord& record,
                                     const QHash<QString, FileState>& onDisk,
                                     const ListedDigests& listed)
{
    // The pointers lead into record.files and hold as long as the record is left unchanged. If a
    // path is recorded twice the later one wins, and an unknown path yields null, which decide()
    // takes as new.
    QHash<QString, const InstalledFile*> installed;
    for (const InstalledFile& file : record.files)
        installed.insert(file.path, &file);

    DeltaComparison comparison;
    QSet<QString> kept;
    for (int i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        comparison.decisions << decide(i, entry, installed.value(entry.path), onDisk, listed);
        kept.insert(entry.path);
    }
    for (const InstalledFile& file : record.files) {
        if (!kept.contains(file.path))
            comparison.removed << file.path;
    }
    return comparison;
}

QHash<QString, FileState> statInstalledFiles(const QString& versionFolder,
                                             const InstallRecord& record)
{
    QHash<QString, FileState> states;
    const QDir folder(versionFolder);
    for (const InstalledFile& file : record.files) {
        const QFileInfo info(folder.filePath(file.path));
        // A link with a missing target does not count as existing, yet it gets a state with
        // regular false. A path with nothing there gets none; decide() answers Missing for both.
        if (!info.exists() && !info.isSymLink())
            continue;
        FileState state;
        state.regular = info.isFile() && !info.isSymLink();
        state.size = info.size();
        state.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        state.permissions = int(FileLink::modeOf(info.filePath()));
        states.insert(file.path, state);
    }
    return states;
}

void verifyTouchedFiles(DeltaComparison& comparison, const QVector<ZipEntry>& entries,
                        const QString& versionFolder, const ListedDigests& listed)
{
    const QDir folder(versionFolder);
    for (DeltaComparison::Decision& decision : comparison.decisions) {
        if (decision.action != Action::Verify)
            continue;
        // Decisions hold indices, so entries must be the same list, in the same order, that the
        // comparison was made from.
        const ZipEntry& entry = entries[decision.entry];
        quint32 crc = 0;
        QString sha256;
        const bool read =
            digestFile(folder.filePath(entry.path), &crc, listed.isEmpty() ? nullptr : &sha256);
        // A file that cannot be read is fetched like one that differs. With a list, the CRC-32 and
        // the SHA-256 must both match. The decision's reason stays as decide() gave it, so it
        // still tells why the file was read.
        const bool same =
            read && crc == entry.crc32 && (listed.isEmpty() || sha256 == listed.value(entry.path));
        decision.action = same ? Action::Reuse : Action::Fetch;
    }
}

DeltaComparison compareWithInstalledFolder(const QVector<ZipEntry>& entries,
                                           const InstallRecord& record,
                                           const QString& versionFolder,
                                           const ListedDigests& listed)
{
    DeltaComparison comparison =
        compareWithInstalled(entries, record, statInstalledFiles(versionFolder, record), listed);
    verifyTouchedFiles(comparison, entries, versionFolder, listed);
    return comparison;
}
