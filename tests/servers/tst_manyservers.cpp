#include "hostslots.h"
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "manifest.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// A manifest of thousands of servers: one network manager for every logo, a
// few fetches in flight, downloaders that go with their buttons, and a thread
// count that does not grow with the servers.

namespace {

QString serverName(int i)
{
    return QStringLiteral("Realm%1").arg(i, 5, 10, QLatin1Char('0'));
}

QByteArray manifestOf(int servers)
{
    QByteArray out = "<launcher version=\"1\">\n";
    for (int i = 0; i < servers; ++i)
        out += "<client server=\"" + serverName(i).toUtf8() +
               "\" name=\"Official\" version=\"1.0\" url=\"http://127.0.0.1:9/c.zip\"/>\n";
    return out + "</launcher>\n";
}

int threadCount()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

bool logosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (!button->getPixmap())
            return false;
    return true;
}

ManifestFetch::Arrival servedArrival(const QByteArray& bytes)
{
    ManifestFetch::Arrival arrival;
    arrival.manifest = {bytes, readManifest(decodeManifest(bytes), QString())};
    arrival.transfer = TransferResult::ok();
    return arrival;
}

} // namespace

class ManyServersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void thousandsOfServers();

private:
    // Starts a window against a manifest of `servers` servers and waits for
    // every logo; returns the most threads and fetches in flight seen.
    void startWith(int servers, int* threads, int* inFlight);

    QTemporaryDir m_root;
};

void ManyServersTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(m_root.isValid());
    if (threadCount() < 0)
        QSKIP("the thread count is read from /proc");
    QImage logo(64, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    for (int i = 0; i < 2000; ++i)
        QVERIFY(logo.save(m_root.filePath(serverName(i) + ".png"), "PNG"));
}

void ManyServersTest::startWith(int servers, int* threads, int* inFlight)
{
    QDir root(m_root.path());
    QDir().mkpath(root.filePath(QString::number(servers)));
    for (int i = 0; i < servers; ++i)
        QFile::link(root.filePath(serverName(i) + ".png"),
                    root.filePath(QString::number(servers) + "/" + serverName(i) + ".png"));
    QVERIFY(LauncherServer::writeManifest(root.filePath(QString::number(servers)),
                                          manifestOf(servers)));
    LauncherServer server(m_root.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url(QString::number(servers) + "/").toString().toUtf8());
    const QString host = HostSlots::hostKey(server.url());

    TestWorkDir dir;
    auto w = std::make_unique<testform>();
    w->show();
    *threads = threadCount();
    *inFlight = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        *threads = std::max(*threads, threadCount());
        *inFlight = std::max(*inFlight, HostSlots::forThisThread().inFlight(host));
    });
    sampler.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(w->manifestsApplied == 1, 20000);
    QCOMPARE(w->serverButtons.size(), servers);
    QTRY_VERIFY_WITH_TIMEOUT(logosSettled(*w), 120000);
    QVERIFY(!w->serverButtons.value(serverName(servers - 1))->getPixmap()->isNull());
    QCOMPARE(server.log().count(".png HTTP/1.1\" 200"), servers);

    // A later, smaller manifest: the old buttons and their downloaders go.
    QList<QPointer<ServerButton>> old;
    for (ServerButton* button : w->serverButtons)
        old << button;
    w->loadInfo(servedArrival(manifestOf(3)));
    QCOMPARE(w->serverButtons.size(), 3);
    for (const QPointer<ServerButton>& button : old)
        QVERIFY(!button || w->serverButtons.values().contains(button.data()));
    QTRY_VERIFY_WITH_TIMEOUT(logosSettled(*w), 20000);
    ImageDownloader::waitForBackgroundWork();
    w.reset();
}

void ManyServersTest::thousandsOfServers()
{
    int fewThreads = 0, fewInFlight = 0;
    startWith(5, &fewThreads, &fewInFlight);
    int manyThreads = 0, manyInFlight = 0;
    startWith(2000, &manyThreads, &manyInFlight);
    qInfo("threads at most: %d with 5 servers, %d with 2000", fewThreads, manyThreads);
    QVERIFY(fewThreads > 0);
    // One network manager and a small worker pool, whatever the servers.
    QVERIFY2(manyThreads <= fewThreads + 2,
             qPrintable(QStringLiteral("%1 threads with 2000 servers, %2 with 5")
                            .arg(manyThreads)
                            .arg(fewThreads)));
    QVERIFY(manyInFlight <= HostSlots::PerHost);
    QCOMPARE(manyInFlight, HostSlots::PerHost);
}

QTEST_MAIN(ManyServersTest)
#include "tst_manyservers.moc"
