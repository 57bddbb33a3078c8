// Starts the launcher window against a manifest of many servers (ten
// thousand by default), each with a logo on the loopback fixture server, and
// against one of ten servers in the same run: the time until the panel is
// built and painted, until every logo is on its button, the longest stall of
// the event loop, the most threads, and the peak memory. See bench/README.md.

#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "serverbutton.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 statusValue(const char* field)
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

QString serverName(int i)
{
    return QStringLiteral("Realm%1").arg(i, 5, 10, QLatin1Char('0'));
}

struct Start
{
    int servers = 0;
    qint64 builtMs = -1;   // the manifest applied: the panel's first columns exist
    qint64 paintedMs = -1; // and the panel laid out and painted once
    qint64 columnsMs = -1; // every column there
    qint64 logosMs = -1;   // every logo on its button
    qint64 longestStallMs = 0;
    qint64 threads = 0;     // the most seen
    qint64 idleThreads = 0; // three seconds after the last logo
    qint64 peakRssMiB = 0;
    bool ok = false;
};

bool logosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (!button->getPixmap())
            return false;
    return true;
}

// Runs the event loop until `done` holds (checked every 5 ms), recording the
// longest gap between checks and the most threads (every 50 ms).
bool waitFor(const std::function<bool()>& done, Start* start, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer gap;
    gap.start();
    QElapsedTimer sampled;
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        start->longestStallMs = std::max(start->longestStallMs, gap.restart());
        if (!sampled.isValid() || sampled.elapsed() >= 50) {
            start->threads = std::max(start->threads, statusValue("Threads:"));
            sampled.restart();
        }
    }
    return true;
}

Start startWith(int servers, const QString& home)
{
    QTemporaryDir root;
    QImage logo(320, 150, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    const QString first = root.filePath(serverName(0) + ".png");
    logo.save(first, "PNG");
    QByteArray manifest = "<launcher version=\"1\">\n";
    for (int i = 0; i < servers; ++i) {
        if (i > 0)
            QFile::link(first, root.filePath(serverName(i) + ".png"));
        manifest += "<client server=\"" + serverName(i).toUtf8() +
                    "\" name=\"Official\" version=\"1.0\" url=\"http://127.0.0.1:9/c.zip\"/>\n";
    }
    manifest += "</launcher>\n";
    LauncherServer::writeManifest(root.path(), manifest);
    LauncherServer server(root.path());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    QDir::setCurrent(home);

    Start start;
    start.servers = servers;
    QElapsedTimer clock;
    clock.start();
    {
        testform w;
        w.show();
        if (waitFor([&] { return w.manifestsApplied == 1; }, &start, 120000)) {
            start.builtMs = clock.elapsed();
            w.ui->serverButtonsGroup->repaint();
            start.paintedMs = clock.elapsed();
            if (waitFor([&] { return int(w.serverButtons.size()) == servers; }, &start, 120000))
                start.columnsMs = clock.elapsed();
            if (waitFor([&] { return logosSettled(w); }, &start, 600000)) {
                start.logosMs = clock.elapsed();
                start.ok = int(w.serverButtons.size()) == servers;
            }
        }
        ImageDownloader::waitForBackgroundWork();
        QElapsedTimer idle;
        idle.start();
        Start ignored;
        waitFor([&] { return idle.elapsed() > 3000; }, &ignored, 10000);
        start.idleThreads = statusValue("Threads:");
        start.peakRssMiB = statusValue("VmHWM:") / 1024;
    }
    return start;
}

void print(const Start& s)
{
    std::printf("%6d servers: panel shown %5lld ms, painted %5lld ms, every column %6lld ms, "
                "every logo %6lld ms, longest stall %5lld ms, threads at most %3lld (idle %3lld), "
                "peak RSS %5lld MiB%s\n",
                s.servers, s.builtMs, s.paintedMs, s.columnsMs, s.logosMs, s.longestStallMs,
                s.threads, s.idleThreads, s.peakRssMiB, s.ok ? "" : "  FAILED");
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
    options.addOption({"servers", "Servers in the large manifest.", "n", "10000"});
    options.process(app);
    const int many = std::max(11, options.value("servers").toInt());

    // The launcher names every element it reads on standard output: ten
    // thousand lines that would bury the figures.
    std::fflush(stdout);
    const int console = dup(1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    QTemporaryDir home;
    // The peer first, so that the large run's peak memory is its own at most.
    const Start few = startWith(10, home.filePath("few"));
    const Start large = startWith(many, home.filePath("many"));
    std::fflush(stdout);
    dup2(console, 1);
    print(few);
    print(large);
    std::printf(
        "ratio %d/10 servers: panel painted %.2f, threads at most %.2f, idle threads %.2f\n", many,
        double(large.paintedMs) / std::max<qint64>(1, few.paintedMs),
        double(large.threads) / std::max<qint64>(1, few.threads),
        double(large.idleThreads) / std::max<qint64>(1, few.idleThreads));
    return few.ok && large.ok ? 0 : 1;
}
