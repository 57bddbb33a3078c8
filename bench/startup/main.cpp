// Times the launcher's start against a bare Qt window, both under a private
// Xvfb: from exec to the window being mapped and to its first frame (seen by
// an X client that watches the root window and puts a Damage object on each
// new top-level window), then the resident memory and the thread count 5 s
// after the start. See bench/README.md.

#include "benchsupport.h"
#include "demorelease.h"
#include "launcherserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this table to the program. measureOnce() copies it to build each
// child's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond. Both times come from the steady clock, so a change of the wall
// clock during a run does not matter.
double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// One run of one program. -1 means not measured, and median() and spread() drop negative values,
// so a failed start does not pull the figures down.
struct Sample
{
    double mapMs = -1;
    double frameMs = -1;
    double rssMiB = -1;
    int threads = -1;
};

// One row of the comparison: what to start, and what it gets beyond the shared environment.
struct Program
{
    QString label;
    QStringList argv;
    QStringList env; // NAME=VALUE, on top of the bench's own environment
    QString home;    // a fresh launcher folder per run when not empty
};

// Starts argv with the given environment; the pid, or -1.
pid_t spawn(const QStringList& argv, const QStringList& env)
{
    // The byte arrays own the text and argp only points into it, so they have to stay alive and
    // unchanged until posix_spawn() has returned. The same goes for vars and envp below. Both
    // pointer arrays must end with a null pointer.
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argp;
    for (QByteArray& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    std::vector<QByteArray> vars;
    for (const QString& e : env)
        vars.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child only, so the programs' output does not mix with the report while the
    // bench keeps its own standard output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // There is no PATH search here, so argv[0] has to be a path to the binary. envp replaces the
    // whole environment instead of adding to it. Failure comes back as the return value, not
    // through errno.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A field of /proc/<pid>/status, such as "VmRSS:" (kB) or "Threads:".

// A private X server: Xvfb on the first free display number it finds.
class VirtualDisplay
{
public:
    // Blocks until Xvfb has told its display number or has failed. Failure leaves the name empty,
    // which is what main() tests.
    VirtualDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // The write end stays open across exec, and -displayfd makes Xvfb choose a free
            // display and write its number there once it is ready. That saves both guessing a
            // number and waiting a fixed time.
            const QByteArray fd = QByteArray::number(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit() skips the exit handlers and stdio buffers copied
            // from the parent.
            _exit(127);
        }
        // The parent must drop its copy of the write end; otherwise read() would not see the end
        // of the pipe when Xvfb exits early, and the wait would last the full 20 s.
        close(fds[1]);
        char buffer[32] = {};
        ssize_t got = 0;
        pollfd p{fds[0], POLLIN, 0};
        // The number may come in pieces, so reading goes on to the newline. The last byte of the
        // zeroed buffer is never written and ends the string: "99\n" becomes ":99".
        while (got < ssize_t(sizeof buffer - 1) && poll(&p, 1, 20000) > 0) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0)
                break;
            got += n;
            if (buffer[got - 1] == '\n')
                break;
        }
        close(fds[0]);
        if (got > 0)
            m_name = QStringLiteral(":") + QString::fromLatin1(buffer).trimmed();
    }
    // Waits after the signal, so that the server is gone and leaves no zombie process behind.
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    QString name() const { return m_name; }

private:
    pid_t m_pid = -1;
    QString m_name;
};

// Watches the root window for new top-level windows; reports when the first
// one is mapped and when it is first drawn on.
class WindowWatcher
{
public:
    explicit WindowWatcher(const QString& display)
    {
        // xcb_connect() returns an object even on failure, so the error has to be asked for, and
        // the destructor disconnects in that case too.
        m_conn = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // The Damage extension requires a client to negotiate the version before it makes other
        // requests. The reply belongs to the caller and is freed on both paths; the extension data
        // belongs to xcb and must not be freed.
        auto version =
            xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr);
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!version || !ext || !ext->present) {
            free(version);
            return;
        }
        free(version);
        // The server assigns event numbers to extensions at run time, so the number to compare
        // with is worked out from its first event.
        m_damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
        // Selected on the root window, this mask reports the creation and mapping of its direct
        // children, which are the top-level windows. The flush sends the request before any
        // program is started.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        m_ok = true;
    }
    ~WindowWatcher()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool ok() const { return m_ok; }

    // Waits for the map and the first frame of the next window, up to the
    // deadline; the times are those at which the events were read.
    void watch(Clock::time_point deadline, Clock::time_point* mapped, Clock::time_point* drawn)
    {
        // `mapped` and `drawn` are written only when their event is seen, so the caller can tell a
        // missing one by the value it passed in. Only windows whose creation this call has read
        // count.
        bool haveMap = false;
        bool haveFrame = false;
        xcb_window_t shown = XCB_NONE;
        QSet<xcb_window_t> fresh;
        const int fd = xcb_get_file_descriptor(m_conn);
        while (!haveFrame && Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_conn);
            if (!event) {
                pollfd p{fd, POLLIN, 0};
                // Wakes as soon as the server sends something, and after 20 ms at the latest, so
                // the deadline is checked even when nothing happens.
                poll(&p, 1, 20);
                continue;
            }
            const Clock::time_point now = Clock::now();
            // The top bit only marks events sent by another client; without the mask such an event
            // would not match its type.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == m_root) {
                    fresh.insert(created->window);
                    // The damage object is made as soon as the creation is read, not at the map,
                    // so that drawing right after the map is already being watched.
                    const xcb_damage_damage_t damage = xcb_generate_id(m_conn);
                    xcb_damage_create(m_conn, damage, created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_conn);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Only the first map counts; windows that appear later do not move the time or
                // change which window's frame is awaited.
                if (!haveMap && fresh.contains(map->window)) {
                    haveMap = true;
                    shown = map->window;
                    *mapped = now;
                }
            } else if (type == m_damageEvent) {
                auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                // Re-arm: a report before the map must not hide the first frame.
                xcb_damage_subtract(m_conn, damage->damage, XCB_NONE, XCB_NONE);
                xcb_flush(m_conn);
                // Drawing before the map is not visible and does not count, nor does drawing on
                // another window.
                if (haveMap && damage->drawable == shown) {
                    haveFrame = true;
                    *drawn = now;
                }
            }
            // xcb allocates each event and leaves it to the caller to free.
            free(event);
        }
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageEvent = 0;
    bool m_ok = false;
};

// Starts the program once, times its window, reads its memory and threads at a set age and ends
// it. The watcher is shared by all runs and already listens when the program starts.
Sample measureOnce(const Program& program, const QString& display, WindowWatcher& watcher,
                   int settleMs)
{
    QStringList env;
    for (char** e = environ; *e; ++e) {
        const QString var = QString::fromLocal8Bit(*e);
        // The desktop's own display and platform settings are left out, so that the program opens
        // on the private display, where the watcher can see it.
        if (!var.startsWith(QLatin1String("DISPLAY=")) &&
            !var.startsWith(QLatin1String("QT_QPA_PLATFORM=")) &&
            !var.startsWith(QLatin1String("WAYLAND_DISPLAY=")))
            env << var;
    }
    env << QStringLiteral("DISPLAY=") + display << program.env;
    if (!program.home.isEmpty()) {
        // Emptied before each run, so that files left by the run before do not make this start a
        // different one.
        QDir(program.home).removeRecursively();
        QDir().mkpath(program.home);
        // A remembered choice: the window opens on the Home tab with its slides.
        QFile settings(program.home + QStringLiteral("/settings.txt"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("Aurora|Official|true|");
        env << QStringLiteral("KESTRUNE_HOME=") + program.home;
    }

    Sample sample;
    // Taken after the folder and the environment are ready, so their preparation is not counted.
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program.argv, env);
    if (pid < 0)
        return sample;
    Clock::time_point mapped{}, drawn{};
    // A program that shows no window costs the full 20 s, and its map and frame times stay -1.
    watcher.watch(start + std::chrono::seconds(20), &mapped, &drawn);
    if (mapped != Clock::time_point{})
        sample.mapMs = msSince(start, mapped);
    if (drawn != Clock::time_point{})
        sample.frameMs = msSince(start, drawn);
    // Counted from the start and not from the first frame, so a slow and a fast program are read
    // at the same age. If the watch has already lasted longer than settleMs, this returns at once.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(settleMs));
    const long rssKiB = Bench::procStatus("VmRSS:", QString::number(pid));
    // A negative reading stays exactly -1 instead of being scaled to a fraction.
    sample.rssMiB = rssKiB < 0 ? -1 : rssKiB / 1024.0;
    sample.threads = int(Bench::procStatus("Threads:", QString::number(pid)));
    kill(pid, SIGTERM);
    // Waits for the end, so that this program does not take processor time from the next one being
    // timed.
    waitpid(pid, nullptr, 0);
    return sample;
}

// Takes a copy, as it removes and sorts. With -1, 210, 190, 200 and 220 the failed run is dropped
// and the middle two of the four left, 200 and 210, give 205. With no valid run the result is -1.
double median(QVector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The fastest and the slowest valid run: on a shared machine the spread says
// how far one median can be trusted.
QPair<double, double> spread(QVector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.isEmpty())
        return {-1, -1};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {*low, *high};
}

// Each figure is worked out on its own: a run with a map time but no frame still counts towards
// the map median.
struct Medians
{
    double map, frame, rss, threads;
    QPair<double, double> mapSpread, frameSpread;
};

Medians medians(const QVector<Sample>& samples)
{
    QVector<double> map, frame, rss, threads;
    for (const Sample& s : samples) {
        map << s.mapMs;
        frame << s.frameMs;
        rss << s.rssMiB;
        threads << s.threads;
    }
    return {median(map), median(frame), median(rss), median(threads), spread(map), spread(frame)};
}

// The demo release, made the way scripts/demo makes it.
bool prepareServedFolder(const QString& root, const QString& base)
{
    return publishDemoRelease(root, QUrl(base));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Start-up of the launcher against a bare Qt window"));
    parser.addHelpOption();
    QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Pairs to time (at least 7)."),
                            QStringLiteral("n"), QStringLiteral("9"));
    QCommandLineOption launcher(QStringLiteral("launcher"), QStringLiteral("Launcher binary."),
                                QStringLiteral("path"), QStringLiteral(KESTRUNE_LAUNCHER_BINARY));
    QCommandLineOption env(QStringLiteral("launcher-env"),
                           QStringLiteral("NAME=VALUE for the launcher only (repeatable)."),
                           QStringLiteral("var"));
    parser.addOptions({runs, launcher, env});
    parser.process(app);

    // Fewer than seven are raised to seven; text that is not a number reads as 0 and so gives
    // seven as well.
    const int pairs = std::max(7, parser.value(runs).toInt());
    // Declared before the watcher, which needs its name and is destroyed first, so the connection
    // closes before the X server is stopped.
    VirtualDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
        return 1;
    }
    WindowWatcher watcher(display.name());
    if (!watcher.ok()) {
        std::fprintf(stderr, "bench_startup: no X connection with Damage on %s\n",
                     qPrintable(display.name()));
        return 1;
    }

    QTemporaryDir work;
    const QString served = work.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    // Started on a folder that is still empty, because the release is made with the server's
    // address, which is known only now.
    LauncherServer server(served);
    if (!server.isRunning() || !prepareServedFolder(served, server.url().toString())) {
        std::fprintf(stderr, "bench_startup: the demo server did not start\n");
        return 1;
    }

    const QString credentialKey =
        QStringLiteral("KESTRUNE_CREDENTIAL_KEY=Kestrune Online Launcher/access-code/bench");
    // The launcher has to stay first: the ratios at the end divide entry 0 by each of the others.
    // Only the launcher has a home folder, so only its runs get a fresh one with settings.
    const QVector<Program> programs{
        {QStringLiteral("launcher"),
         {parser.value(launcher)},
         QStringList{QStringLiteral("KESTRUNE_BASE_URL=") + server.url().toString(),
                     credentialKey} +
             parser.values(env),
         work.filePath(QStringLiteral("home"))},
        {QStringLiteral("bare window"), {QStringLiteral(KESTRUNE_BARE_WINDOW_BINARY)}, {}, {}},
        {QStringLiteral("bare window, GL off"),
         {QStringLiteral(KESTRUNE_BARE_WINDOW_BINARY)},
         {QStringLiteral("QT_XCB_GL_INTEGRATION=none")},
         {}},
    };

    std::printf("bench/startup: %d pairs under Xvfb %s; session bus: %s\n", pairs,
                qPrintable(display.name()),
                qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                    ? "yes (the credential store answers)"
                    : "none (the credential store fails at once)");
    constexpr int settleMs = 5000;
    QVector<QVector<Sample>> samples(programs.size());
    // The programs take turns within each round instead of running in blocks, so a slow spell of
    // the machine falls on all of them. At 5 s each, nine rounds of three programs take at least
    // 135 s.
    for (int run = 0; run < pairs; ++run) {
        for (int p = 0; p < programs.size(); ++p) {
            const Sample s = measureOnce(programs[p], display.name(), watcher, settleMs);
            samples[p] << s;
            std::printf("  run %d %-20s map %7.1f ms  frame %7.1f ms  %6.1f MiB  %3d threads\n",
                        run + 1, qPrintable(programs[p].label), s.mapMs, s.frameMs, s.rssMiB,
                        s.threads);
            // Shows each run as it ends, even when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
        server.log(); // keeps the server's log pipe from filling
    }

    std::printf("\nmedians of %d runs      map ms  frame ms  idle MiB  threads\n", pairs);
    QVector<Medians> m;
    for (int p = 0; p < programs.size(); ++p) {
        m << medians(samples[p]);
        std::printf("%-22s %8.1f  %8.1f  %8.1f  %7.0f\n", qPrintable(programs[p].label), m[p].map,
                    m[p].frame, m[p].rss, m[p].threads);
    }
    std::printf("\nspread (fastest - slowest)  map ms         frame ms\n");
    for (int p = 0; p < programs.size(); ++p) {
        std::printf("%-22s %6.1f - %6.1f  %6.1f - %6.1f\n", qPrintable(programs[p].label),
                    m[p].mapSpread.first, m[p].mapSpread.second, m[p].frameSpread.first,
                    m[p].frameSpread.second);
    }
    std::printf("\n");
    // Starts at 1, as entry 0 is the launcher itself. Below 1 the launcher is quicker or smaller:
    // a map median of 160 ms against 200 ms prints 0.80.
    for (int p = 1; p < programs.size(); ++p) {
        std::printf("launcher / %-19s map %.2f  frame %.2f  memory %.2f\n",
                    qPrintable(programs[p].label), m[0].map / m[p].map, m[0].frame / m[p].frame,
                    m[0].rss / m[p].rss);
    }
    // The targets are printed to be read next to the figures; they are not checked, and the exit
    // status is 0 whatever the medians are.
    std::printf("targets against the bare window: map <= 0.80, memory <= 0.70, threads <= 10\n");
    return 0;
}
