// Starts the launcher window three times against the loopback fixture
// server: with the demo's pictures, with a 30000 x 30000 RGB PNG (2.6 MB) as
// every slide, tile and logo, and with a 16000 x 16000 grey PNG as all of
// them. Prints the resident memory over the idle window and the longest stall
// of the event loop for each, and the bombs against the ordinary pictures.
// Targets: under +250 MB over idle, no stall over 100 ms. See bench/README.md.

#include "benchsupport.h"
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "serverbutton.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A PNG of width x height pixels, all zero, streamed through zlib so that the
// huge picture never exists in memory here either.
bool makeBomb(const QString& path, int width, int height, bool grey)
{
    // The rows are fed to one compressor one at a time, so only compressed output piles up. An RGB
    // row is a filter byte and 3 x 30000 samples, 90001 bytes, which makes about 2.7 GB raw over
    // 30000 rows; the grey picture is 16001 x 16000 bytes, about 256 MB. The header gives 8 bits a
    // sample and colour type 0 (grey) or 2 (RGB), which must agree with the row length.
    static const char script[] = R"(
import struct, sys, zlib
path, w, h, grey = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "grey"
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
row = b"\0" * (1 + w * (1 if grey else 3))
z = zlib.compressobj(9)
parts = []
for _ in range(h):
    parts.append(z.compress(row))
parts.append(z.flush())
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0 if grey else 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(parts)))
    f.write(chunk(b"IEND", b""))
)";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(width),
                  QString::number(height), grey ? QStringLiteral("grey") : QStringLiteral("rgb")});
    // No time limit, as level 9 over gigabytes takes a while. False when python3 cannot be started
    // or the script ends with an error.
    return python.waitForFinished(-1) && python.exitCode() == 0;
}

// The order matters: manifest() makes the first three home slides and the other six news tiles,
// and fillSite() names the files by the same entries.
const char* const slides[9] = {"slide1",  "slide2", "slide3", "big",   "medium1",
                               "medium2", "small1", "small2", "small3"};
const char* const servers[3] = {"Aurora", "Ember", "Beta"};

// The demo manifest's shape: three servers, three slides and six tiles.
QByteArray manifest(const QString& base)
{
    QByteArray out = "<launcher version=\"1\">\n";
    for (const char* server : servers)
        out += QByteArray("<client server=\"") + server +
               "\" name=\"Official\" version=\"1\" url=\"http://127.0.0.1:9/c.zip\"/>\n";
    for (int i = 0; i < 9; ++i)
        out += QByteArray(i < 3 ? "<homenews" : "<news") + " id=\"" + QByteArray::number(i) +
               "\" title=\"t\" description=\"d\" imageUrl=\"" + base.toUtf8() + "news/" +
               slides[i] + ".png\" clickUrl=\"https://www.kestrune.example/\"/>\n";
    return out + "</launcher>\n";
}

// Serves `picture` (or the demo's own pictures when empty) as every slide,
// tile and logo.
bool fillSite(const QString& site, const QString& picture)
{
    // The folder has to exist first, as QFile::link() does not create it.
    QDir(site).mkpath(QStringLiteral("news"));
    const QDir demo(QStringLiteral(KESTRUNE_DEMO_DIR));
    for (int i = 0; i < 9; ++i) {
        const QString target = QDir(site).filePath(QStringLiteral("news/%1.png").arg(slides[i]));
        const QString source =
            picture.isEmpty() ? demo.filePath(QStringLiteral("%1.png").arg(slides[i])) : picture;
        // Links, not copies: with a bomb, all twelve names (nine pictures, three logos) lead to
        // one file on disk. An existing target makes the link fail, so each run needs a fresh site
        // folder.
        if (!QFile::link(source, target))
            return false;
    }
    for (const char* server : servers) {
        const QString source =
            picture.isEmpty() ? demo.filePath(QStringLiteral("%1.png").arg(server)) : picture;
        if (!QFile::link(source, QDir(site).filePath(QStringLiteral("%1.png").arg(server))))
            return false;
    }
    return true;
}

// The figures of one run. The two "over idle" values are differences from idleMiB, which is taken
// within the same run.
struct Run
{
    const char* name = "";
    qint64 idleMiB = 0;
    qint64 peakOverIdleMiB = 0;
    qint64 afterOverIdleMiB = 0;
    qint64 longestStallMs = 0;
    int seconds = 0;
    bool settled = false;
};

// True once the manifest is applied and every logo, tile and slide has arrived. The first test is
// needed because the loops below pass on empty lists, which would end the run before anything was
// fetched.
bool settled(const testform& w)
{
    if (w.manifestsApplied == 0 || w.serverButtons.size() != 3)
        return false;
    for (const ServerButton* button : w.serverButtons)
        if (!button->getPixmap())
            return false;
    for (const News& item : w.news)
        if (!item.imageDownloader || !item.imageDownloader->isDownloaded)
            return false;
    for (const News& item : w.homeNews)
        if (!item.imageDownloader || !item.imageDownloader->isDownloaded)
            return false;
    return true;
}

Run run(const char* name, const QString& picture, const QString& home)
{
    QTemporaryDir site;
    fillSite(site.path(), picture);
    // The server comes before the manifest, because the picture addresses in the manifest contain
    // the server's own URL.
    LauncherServer server(site.path());
    LauncherServer::writeManifest(site.path(), manifest(server.url().toString()));
    QDir().mkpath(home);
    QDir::setCurrent(home);
    // The address and the working folder have to be in place before the window below is
    // constructed.
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    Run result;
    result.name = name;
    // Declared after the site folder and the server, so it is destroyed before them and they
    // outlast it.
    testform w;
    w.show();
    QCoreApplication::processEvents();
    // The baseline, in kB: the window is shown and the event loop has run once. Differences are
    // taken in kB and divided by 1024 only at the end.
    const qint64 idle = Bench::procStatus("VmRSS:");
    qint64 peak = idle;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer gap;
    gap.start();
    // Gives up after two minutes; `settled` then stays false and the run counts as failed.
    while (clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // restart() returns the time since the last pass, so work that blocks this thread shows up
        // in full: a handler that takes 300 ms gives a gap of at least 300 ms.
        result.longestStallMs = std::max(result.longestStallMs, gap.restart());
        // Sampled on each pass instead of read from the kernel's high-water mark, which would
        // carry the peak of an earlier run in this process into this one.
        peak = std::max(peak, Bench::procStatus("VmRSS:"));
        if (settled(w)) {
            result.settled = true;
            break;
        }
    }
    // Lets work still under way finish, and then its queued events, so that the "after" figure
    // shows what the window keeps and not what is in passing use.
    ImageDownloader::waitForBackgroundWork();
    QCoreApplication::processEvents();
    result.seconds = int(clock.elapsed() / 1000);
    result.idleMiB = idle / 1024;
    result.peakOverIdleMiB = (peak - idle) / 1024;
    result.afterOverIdleMiB = (Bench::procStatus("VmRSS:") - idle) / 1024;
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform when QApplication is constructed, so this has to come first. A value
    // the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initLauncherResources();
    QTemporaryDir work;
    const QString rgb = work.filePath(QStringLiteral("bomb-rgb.png"));
    const QString grey = work.filePath(QStringLiteral("bomb-grey.png"));
    std::fprintf(stderr, "making the bombs (a minute at most)...\n");
    if (!makeBomb(rgb, 30000, 30000, false) || !makeBomb(grey, 16000, 16000, true)) {
        std::fprintf(stderr, "the bombs could not be made\n");
        return 1;
    }
    // The launcher names every element it reads on standard output.
    std::fflush(stdout);
    // Keeps the real standard output to go back to. The flush before it sends earlier text to the
    // console; the flush after the runs empties the launcher's buffered lines into /dev/null
    // before the console returns.
    const int console = dup(1);
    dup2(open("/dev/null", O_WRONLY), 1);
    // The ordinary pictures give the figures the two bombs are divided by. Each run has its own
    // home folder, so none starts with files another has stored.
    const Run plain = run("demo pictures", QString(), work.filePath(QStringLiteral("home1")));
    const Run big = run("30000x30000 RGB", rgb, work.filePath(QStringLiteral("home2")));
    const Run wide = run("16000x16000 grey", grey, work.filePath(QStringLiteral("home3")));
    std::fflush(stdout);
    dup2(console, 1);
    std::printf("bombs: %.1f MB (RGB), %.1f MB (grey)\n", QFileInfo(rgb).size() / 1e6,
                QFileInfo(grey).size() / 1e6);
    for (const Run& r : {plain, big, wide})
        std::printf("%-18s idle %4lld MiB, peak over idle %4lld MiB, after %4lld MiB, longest "
                    "stall %4lld ms, %s in %d s\n",
                    r.name, r.idleMiB, r.peakOverIdleMiB, r.afterOverIdleMiB, r.longestStallMs,
                    r.settled ? "settled" : "NOT settled", r.seconds);
    // A divisor below 1 is raised to 1: if the demo pictures add 0 MiB and a bomb 120 MiB, the
    // ratio prints as 120.00 instead of dividing by zero.
    std::printf("bomb / demo pictures: peak over idle %.2f and %.2f, longest stall %.2f and %.2f\n",
                double(big.peakOverIdleMiB) / std::max<qint64>(1, plain.peakOverIdleMiB),
                double(wide.peakOverIdleMiB) / std::max<qint64>(1, plain.peakOverIdleMiB),
                double(big.longestStallMs) / std::max<qint64>(1, plain.longestStallMs),
                double(wide.longestStallMs) / std::max<qint64>(1, plain.longestStallMs));
    // The exit status tells only whether all three runs settled; the memory and stall targets are
    // left to the reader of the figures.
    return plain.settled && big.settled && wide.settled ? 0 : 1;
}
