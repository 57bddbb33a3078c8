// Starts the real launcher twice in one launcher folder against the demo
// content served by nginx: a first start, then a repeat start against content
// that has not changed. Counts the requests, their answers and the body bytes
// from nginx's access log, and prints the repeat start against the first.
// With --plain, the same against the fixture server's route without
// validators, as a server that ignores conditional requests. See
// bench/README.md.

#include "demorelease.h"
#include "launcherserver.h"
#include "nginxserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

struct Start
{
    int requests = 0;
    int ok = 0;          // 200
    int notModified = 0; // 304
    int other = 0;
    qint64 bodyBytes = 0;
};

// The demo server's folder: the demo release, made as scripts/demo makes it.
bool fillSite(const QString& site, const QString& base)
{
    return publishDemoRelease(site, QUrl(base));
}

// Runs the launcher until the log has stopped growing for a second after
// its requests began, then ends it.
void runLauncher(const QString& home, const QString& base, const std::function<QString()>& log)
{
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KESTRUNE_BASE_URL"), base);
    env.insert(QStringLiteral("KESTRUNE_HOME"), home);
    launcher.setProcessEnvironment(env);
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    const int before = log().size();
    launcher.start(QStringLiteral(KESTRUNE_LAUNCHER_BINARY), QStringList());
    launcher.waitForStarted(10000);
    QElapsedTimer quiet;
    QElapsedTimer total;
    total.start();
    int seen = before;
    while (total.elapsed() < 30000) {
        // The fixture's log arrives through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
        const int now = log().size();
        if (now != seen) {
            seen = now;
            quiet.start();
        } else if (quiet.isValid() && quiet.elapsed() > 1000) {
            break;
        }
    }
    launcher.terminate();
    if (!launcher.waitForFinished(5000))
        launcher.kill();
    launcher.waitForFinished(5000);
}

// The body bytes of a request line. nginx logs them; the fixture logs "-",
// and its plain route sends the whole file below the served folder.
qint64 bodyBytes(const QString& logged, const QString& path, int status, const QString& site)
{
    if (logged != QLatin1String("-"))
        return logged.toLongLong();
    if (status != 200)
        return 0;
    QString file = QUrl(path).path();
    file.remove(QRegularExpression(QStringLiteral("^/_fault/plain/")));
    return QFileInfo(QDir(site).filePath(file.mid(file.startsWith('/') ? 1 : 0))).size();
}

Start count(const QString& lines, const QString& site)
{
    // nginx: "GET /x HTTP/1.1" 200 1234 range="-"; the fixture: ... 200 -
    static const QRegularExpression line(
        QStringLiteral("\"GET ([^ \"]*)[^\"]*\" (\\d{3}) (\\d+|-)"));
    Start start;
    auto it = line.globalMatch(lines);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ++start.requests;
        const int status = m.captured(2).toInt();
        if (status == 200)
            ++start.ok;
        else if (status == 304)
            ++start.notModified;
        else
            ++start.other;
        start.bodyBytes += bodyBytes(m.captured(3), m.captured(1), status, site);
    }
    return start;
}

void print(const char* name, const Start& s)
{
    std::printf("%-14s %3d requests: %3d x 200, %3d x 304, %2d other; body bytes %9lld\n", name,
                s.requests, s.ok, s.notModified, s.other, s.bodyBytes);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool plain = app.arguments().contains(QStringLiteral("--plain"));
    QTemporaryDir site;
    QTemporaryDir home;
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<LauncherServer> fixture;
    QString base;
    std::function<QString()> log;
    if (plain) {
        fixture = std::make_unique<LauncherServer>(site.path());
        base = fixture->url(QStringLiteral("_fault/plain/")).toString();
        log = [&] { return fixture->log(); };
    } else {
        nginx = std::make_unique<NginxServer>(site.path());
        if (!nginx->isRunning()) {
            std::fprintf(stderr, "nginx did not start\n");
            return 1;
        }
        base = nginx->url().toString();
        log = [&] { return nginx->log(); };
    }
    if (!fillSite(site.path(), base)) {
        std::fprintf(stderr, "the demo content could not be copied\n");
        return 1;
    }
    runLauncher(home.path(), base, log);
    const QString afterFirst = log();
    runLauncher(home.path(), base, log);
    const QString afterRepeat = log();
    const Start first = count(afterFirst, site.path());
    const Start repeat = count(afterRepeat.mid(afterFirst.size()), site.path());
    std::printf("%s\n", plain ? "server without validators (fixture, /_fault/plain/)" : "nginx");
    print("first start", first);
    print("repeat start", repeat);
    std::printf("repeat / first: requests %.2f, body bytes %.4f\n",
                double(repeat.requests) / qMax(1, first.requests),
                double(repeat.bodyBytes) / qMax<qint64>(1, first.bodyBytes));
    return first.requests > 0 && repeat.requests > 0 ? 0 : 1;
}
