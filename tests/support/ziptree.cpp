/*
 * Builds file trees with fixed times and modes, packs them with the zip command or a Python
 * script, and reads archives and trees back in a form tests can compare. A tree from writeTree
 * serves as the root for either packer, and both report failure as text, with an empty string for
 * success. snapshotTree maps each relative path to a description, and snapshotDifferences compares
 * two such maps. The Python programs are string constants passed to the interpreter with -c, so no
 * script file is needed.
 */
#include "ziptree.h"

#include "sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2020-01-02 03:04:06 UTC: an even second, as DOS times have.
const timespec fixedTime{1577934246, 0};

bool setMode(const QString& path, int mode)
{
    // chmod sets the bits exactly, where a mode given at creation would be cut down by the umask.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool setFixedTime(const QString& path)
{
    const timespec times[2] = {fixedTime, fixedTime};
    // Without AT_SYMLINK_NOFOLLOW the time would go to a link's target, and the call would fail on
    // a dangling link.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

int modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return int(st.st_mode & 07777);
}

// The last element holds only startDir and is no entry, so the array is one longer than the number
// of entries.
const char listingProgram[] = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    # zipfile reads names without the UTF-8 flag as code page 437; Info-ZIP's
    # zip on Linux writes them in UTF-8 all the same.
    name = lambda i: i.filename if i.flag_bits & 0x800 else i.orig_filename.encode("cp437").decode("utf-8", "replace")
    out = [{"name": name(i), "flags": i.flag_bits, "method": i.compress_type,
            "crc": i.CRC, "compressedSize": i.compress_size, "size": i.file_size,
            "offset": i.header_offset, "attributes": i.external_attr,
            "system": i.create_system} for i in z.infolist()]
    out.append({"startDir": z.start_dir})
json.dump(out, sys.stdout)
)";

// Folders, files and links as Info-ZIP stores them: Unix modes in the
// external attributes, a link's target as its stored data.
const char zip64Program[] = R"(
import os, stat, sys, time, zipfile
zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0
root = sys.argv[1]
def info(path, name):
    st = os.lstat(path)
    i = zipfile.ZipInfo(name, time.gmtime(st.st_mtime)[:6])
    i.create_system = 3
    i.external_attr = (st.st_mode << 16) | (0x10 if stat.S_ISDIR(st.st_mode) else 0)
    return i
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        rel = os.path.relpath(folder, root)
        if rel != ".":
            z.writestr(info(folder, rel + "/"), b"", zipfile.ZIP_STORED)
        for name in sorted(files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]):
            path = os.path.join(folder, name)
            arc = name if rel == "." else rel + "/" + name
            if os.path.islink(path):
                z.writestr(info(path, arc), os.readlink(path).encode(), zipfile.ZIP_STORED)
            else:
                with open(path, "rb") as f:
                    z.writestr(info(path, arc), f.read())
)";

} // namespace

// The script sets zipfile's own limits to zero, so sizes and offsets above zero already count as
// too large for the classic fields, and a small tree is enough to get ZIP64 records.
QString zipTreeAsZip64(const QString& root, const QString& archive)
{
    return runPython(QString::fromLatin1(zip64Program), {root, archive});
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator stays at zero once its state is zero; the added 1 keeps seed 0 away
    // from that. Seed 0 starts at x = 1, the first round makes it 270369, and its top byte, the
    // first one written, is 0.
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

bool writeTree(const QString& root, const QList<TreeItem>& items)
{
    QDir().mkpath(root);
    QStringList folders;
    for (const TreeItem& item : items) {
        const QString path = root + QLatin1Char('/') + item.path;
        // Parents are made on demand, so items may come in any order; a parent that is not itself
        // listed keeps its default mode.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (item.kind == TreeItem::Kind::Folder) {
            QDir().mkpath(path);
            folders << item.path;
        } else if (item.kind == TreeItem::Kind::Link) {
            // The target is stored as given and need not exist, but the link cannot replace an
            // existing entry, so writing the same links twice under one root fails.
            if (!QFile::link(QString::fromUtf8(item.content), path))
                return false;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(item.content) != item.content.size())
                return false;
            // Closed here so that the content is on its way to disk before the time is set below;
            // a later write would move it again.
            file.close();
            if (!setMode(path, item.mode))
                return false;
        }
    }
    // Everything under root gets one time, folders last (writing into a
    // folder moves its time) and deepest first with their modes.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The walk is finished before any folder mode changes, as a folder without read or search
    // permission would hide what it holds. The root itself is not in the list.
    QStringList all;
    while (it.hasNext())
        all << it.next();
    // More slashes means deeper: a/b comes before a. A parent's restrictive mode is thus set only
    // after everything below it has been handled.
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString& path : all) {
        // isDir() follows links, so a link to a folder needs the second test to get its own time
        // here.
        if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
            setFixedTime(path);
    }
    for (const QString& path : all) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            const QString relative = QDir(root).relativeFilePath(path);
            // The paths must match exactly, so a folder item is written as a/b, without a trailing
            // slash, for its mode to be applied.
            auto item = std::find_if(items.begin(), items.end(), [&](const TreeItem& i) {
                return i.kind == TreeItem::Kind::Folder && i.path == relative;
            });
            if (item != items.end() && !setMode(path, item->mode))
                return false;
            setFixedTime(path);
        }
    }
    return true;
}

QString zipTree(const QString& root, const QString& archive, const QStringList& options,
                const QStringList& names, bool streamed)
{
    QProcess zip;
    zip.setWorkingDirectory(root);
    // zip runs inside root, so a relative archive path is made absolute first, against the
    // caller's directory. For "-" the archive comes out on standard output, which -q keeps free of
    // progress messages.
    const QString target = streamed ? QStringLiteral("-") : QFileInfo(archive).absoluteFilePath();
    zip.start(QStringLiteral("zip"),
              QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y")} +
                  options + QStringList{target} + names);
    if (!zip.waitForStarted())
        return QStringLiteral("cannot start zip");
    QByteArray output;
    // The 60 seconds limit one wait, not the whole run; the loop goes on until zip ends. The read
    // after it picks up what arrived with the exit.
    while (zip.state() != QProcess::NotRunning) {
        zip.waitForReadyRead(60000);
        output += zip.readAllStandardOutput();
    }
    output += zip.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(zip.readAllStandardError());
    if (zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(zip.exitCode()).arg(errors);
    if (streamed) {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(output) != output.size())
            return QStringLiteral("cannot write %1").arg(archive);
    }
    return QString();
}

QString runPython(const QString& program, const QStringList& arguments)
{
    QProcess python;
    // With -c, the arguments begin at sys.argv[1]. An uncaught exception ends Python with a
    // non-zero code and its traceback on standard error, which becomes the result.
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), program} + arguments);
    python.waitForFinished(120000);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringLiteral("python: ") + QString::fromLocal8Bit(python.readAllStandardError());
    return QString();
}

QJsonArray pythonListing(const QString& archive)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(listingProgram), archive});
    python.waitForFinished(120000);
    // Output that is not JSON gives an empty array, whereas a readable archive without entries
    // still gives the startDir element.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QMap<QString, QString> snapshotTree(const QString& root)
{
    QMap<QString, QString> snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        const QString mode = QString::number(modeOf(path), 8);
        // Links are tested first because isDir() and size() would describe the target. readlink
        // returns the stored text, which a relative link needs, while Qt would give an absolute
        // path.
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t length =
                ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            // readlink adds no terminating zero, so the length is passed along; its -1 on failure
            // becomes an empty target.
            snapshot[relative] =
                QStringLiteral("L -> ") + QString::fromUtf8(target, int(qMax<ssize_t>(length, 0)));
        } else if (info.isDir()) {
            snapshot[relative] = QStringLiteral("D ") + mode;
        } else {
            // A file of 5 bytes with mode 0644 reads "F 644 5" and then its hash; the octal number
            // has no leading zero.
            snapshot[relative] = QStringLiteral("F %1 %2 %3")
                                     .arg(mode)
                                     .arg(info.size())
                                     .arg(Sha256::hexOfFile(path));
        }
    }
    return snapshot;
}

QStringList snapshotDifferences(const QMap<QString, QString>& expected,
                                const QMap<QString, QString>& actual)
{
    QStringList lines;
    // This pass finds missing and changed entries, the next one extra entries, so a path gives at
    // most one line. Expected a and b against actual b and c gives "missing a", then "extra c",
    // and b only if its description differs. Equal snapshots give an empty list.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("missing %1 (%2)").arg(it.key(), it.value());
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("%1: %2, expected %3")
                         .arg(it.key(), actual.value(it.key()), it.value());
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        if (!expected.contains(it.key()))
            lines << QStringLiteral("extra %1 (%2)").arg(it.key(), it.value());
    }
    return lines;
}
