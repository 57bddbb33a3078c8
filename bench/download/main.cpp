// Times the launcher's download and install of a large client archive against
// `curl -o` followed by `unzip` on the same archive, from the same loopback
// server, in one run; and measures the launcher's peak memory over an idle
// window and the longest stall of its event loop. See bench/README.md.

#include "clientinfo.h"
#include "downloadmanager.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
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
    StallMeter()
    {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this,
                [this] { longest = std::max(longest, clock.restart()); });
    }
    void start()
    {
        longest = 0;
        clock.start();
        timer.start();
    }
    qint64 stop()
    {
        longest = std::max(longest, clock.elapsed());
        timer.stop();
        return longest;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool run(const QString& program, const QStringList& args, const QString& workdir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workdir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file of `mib` MiB: random bytes, or text of a small vocabulary that
// deflate shrinks to about a third.
bool makePayload(const QString& path, int mib, bool compressible)
{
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
    return run(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(mib),
                compressible ? QStringLiteral("text") : QStringLiteral("random")});
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct LauncherRun
{
    double seconds = 0;
    qint64 downloadStallMs = 0;
    qint64 installStallMs = 0;
    bool ok = false;
};

// One download and install through the window, as a click on Download does it.
LauncherRun launcherRun(testform& window, const QUrl& url)
{
    window.selectedClientInfo = ClientInfo(QStringLiteral("1.0"), url.toString(),
                                           QStringLiteral("Official"), QStringLiteral("Bench"));
    window.updateButtonStates(QStringLiteral("serverSelect"));

    StallMeter meter;
    LauncherRun result;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    window.on_btnDownload_clicked();
    QObject::connect(window.downloadManager, &DownloadManager::installing, &loop, [&] {
        result.downloadStallMs = meter.stop();
        meter.start();
    });
    QObject::connect(window.downloadManager, &DownloadManager::updateFinished, &loop,
                     &QEventLoop::quit);
    loop.exec();
    result.seconds = clock.elapsed() / 1000.0;
    result.installStallMs = meter.stop();
    result.ok =
        window.ui->downloadProgressText->text() == QStringLiteral("Download finished: version 1.0");
    QDir(QStringLiteral("Bench")).removeRecursively();
    return result;
}

// The same with the download manager alone, without the window's progress display.
double managerRun(const QUrl& url, bool* ok)
{
    DownloadManager manager(nullptr, QStringLiteral("1.0"), QStringLiteral("Bench/Official"));
    QEventLoop loop;
    QObject::connect(&manager, &DownloadManager::updateFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    manager.append(url);
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    *ok = manager.lastSucceeded();
    QDir(QStringLiteral("Bench")).removeRecursively();
    return seconds;
}

double peerRun(const QUrl& url, const QString& folder, bool* ok)
{
    const QString archive = folder + QStringLiteral("/peer.zip");
    QElapsedTimer clock;
    clock.start();
    *ok = run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"),
                                       QStringLiteral("-o"), archive, url.toString()}) &&
          run(QStringLiteral("unzip"), {archive, QStringLiteral("-d"), folder + "/peer"});
    const double seconds = clock.elapsed() / 1000.0;
    QFile::remove(archive);
    QDir(folder + "/peer").removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initLauncherResources();

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"size", "Payload size in MiB (a multiple of 16).", "mib", "1024"});
    options.addOption({"runs", "Runs of each contender per archive; the median counts.", "n", "3"});
    options.process(app);
    const int mib = std::max(16, options.value("size").toInt() / 16 * 16);
    const int runs = std::max(1, options.value("runs").toInt());

    QTemporaryDir root;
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
    struct Archive
    {
        const char* label;
        QString name;
        bool compressible;
    };
    const Archive archives[] = {{"stored, random", "stored.zip", false},
                                {"deflated, text", "text.zip", true}};
    for (const Archive& archive : archives) {
        const QString payload = root.filePath("payload.bin");
        if (!makePayload(payload, mib, archive.compressible) ||
            !run("zip",
                 {"-q", archive.compressible ? "-6" : "-0", served + "/" + archive.name,
                  "payload.bin"},
                 root.path())) {
            std::fprintf(stderr, "Cannot make %s.\n", qPrintable(archive.name));
            return 2;
        }
        QFile::remove(payload);
    }

    LauncherServer server(served);
    if (!server.isRunning()) {
        std::fprintf(stderr, "The launcher server did not start.\n");
        return 2;
    }
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    QDir::setCurrent(home);

    testform window;
    window.show();
    // Idle: the manifest request has failed (there is none) and the form is painted.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    const qint64 idleKb = statusKb("VmHWM:");

    struct Row
    {
        const char* label;
        double archiveMiB, launcher, manager, peer;
        qint64 downloadStall, installStall;
    };
    std::vector<Row> rows;
    bool allOk = true;
    for (const Archive& archive : archives) {
        const QUrl url = server.url(archive.name);
        bool ok = true;
        peerRun(url, peer, &ok); // warms the page cache for everybody
        std::vector<double> launcherTimes, managerTimes, peerTimes;
        qint64 downloadStall = 0, installStall = 0;
        for (int i = 0; i < runs; ++i) {
            const LauncherRun launched = launcherRun(window, url);
            allOk = allOk && launched.ok;
            launcherTimes.push_back(launched.seconds);
            downloadStall = std::max(downloadStall, launched.downloadStallMs);
            installStall = std::max(installStall, launched.installStallMs);
            managerTimes.push_back(managerRun(url, &ok));
            allOk = allOk && ok;
            peerTimes.push_back(peerRun(url, peer, &ok));
            allOk = allOk && ok;
        }
        const double archiveMiB = QFileInfo(served + "/" + archive.name).size() / 1048576.0;
        rows.push_back({archive.label, archiveMiB, median(launcherTimes), median(managerTimes),
                        median(peerTimes), downloadStall, installStall});
    }
    const qint64 peakKb = statusKb("VmHWM:");

    std::printf("\n%-16s %10s %10s %10s %10s %7s %7s %12s %12s\n", "archive", "MiB", "launcher s",
                "manager s", "curl+unzip", "ratio", "mgr", "stall dl ms", "stall inst ms");
    double worstRatio = 0;
    qint64 worstStall = 0;
    for (const Row& row : rows) {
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
    if (!allOk)
        std::printf("SOME RUNS FAILED: the figures are not comparable.\n");
    QDir::setCurrent(root.path());
    return allOk ? 0 : 1;
}
