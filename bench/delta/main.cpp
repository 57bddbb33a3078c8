// Times an update of a large client that fetches only the entries that
// changed against the full update of the same client (the whole archive
// downloaded and unpacked), from the same loopback server, in one run;
// counts the bytes each took on the wire, from the server's log, against the
// changed entries' compressed size plus the directory; and compares the two
// resulting trees file by file and mode by mode. See bench/README.md.

#include "benchsupport.h"
#include "clientinstall.h"
#include "downloadmanager.h"
#include "installrecord.h"
#include "launcherserver.h"
#include "sha256.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

// The download manager's console progress goes to standard output; the
// figures go here.
FILE* report = stdout;

// A client of about `mib` MiB in `first`, and its next version in `next`: a
// few files hold 5 % of the bytes and change, one file is added, one
// removed. Random bytes, as a game's packed data is; one text file that
// deflate shrinks.
bool makeVersions(const QString& first, const QString& next, int mib)
{
    // Sizes come from integer shares of the total. For 1024 MiB, 5 % is 53687091 bytes, split
    // 50/30/20 into files of 26843545, 16106127 and 10737418 bytes. What is left after old.pak is
    // divided over 40 assets, and the first of them takes the remainder of the division. A
    // changing file keeps its size but is written from seed 1000 + n instead of n, so its checksum
    // has to tell the versions apart. The seeds are fixed, so each run of the benchmark makes the
    // same bytes.
    static const char script[] = R"(
import os, random, shutil, sys
first, next_, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(17)
total = mib * 1024 * 1024
def write(path, size, seed):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    r = random.Random(seed)
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 8 << 20)
            f.write(r.randbytes(n))
            left -= n
changed = total * 5 // 100
files = []
# Three files that change, 5 % of the bytes between them.
for i, share in enumerate((50, 30, 20)):
    files.append(("data/patch%d.pak" % i, changed * share // 100, True))
files.append(("data/old.pak", 4 << 20, False))  # removed in the next version
rest = total - sum(f[1] for f in files)
sizes = [rest // 40] * 40
sizes[0] += rest - sum(sizes)
for i, size in enumerate(sizes):
    files.append(("%s/asset%02d.pak" % (["maps", "sound", "textures", "models"][i % 4], i), size, False))
for root in (first, next_):
    os.makedirs(root, exist_ok=True)
for n, (path, size, changes) in enumerate(files):
    write(os.path.join(first, path), size, n)
    if path == "data/old.pak":
        continue
    if changes:
        write(os.path.join(next_, path), size, 1000 + n)
    else:
        os.makedirs(os.path.dirname(os.path.join(next_, path)), exist_ok=True)
        shutil.copy2(os.path.join(first, path), os.path.join(next_, path))
for root, version in ((first, "1.0"), (next_, "1.1")):
    with open(os.path.join(root, "readme.txt"), "w") as f:
        f.write(("Kestrune client, version %s.\n" % version) * 2000)
    with open(os.path.join(root, "game.exe"), "wb") as f:
        f.write(b"MZ" + random.Random(5).randbytes(3 << 20))
    os.chmod(os.path.join(root, "game.exe"), 0o755)
write(os.path.join(next_, "data/new.pak"), 4 << 20, 77)  # added in the next version
)";
    // With -c, Python puts "-c" itself into sys.argv[0], so the two folders and the size arrive as
    // arguments 1 to 3, in the order the script reads them.
    return Bench::run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(script), first, next, QString::number(mib)});
}

// What an update must fetch at least: the compressed data of the entries
// that are new or changed, found by comparing the two directories.
qint64 changedCompressedBytes(const ZipDirectory& before, const ZipDirectory& after)
{
    // Path to checksum and unpacked size in the old archive. Both are compared, since a patched
    // file here has the same length in either version.
    QHash<QString, QPair<quint32, qint64>> old;
    for (const ZipEntry& entry : before.entries())
        old.insert(entry.path, qMakePair(entry.crc32, entry.uncompressedSize));
    qint64 bytes = 0;
    // Walking the new directory leaves removed files out, as they cost no download. For a path the
    // old archive lacks, value() gives the pair (0, 0), which differs from that of a file with
    // content, so data/new.pak counts in full. An asset that was copied over has an equal pair and
    // adds nothing.
    for (const ZipEntry& entry : after.entries()) {
        if (entry.type == ZipEntry::Type::File &&
            old.value(entry.path) != qMakePair(entry.crc32, entry.uncompressedSize))
            bytes += entry.compressedSize;
    }
    return bytes;
}

// The body bytes the server sent for URLs with this query.
qint64 sentBytes(const QString& log, const QString& query)
{
    // Group 1 is the byte count and group 2 the URL. The pattern is anchored at both ends, so each
    // log line is trimmed before it is matched.
    static const QRegularExpression line(QStringLiteral("^sent (\\d+) (\\S+)$"));
    qint64 total = 0;
    for (const QString& text : log.split('\n')) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        // An update may take several requests, and each one that ends in the query is added. The
        // query starts with its question mark, so "?full=1" does not pick up the lines of
        // "?full=11".
        if (m.hasMatch() && m.captured(2).endsWith(query))
            total += m.captured(1).toLongLong();
    }
    return total;
}

// What one call of update() found out. The defaults stand for a run that never got going: when the
// first version cannot be installed, they are returned as they are, with ok false.
struct Update
{
    double seconds = 0;
    qint64 sent = 0;
    // Tells which way the manager went. main() demands true with the install record and false
    // without it, so a silent fall back to the whole archive counts as a failed run.
    bool changedFilesOnly = false;
    bool ok = false;
};

// Version 1.0 installed in full in a launcher folder of its own, then the
// update to 1.1 through the download manager, timed from the request to its
// end (the new version in place). Without the record of 1.0 the update
// downloads the whole archive.
Update update(const QString& home, const QString& firstArchive, const QUrl& url, qint64 size,
              const QString& sha256, bool withRecord)
{
    Update result;
    QDir().mkpath(home);
    // This install of the first version comes before the clock starts, so its time is in neither
    // contender's figure.
    if (!ClientInstall(firstArchive, home + QStringLiteral("/Bench/Official/1.0")).run().isOk())
        return result;
    if (!withRecord)
        InstallRecord::remove(home + QStringLiteral("/Bench/Official"));
    // The manager gets the relative folder "Bench/Official", so the current folder decides where
    // the new version lands. It must be home before the manager is made, and the caller's folder
    // is put back at the end.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(home);
    DownloadManager manager(nullptr, QStringLiteral("1.1"), QStringLiteral("Bench/Official"));
    QEventLoop loop;
    // Connected before append(), so that the end of the update cannot slip by unheard. The signal
    // has to come while exec() runs, because quit() does nothing to a loop that has not started.
    QObject::connect(&manager, &DownloadManager::updateFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    manager.append(url, size, sha256);
    loop.exec();
    result.seconds = clock.elapsed() / 1000.0;
    // Both answers describe the update that just ended, so they are read after the loop and while
    // the manager still exists.
    result.ok = manager.lastSucceeded();
    result.changedFilesOnly = manager.lastFetchedChangedFilesOnly();
    QDir::setCurrent(previous);
    return result;
}

// Bytes as MiB with one decimal: 1572864 gives "1.5 MiB".
QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

// Builds the two archives once, then runs full and changed-only updates in turn from the same
// server, and judges the medians. Returns 0 if each target is met, and 1 if one is missed or the
// preparation fails.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("An update that fetches only the changed entries against a full update."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("mib"),
                                        QStringLiteral("The client's size in MiB (1024)."),
                                        QStringLiteral("mib"), QStringLiteral("1024"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs of each update (3)."),
                                        QStringLiteral("runs"), QStringLiteral("3"));
    parser.addOptions({sizeOption, runsOption});
    parser.process(app);
    // The order matters. dup() keeps a second descriptor on the real standard output, and only
    // then is stdout itself pointed at /dev/null. The other way round, the report would go to
    // /dev/null as well.
    report = fdopen(dup(fileno(stdout)), "w");
    if (!report || !std::freopen("/dev/null", "w", stdout))
        return 1;
    const int clientMib = parser.value(sizeOption).toInt();
    // Text that is not a number becomes 0 and so one run, which gives the medians below at least
    // one value.
    const int runs = qMax(1, parser.value(runsOption).toInt());

    QTemporaryDir work;
    const QString first = work.filePath(QStringLiteral("tree-1.0"));
    const QString next = work.filePath(QStringLiteral("tree-1.1"));
    const QString served = work.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    std::fprintf(report, "Making a client of %d MiB and its next version...\n", clientMib);
    std::fflush(report);
    // The old archive stays outside the served folder, as it is installed straight from the disk.
    // Only the new one is downloaded.
    const QString firstArchive = work.filePath(QStringLiteral("client-1.0.zip"));
    const QString archive = served + QStringLiteral("/client-1.1.zip");
    // zip runs inside each tree and packs ".", so the entry paths are relative to the client's
    // root and can be matched between the two archives.
    if (!makeVersions(first, next, clientMib) ||
        !Bench::run(QStringLiteral("zip"),
                    {QStringLiteral("-q"), QStringLiteral("-r"), firstArchive, QStringLiteral(".")},
                    first) ||
        !Bench::run(QStringLiteral("zip"),
                    {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")},
                    next)) {
        std::fprintf(stderr, "bench_delta: cannot make the client archives\n");
        return 1;
    }
    // The archives hold all that is needed from here on, so the unpacked trees give their disk
    // space back before the updates start.
    QDir(first).removeRecursively();
    QDir(next).removeRecursively();
    const ZipDirectory before = ZipDirectory::readFile(firstArchive);
    const ZipDirectory after = ZipDirectory::readFile(archive);
    const qint64 size = QFileInfo(archive).size();
    const QString sha256 = Sha256::hexOfFile(archive);
    // The least an ideal update could fetch: the changed entries' data and the directory that
    // tells which they are. The bytes sent are measured against the sum of the two.
    const qint64 changed = changedCompressedBytes(before, after);
    const qint64 directory = after.end().directorySize;

    LauncherServer server(served);
    if (!server.isRunning()) {
        std::fprintf(stderr, "bench_delta: the test server did not start\n");
        return 1;
    }

    std::vector<double> fullTimes, deltaTimes;
    qint64 fullSent = 0, deltaSent = 0;
    bool identical = true, ok = true;
    for (int i = 0; i < runs; ++i) {
        const QString fullHome = work.filePath(QStringLiteral("full"));
        const QString deltaHome = work.filePath(QStringLiteral("delta"));
        // The query changes nothing about which file is asked for. It marks the requests of this
        // run and this kind of update, so that sentBytes() can find them in the shared log.
        const QString fullQuery = QStringLiteral("?full=%1").arg(i);
        const QString deltaQuery = QStringLiteral("?delta=%1").arg(i);
        const Update full =
            update(fullHome, firstArchive, server.url(QStringLiteral("client-1.1.zip") + fullQuery),
                   size, sha256, false);
        const Update delta =
            update(deltaHome, firstArchive,
                   server.url(QStringLiteral("client-1.1.zip") + deltaQuery), size, sha256, true);
        const QString log = server.log();
        // Assigned, not added up: after the loop these hold the last run's bytes, while the times
        // are kept for every run.
        fullSent = sentBytes(log, fullQuery);
        deltaSent = sentBytes(log, deltaQuery);
        // Once false, ok stays false, so a single failed run, or one that went the wrong way,
        // fails the whole benchmark.
        ok = ok && full.ok && !full.changedFilesOnly && delta.ok && delta.changedFilesOnly;
        fullTimes.push_back(full.seconds);
        deltaTimes.push_back(delta.seconds);
        const QStringList differences =
            snapshotDifferences(snapshotTree(fullHome + QStringLiteral("/Bench/Official/1.1")),
                                snapshotTree(deltaHome + QStringLiteral("/Bench/Official/1.1")));
        if (!differences.isEmpty()) {
            identical = false;
            // At most ten differences are printed for a run, but a single one is enough to clear
            // the flag for good.
            for (const QString& line : differences.mid(0, 10))
                std::fprintf(report, "  differs: %s\n", qPrintable(line));
        }
        std::fprintf(report,
                     "run %d: full update %.2f s (%s sent), changed entries %.2f s (%s sent)\n",
                     i + 1, full.seconds, qPrintable(mib(fullSent)), delta.seconds,
                     qPrintable(mib(deltaSent)));
        std::fflush(report);
        // The next run uses the same two folders, and must find no version 1.1 or install record
        // left by this one.
        QDir(fullHome).removeRecursively();
        QDir(deltaHome).removeRecursively();
    }

    const double fullSeconds = Bench::median(fullTimes);
    const double deltaSeconds = Bench::median(deltaTimes);
    // With 50000000 changed bytes, a directory of 4000 and 52000000 bytes sent, this is 52000000 /
    // 50004000, about 1.040, which is under the target of 1.10.
    const double bytesRatio = double(deltaSent) / double(changed + directory);
    // A ratio of two medians. 6 s against 24 s gives 0.25, printed as 25.0 %.
    const double timeRatio = deltaSeconds / fullSeconds;
    std::fprintf(report, "\nclient archive              %s (%lld bytes), %d entries\n",
                 qPrintable(mib(size)), size, int(after.entries().size()));
    std::fprintf(report, "changed entries, compressed %s (%lld bytes); directory %lld bytes\n",
                 qPrintable(mib(changed)), changed, directory);
    std::fprintf(report,
                 "sent for the update         %s (%lld bytes): %.3f x (changed + directory), "
                 "target at most 1.10\n",
                 qPrintable(mib(deltaSent)), deltaSent, bytesRatio);
    std::fprintf(report, "sent for a full update      %s (%lld bytes)\n", qPrintable(mib(fullSent)),
                 fullSent);
    std::fprintf(report,
                 "time, median of %d          %.2f s against %.2f s for a full update: %.1f %%, "
                 "target at most 30 %%\n",
                 runs, deltaSeconds, fullSeconds, 100.0 * timeRatio);
    std::fprintf(report, "result tree                 %s\n",
                 identical ? "identical to the full update's (every file and mode)"
                           : "DIFFERS from the full update's");
    if (!ok)
        std::fprintf(report, "an update did not go the way it should (see above)\n");
    // Good figures alone do not pass: a fast update that left a different tree, or that failed in
    // one run, still misses.
    const bool met = ok && identical && bytesRatio <= 1.10 && timeRatio <= 0.30;
    std::fprintf(report, "%s\n", met ? "all targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
