// Starts the launcher window against a manifest of many servers (ten
// thousand by default), each with a logo on the loopback fixture server, and
// against one of ten servers in the same run: the time until the panel is
// built and painted, until the logos of the columns in view are on their
// buttons, the logo requests made at start, the longest stall of the event
// loop, the most threads and the peak memory; then the panel scrolled along
// two thousand columns and to the end. See bench/README.md.

#include "benchsupport.h"
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "serverbutton.h"
#include "serverscrollarea.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The peak resident memory counts from here (Linux: clear_refs 5).
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QString serverName(int i)
{
    return QStringLiteral("Realm%1").arg(i, 5, 10, QLatin1Char('0'));
}

struct Start
{
    int servers = 0;
    qint64 builtMs = -1;        // the manifest applied: the panel built
    qint64 paintedMs = -1;      // and painted once
    qint64 visibleLogosMs = -1; // every column in view shows its logo
    qint64 longestStallMs = 0;  // from the window's construction to the logos in view
    int requestsAtStart = 0;    // logo requests once every column built has its logo
    int columnsBuilt = 0;
    qint64 threads = 0;     // the most seen
    qint64 idleThreads = 0; // three seconds after the logos
    qint64 idleRssMiB = 0;  // before the window is made
    qint64 peakRssMiB = 0;  // from then to the end of scrolling
    // Scrolled along 2000 columns a column at a time, then to the end.
    int scrolledColumns = 0;
    qint64 scrollStallMs = 0;
    qint64 endLogosMs = -1; // from the jump to the end to its logos in view
    int requestsAfterScrolling = 0;
    bool ok = false;
};

// Runs the event loop until `done` holds (checked every 5 ms), recording the
// longest gap between checks and the most threads (every 50 ms).
bool waitFor(const std::function<bool()>& done, qint64* longestStall, qint64* threads,
             int timeoutMs)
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
        *longestStall = std::max(*longestStall, gap.restart());
        if (threads && (!sampled.isValid() || sampled.elapsed() >= 50)) {
            *threads = std::max(*threads, Bench::procStatus("Threads:"));
            sampled.restart();
        }
    }
    return true;
}

ServerScrollArea* stripOf(testform& w)
{
    return w.ui->serverButtonsGroup->findChild<ServerScrollArea*>();
}

// Every column that lies in view shows its logo.
bool logosInView(testform& w)
{
    ServerScrollArea* strip = stripOf(w);
    if (!strip)
        return false;
    const int from = strip->horizontalScrollBar()->value();
    const QRect view(from, 0, strip->viewport()->width(), strip->widget()->height());
    int shown = 0;
    for (int i : strip->builtColumns()) {
        if (!strip->columnRect(i).intersects(view))
            continue;
        const QWidget* column = strip->column(i);
        const auto buttons = column->findChildren<QPushButton*>();
        if (buttons.isEmpty() || buttons.first()->icon().isNull())
            return false;
        ++shown;
    }
    return shown > 0;
}

bool builtLogosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (button->getButton() && !button->getPixmap())
            return false;
    return true;
}

int logoRequests(LauncherServer& server)
{
    static const QRegularExpression get(QStringLiteral("GET /Realm\\d+\\.png "));
    return int(server.log().count(get));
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
    start.idleRssMiB = Bench::procStatus("VmRSS:") / 1024;
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    {
        testform w;
        w.show();
        qint64* stall = &start.longestStallMs;
        qint64* threads = &start.threads;
        if (!waitFor([&] { return w.manifestsApplied == 1; }, stall, threads, 120000))
            return start;
        start.builtMs = clock.elapsed();
        w.ui->serverButtonsGroup->repaint();
        start.paintedMs = clock.elapsed();
        if (!waitFor([&] { return logosInView(w); }, stall, threads, 120000))
            return start;
        start.visibleLogosMs = clock.elapsed();
        waitFor([&] { return builtLogosSettled(w); }, stall, threads, 120000);
        ServerScrollArea* strip = stripOf(w);
        start.requestsAtStart = logoRequests(server);
        start.columnsBuilt = strip->builtColumns().size();

        // A player scrolling along: a column's width at a time, each step
        // handled as the event loop would a wheel turn.
        ImageDownloader::waitForBackgroundWork();
        QScrollBar* bar = strip->horizontalScrollBar();
        const int pitch = strip->columnRect(1).x() - strip->columnRect(0).x();
        start.scrolledColumns = std::min(2000, servers);
        for (int step = 1; step <= start.scrolledColumns; ++step) {
            QElapsedTimer one;
            one.start();
            bar->setValue(step * pitch);
            QCoreApplication::processEvents();
            start.scrollStallMs = std::max(start.scrollStallMs, one.elapsed());
        }
        QElapsedTimer toEnd;
        toEnd.start();
        bar->setValue(bar->maximum());
        const bool endShown =
            waitFor([&] { return logosInView(w); }, &start.scrollStallMs, threads, 120000);
        start.endLogosMs = toEnd.elapsed();
        waitFor([&] { return builtLogosSettled(w); }, &start.scrollStallMs, threads, 120000);
        start.requestsAfterScrolling = logoRequests(server);
        start.peakRssMiB = Bench::procStatus("VmHWM:") / 1024;
        start.ok = endShown && int(w.serverButtons.size()) == servers;

        ImageDownloader::waitForBackgroundWork();
        QElapsedTimer idle;
        idle.start();
        qint64 ignored = 0;
        waitFor([&] { return idle.elapsed() > 3000; }, &ignored, nullptr, 10000);
        start.idleThreads = Bench::procStatus("Threads:");
    }
    return start;
}

void print(const Start& s)
{
    std::printf("%6d servers: panel shown %4lld ms, painted %4lld ms, logos in view %4lld ms, "
                "longest stall %4lld ms, %3d columns built, %3d logo requests at start; "
                "threads at most %2lld (idle %2lld); RSS idle %3lld MiB, peak %4lld MiB (+%lld)\n",
                s.servers, s.builtMs, s.paintedMs, s.visibleLogosMs, s.longestStallMs,
                s.columnsBuilt, s.requestsAtStart, s.threads, s.idleThreads, s.idleRssMiB,
                s.peakRssMiB, s.peakRssMiB - s.idleRssMiB);
    std::printf("%6s          scrolled %d columns: longest step %lld ms; to the end: logos in view "
                "%lld ms; %d logo requests in all%s\n",
                "", s.scrolledColumns, s.scrollStallMs, s.endLogosMs, s.requestsAfterScrolling,
                s.ok ? "" : "  FAILED");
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
    const Start few = startWith(10, home.filePath("few"));
    const Start large = startWith(many, home.filePath("many"));
    std::fflush(stdout);
    dup2(console, 1);
    print(few);
    print(large);
    const auto ratio = [](qint64 a, qint64 b) {
        return double(a) / double(std::max<qint64>(1, b));
    };
    std::printf("ratio %d/10 servers: panel painted %.2f, logos in view %.2f, longest stall %.2f, "
                "requests at start %.2f, peak RSS over idle %.2f, threads at most %.2f\n",
                many, ratio(large.paintedMs, few.paintedMs),
                ratio(large.visibleLogosMs, few.visibleLogosMs),
                ratio(large.longestStallMs, few.longestStallMs),
                ratio(large.requestsAtStart, few.requestsAtStart),
                ratio(large.peakRssMiB - large.idleRssMiB, few.peakRssMiB - few.idleRssMiB),
                ratio(large.threads, few.threads));
    return few.ok && large.ok ? 0 : 1;
}
