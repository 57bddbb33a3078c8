// Times the launcher's download and install of a large client archive against
// `curl -o` followed by `unzip` on the same archive, from the same loopback
// server, in one run; measures the launcher's peak memory over an idle
// window and the longest stall of its event loop; what checking the archive's
// SHA-256 while it streams costs, with libcrypto against Qt's own digest; and
// the bytes on the wire of a download cut at half its length and resumed.
// See bench/README.md.

#include "benchsupport.h"
#include "clientinfo.h"
#include "downloadmanager.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "sha256.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The longest gap between ticks of a 10 ms timer: how long the event loop
// (painting, clicks) was kept waiting.
class StallMeter : public QObject
{
public:
    // Each tick reads the time since the one before it and starts the clock again, so an
    // undisturbed loop shows about 10 ms and a handler that blocks for 250 ms shows about 250. The
    // precise timer type keeps Qt from shifting the ticks to save wake-ups.
    StallMeter()
    {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this,
                [this] { longest = std::max(longest, clock.restart()); });
    }
    // Forgets the previous measurement, so one meter can serve several phases in turn.
    void start()
    {
        longest = 0;
        clock.start();
        timer.start();
    }
    // The time since the last tick counts too, as a block that lasts until now has had no tick to
    // report it. With ticks at 10 and 20 ms and stop() at 90, the result is 70.
    qint64 stop()
    {
        longest = std::max(longest, clock.elapsed());
        timer.stop();
        return longest;
    }

private:
    QTimer timer;
    // Runs from the last tick, or from start() before the first one.
    QElapsedTimer clock;
    qint64 longest = 0;
};

// A file of `mib` MiB: random bytes, or text of a small vocabulary that
// deflate shrinks to about a third.
bool makePayload(const QString& path, int mib, bool compressible)
{
    // Both kinds are written in blocks of 16 MiB, so `mib` has to be a multiple of 16. The text
    // block is made once and repeated with an eight-digit counter over its first eight bytes,
    // which keeps its length. The repeats lie much further apart than deflate's 32 KiB window, so
    // they do not make the file shrink further.
    static const char script[] = R"(
import os, random, sys
path, mib, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
block = 16 * 1024 * 1024
with open(path, "wb") as f:
    if kind == "random":
        for _ in range(mib // 16):
            f.write(os.urandom(block))
    else:
        rng = random.Random(1)
        words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
                 for _ in range(4000)]
        text = (" ".join(rng.choices(words, k=block // 6)) + "\n").encode()[:block]
        for i in range(mib // 16):
            f.write(b"%08d" % i + text[8:])
)";
    return Bench::run(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QString::fromLatin1(script), path,
                       QString::number(mib),
                       compressible ? QStringLiteral("text") : QStringLiteral("random")});
}

// What one pass through the window gave. The stalls are split at the manager's installing signal,
// so a slow install cannot hide behind a smooth download.
struct LauncherRun
{
    double seconds = 0;
    qint64 downloadStallMs = 0;
    qint64 installStallMs = 0;
    bool ok = false;
};

// A payload's label, file name and kind are given up front. The size and digest are filled in once
// zip has written the file, and then play the part of the manifest's values.
struct Archive
{
    const char* label;
    QString name;
    bool compressible;
    qint64 size = 0;
    QString sha256;
};

// One download and install through the window, as a click on Download does
// it, with the size and digest a manifest gives.
LauncherRun launcherRun(testform& window, const QUrl& url, const Archive& archive)
{
    // The selection is filled in by hand, with size and digest, before the button states are
    // updated and the click is made. The click has to find the complete entry.
    window.selectedClientInfo = ClientInfo(QStringLiteral("1.0"), url.toString(),
                                           QStringLiteral("Official"), QStringLiteral("Bench"));
    window.selectedClientInfo.size = archive.size;
    window.selectedClientInfo.sha256 = archive.sha256;
    window.updateButtonStates(QStringLiteral("serverSelect"));

    StallMeter meter;
    LauncherRun result;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    // The slot is called directly, and the connections are made after it but before the loop runs.
    // Signals sent from within the click itself would not be seen here.
    window.on_btnDownload_clicked();
    QObject::connect(window.downloadManager, &DownloadManager::installing, &loop, [&] {
        // Ends the download's phase and at once begins the install's, with the longest gap back at
        // zero.
        result.downloadStallMs = meter.stop();
        meter.start();
    });
    QObject::connect(window.downloadManager, &DownloadManager::updateFinished, &loop,
                     &QEventLoop::quit);
    loop.exec();
    result.seconds = clock.elapsed() / 1000.0;
    // If the download fails before the install begins, the meter was never restarted. This figure
    // then covers the whole run, and downloadStallMs stays 0.
    result.installStallMs = meter.stop();
    // The window's own closing text is the test of success. It must match to the letter, including
    // the version given to ClientInfo above.
    result.ok =
        window.ui->downloadProgressText->text() == QStringLiteral("Download finished: version 1.0");
    // A relative path, like the one the install used: main() has made the launcher's home the
    // current folder. Without this, the next run would find version 1.0 already there.
    QDir(QStringLiteral("Bench")).removeRecursively();
    return result;
}

// What one pass of the manager alone gave. downloadSeconds is set by the installing signal and
// stays 0 when the download fails before it.
struct ManagerRun
{
    double seconds = 0;         // download and install
    double downloadSeconds = 0; // until the archive is whole (and checked)
    qint64 wireBytes = 0;
    bool ok = false;
};

// The same with the download manager alone, without the window's progress
// display; with or without the size and digest.
ManagerRun managerRun(const QUrl& url, qint64 size = -1, const QString& sha256 = QString(),
                      const QVector<int>& retryDelays = {})
{
    // A size of -1 and an empty digest stand for values that were not given. An empty list of
    // delays leaves the manager with its own.
    DownloadManager manager(nullptr, QStringLiteral("1.0"), QStringLiteral("Bench/Official"));
    if (!retryDelays.isEmpty())
        manager.setRetryDelays(retryDelays);
    ManagerRun run;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&manager, &DownloadManager::installing, &loop,
                     [&] { run.downloadSeconds = clock.elapsed() / 1000.0; });
    QObject::connect(&manager, &DownloadManager::updateFinished, &loop, &QEventLoop::quit);
    // Started after the connections, so that setting up is not timed. The lambda above reads the
    // clock only once the loop is running.
    clock.start();
    manager.append(url, size, sha256);
    loop.exec();
    run.seconds = clock.elapsed() / 1000.0;
    run.ok = manager.lastSucceeded();
    run.wireBytes = manager.wireBytes();
    QDir(QStringLiteral("Bench")).removeRecursively();
    return run;
}

// Seconds to hash `mib` MiB in 1 MiB pieces, the size a download hands over.
template <typename Digest> double hashSeconds(int mib, Digest&& add)
{
    // The same piece is hashed again and again, so making or reading data does not enter the time.
    // The digest is never finished, as only the speed of adding data is wanted.
    const QByteArray piece(1024 * 1024, '\x5a');
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < mib; ++i)
        add(piece);
    return clock.elapsed() / 1000.0;
}

// The body bytes the server sent for `path`, from its log.
qint64 sentFor(const QString& log, const QString& path)
{
    qint64 sent = 0;
    // The path holds characters with a meaning in patterns, such as "?" and ".", so it is escaped.
    // The multiline option lets the anchors match at each line, and the end anchor keeps "run=1"
    // from taking the lines of "run=10".
    const QRegularExpression line(QStringLiteral("^sent (\\d+) /") +
                                      QRegularExpression::escape(path) + QStringLiteral("$"),
                                  QRegularExpression::MultilineOption);
    // A resumed download has one line per request, and their sum is what went over the wire.
    QRegularExpressionMatchIterator it = line.globalMatch(log);
    while (it.hasNext())
        sent += it.next().captured(1).toLongLong();
    return sent;
}

// The contender from the command line. With -f, curl fails on an HTTP error instead of saving the
// error page, and unzip runs only if curl succeeded. The clock is read before the cleaning up. A
// time is returned even on failure, so the caller must look at ok.
double peerRun(const QUrl& url, const QString& folder, bool* ok)
{
    const QString archive = folder + QStringLiteral("/peer.zip");
    QElapsedTimer clock;
    clock.start();
    *ok = Bench::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"),
                                              QStringLiteral("-o"), archive, url.toString()}) &&
          Bench::run(QStringLiteral("unzip"), {archive, QStringLiteral("-d"), folder + "/peer"});
    const double seconds = clock.elapsed() / 1000.0;
    QFile::remove(archive);
    QDir(folder + "/peer").removeRecursively();
    return seconds;
}

} // namespace

// Returns 2 if the preparation fails and 1 if a run failed. A missed target is only printed as
// MISSED and does not change the exit code.
int main(int argc, char* argv[])
{
    // QApplication picks its platform plugin when it is made, so this has to come first. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initLauncherResources();

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"size", "Payload size in MiB (a multiple of 16).", "mib", "1024"});
    options.addOption({"runs", "Runs of each contender per archive; the median counts.", "n", "3"});
    options.addOption({"digest-only", "Only the digest's cost, on the stored archive."});
    options.process(app);
    // Rounded down to whole blocks of makePayload(), but never below one: 100 becomes 96, and 10
    // becomes 0 and then 16.
    const int mib = std::max(16, options.value("size").toInt() / 16 * 16);
    const int runs = std::max(1, options.value("runs").toInt());
    const bool digestOnly = options.isSet("digest-only");

    QTemporaryDir root;
    // Widened before multiplying: for 1024 MiB the product is 5368709120, more than an int holds.
    const qint64 needed = qint64(mib) * 1024 * 1024 * 5;
    if (!root.isValid() || QStorageInfo(root.path()).bytesAvailable() < needed) {
        std::fprintf(stderr, "Needs %lld MiB free in the temporary folder.\n",
                     needed / 1024 / 1024);
        return 2;
    }
    const QString served = root.filePath("served");
    const QString home = root.filePath("launcher");
    const QString peer = root.filePath("peer");
    QDir().mkpath(served);
    QDir().mkpath(home);
    QDir().mkpath(peer);

    std::printf("Making the archives (%d MiB payload)...\n", mib);
    std::fflush(stdout);
    Archive archives[] = {{"stored, random", "stored.zip", false},
                          {"deflated, text", "text.zip", true}};
    for (Archive& archive : archives) {
        // The digest part uses archives[0] alone, so the text archive need not be made for it.
        if (digestOnly && archive.compressible)
            continue;
        const QString payload = root.filePath("payload.bin");
        // zip runs in the temporary folder with a bare file name, so the entry is "payload.bin"
        // without a path. Level 0 stores the random bytes and 6 deflates the text.
        if (!makePayload(payload, mib, archive.compressible) ||
            !Bench::run("zip",
                        {"-q", archive.compressible ? "-6" : "-0", served + "/" + archive.name,
                         "payload.bin"},
                        root.path())) {
            std::fprintf(stderr, "Cannot make %s.\n", qPrintable(archive.name));
            return 2;
        }
        QFile::remove(payload);
        archive.size = QFileInfo(served + "/" + archive.name).size();
        archive.sha256 = Sha256::hexOfFile(served + "/" + archive.name);
    }

    LauncherServer server(served);
    if (!server.isRunning()) {
        std::fprintf(stderr, "The launcher server did not start.\n");
        return 2;
    }
    // The address and the current folder are both set before the window is made. The relative
    // Bench folder of each install then lies inside the temporary home.
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    QDir::setCurrent(home);

    testform window;
    window.show();
    // Idle: the manifest request has failed (there is none) and the form is painted.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    // VmHWM is the highest resident size so far and does not go down. It is read before the first
    // download, so that the later reading minus this one is what the runs added.
    const qint64 idleKb = Bench::procStatus("VmHWM:");

    struct Row
    {
        const char* label;
        double archiveMiB, launcher, manager, peer;
        qint64 downloadStall, installStall;
    };
    std::vector<Row> rows;
    bool allOk = true;
    for (const Archive& archive : archives) {
        if (digestOnly)
            break;
        const QUrl url = server.url(archive.name);
        bool ok = true;
        // This pass is not timed into any list, and its outcome is overwritten by the first
        // counted one.
        peerRun(url, peer, &ok); // warms the page cache for everybody
        std::vector<double> launcherTimes, managerTimes, peerTimes;
        qint64 downloadStall = 0, installStall = 0;
        // The contenders take turns within each run, so a change in the machine's load does not
        // fall on one of them alone. Times are reduced to a median, stalls to the worst of all
        // runs.
        for (int i = 0; i < runs; ++i) {
            const LauncherRun launched = launcherRun(window, url, archive);
            allOk = allOk && launched.ok;
            launcherTimes.push_back(launched.seconds);
            downloadStall = std::max(downloadStall, launched.downloadStallMs);
            installStall = std::max(installStall, launched.installStallMs);
            const ManagerRun managed = managerRun(url, archive.size, archive.sha256);
            managerTimes.push_back(managed.seconds);
            allOk = allOk && managed.ok;
            peerTimes.push_back(peerRun(url, peer, &ok));
            allOk = allOk && ok;
        }
        const double archiveMiB = QFileInfo(served + "/" + archive.name).size() / 1048576.0;
        rows.push_back({archive.label, archiveMiB, Bench::median(launcherTimes),
                        Bench::median(managerTimes), Bench::median(peerTimes), downloadStall,
                        installStall});
    }
    // Read before the digest and resume parts, whose memory is therefore not in the figure. curl
    // and unzip are processes of their own and do not count either.
    const qint64 peakKb = Bench::procStatus("VmHWM:");

    // The digest: the download alone, with and without it, in turns.
    const Archive& stored = archives[0];
    const QUrl storedUrl = server.url(stored.name);
    // In pairs, so that a load that comes and goes on the machine weighs on
    // both of a pair; the median pair counts.
    std::vector<double> plainDownload, checkedDownload, pairOverheads;
    // At least five pairs, even when fewer runs were asked for.
    const int digestRuns = std::max(runs, 5);
    for (int i = 0; i < digestRuns; ++i) {
        const ManagerRun plain = managerRun(storedUrl, stored.size);
        const ManagerRun checked = managerRun(storedUrl, stored.size, stored.sha256);
        allOk = allOk && plain.ok && checked.ok;
        plainDownload.push_back(plain.downloadSeconds);
        checkedDownload.push_back(checked.downloadSeconds);
        // The extra time as a share of the plain download next to it: 2.10 s against 2.00 s gives
        // 0.05, or 5 %. The median is taken over these shares, and may differ from the ratio of
        // the two median times.
        pairOverheads.push_back(checked.downloadSeconds / plain.downloadSeconds - 1.0);
    }
    const double plainSeconds = Bench::median(plainDownload);
    const double checkedSeconds = Bench::median(checkedDownload);
    const double digestOverhead = Bench::median(pairOverheads);
    const int hashMiB = std::min(mib, 512);
    Sha256 libcrypto;
    const double libcryptoSeconds =
        hashSeconds(hashMiB, [&](const QByteArray& piece) { libcrypto.addData(piece); });
    QCryptographicHash qtDigest(QCryptographicHash::Sha256);
    const double qtSeconds =
        hashSeconds(hashMiB, [&](const QByteArray& piece) { qtDigest.addData(piece); });
    const double storedMiB = stored.size / 1048576.0;
    const double downloadMiBs = storedMiB / plainSeconds;

    // Resume: the first request is cut at half the archive, the next asks for the rest.
    std::vector<double> wireRatios;
    qint64 worstSent = 0;
    for (int i = 0; i < runs; ++i) {
        // The cut point, half the archive's bytes, travels in the path. The query gives each run
        // log lines of its own.
        const QString path = QStringLiteral("_fault/cuts/1/%1/%2?run=%3")
                                 .arg(stored.size / 2)
                                 .arg(stored.name)
                                 .arg(i);
        // Delays of zero, so the manager tries again without waiting.
        const ManagerRun resumed =
            managerRun(server.url(path), stored.size, stored.sha256, {0, 0, 0});
        allOk = allOk && resumed.ok;
        const qint64 sent = sentFor(server.log(), path);
        worstSent = std::max(worstSent, sent);
        // Cut at half and continued from there, the two requests add up to about 1.0 times the
        // archive. Starting over after the cut would send the half and then the whole, 1.5 times.
        wireRatios.push_back(double(sent) / double(stored.size));
        // The two counts come from opposite ends of the connection. A mismatch is reported but
        // does not mark the run as failed.
        if (resumed.wireBytes != sent)
            std::printf("the launcher counted %lld body bytes, the server sent %lld\n",
                        resumed.wireBytes, sent);
    }
    // The worst run decides, not the median. There is at least one run, so the list is not empty.
    const double wireRatio = *std::max_element(wireRatios.begin(), wireRatios.end());

    std::printf("\n%-16s %10s %10s %10s %10s %7s %7s %12s %12s\n", "archive", "MiB", "launcher s",
                "manager s", "curl+unzip", "ratio", "mgr", "stall dl ms", "stall inst ms");
    double worstRatio = 0;
    qint64 worstStall = 0;
    for (const Row& row : rows) {
        // Below 1 the launcher was faster than curl and unzip. The worst archive is held against
        // the target, not an average.
        const double ratio = row.launcher / row.peer;
        worstRatio = std::max(worstRatio, ratio);
        worstStall = std::max({worstStall, row.downloadStall, row.installStall});
        std::printf("%-16s %10.1f %10.2f %10.2f %10.2f %7.3f %7.3f %12lld %12lld\n", row.label,
                    row.archiveMiB, row.launcher, row.manager, row.peer, ratio,
                    row.manager / row.peer, row.downloadStall, row.installStall);
    }
    const double overMiB = (peakKb - idleKb) / 1024.0;
    std::printf("\nruns per contender: %d (median)\n", runs);
    std::printf("idle launcher peak resident: %.1f MiB; peak during the runs: %.1f MiB; "
                "over idle: %.1f MiB\n",
                idleKb / 1024.0, peakKb / 1024.0, overMiB);
    std::printf("time ratio launcher/(curl+unzip), worst: %.3f (target <= 1.10) %s\n", worstRatio,
                worstRatio <= 1.10 ? "ok" : "MISSED");
    std::printf("peak memory over idle: %.1f MiB (target < 100) %s\n", overMiB,
                overMiB < 100 ? "ok" : "MISSED");
    std::printf("longest event-loop stall: %lld ms (target <= 100) %s\n", worstStall,
                worstStall <= 100 ? "ok" : "MISSED");
    std::printf("\nSHA-256 of %d MiB in 1 MiB pieces: libcrypto %.0f MiB/s, QCryptographicHash "
                "%.0f MiB/s; the loopback download: %.0f MiB/s\n",
                hashMiB, hashMiB / libcryptoSeconds, hashMiB / qtSeconds, downloadMiBs);
    // An estimate, not a measurement: the time to hash the archive at the rate found above, as a
    // share of the plain download. For 1024 MiB at 2048 MiB/s and a download of 2 s, that is 0.5 s
    // or 25 %.
    std::printf("on the download's own thread it would cost: libcrypto %.1f %%, "
                "QCryptographicHash %.1f %% of the download time\n",
                100.0 * (storedMiB / (hashMiB / libcryptoSeconds)) / plainSeconds,
                100.0 * (storedMiB / (hashMiB / qtSeconds)) / plainSeconds);
    std::printf("download of %.1f MiB without digest %.2f s, with (libcrypto, own thread) %.2f s "
                "(medians of %d pairs): overhead, median pair, %.1f %% (target <= 5 %%) %s\n",
                storedMiB, plainSeconds, checkedSeconds, digestRuns, 100.0 * digestOverhead,
                digestOverhead <= 0.05 ? "ok" : "MISSED");
    std::printf("cut at 50 %% and resumed: %lld bytes on the wire for %lld, ratio %.4f "
                "(target <= 1.02) %s\n",
                worstSent, stored.size, wireRatio, wireRatio <= 1.02 ? "ok" : "MISSED");
    if (!allOk)
        std::printf("SOME RUNS FAILED: the figures are not comparable.\n");
    QDir::setCurrent(root.path());
    return allOk ? 0 : 1;
}
