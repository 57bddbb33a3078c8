#include "hostslots.h"
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "manifest.h"
#include "panelfixture.h"
#include "serverbutton.h"
#include "serverscrollarea.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// A manifest of thousands of servers: one network manager for every logo, a
// few fetches in flight, a thread count that does not grow with the servers,
// and a panel that builds, and fetches logos for, only the columns the player
// scrolls near.

namespace {

const int manyServers = 10000;

QString serverName(int i)
{
    return QStringLiteral("Realm%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Each server's logo has a colour of its own.
QColor logoColour(int i)
{
    return QColor(i % 256, (i / 256) % 256, 77);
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

ManifestFetch::Arrival servedArrival(const QByteArray& bytes)
{
    ManifestFetch::Arrival arrival;
    arrival.manifest = {bytes, readManifest(decodeManifest(bytes), QString())};
    arrival.transfer = TransferResult::ok();
    return arrival;
}

ServerScrollArea* strip(testform& w)
{
    return w.ui->serverButtonsGroup->findChild<ServerScrollArea*>();
}

// How often each logo under `folder` was asked for, by server index.
QHash<int, int> logoRequests(const QString& log, const QString& folder)
{
    QHash<int, int> requests;
    const QRegularExpression get(QStringLiteral("GET /%1/Realm(\\d{5})\\.png ").arg(folder));
    auto it = get.globalMatch(log);
    while (it.hasNext())
        ++requests[it.next().captured(1).toInt()];
    return requests;
}

QSet<int> builtSet(ServerScrollArea* area)
{
    const QList<int> built = area->builtColumns();
    return QSet<int>(built.begin(), built.end());
}

QColor centreColour(const QPixmap& pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// The logo of the column at `i` is on its button, in its server's colour.
bool showsItsLogo(testform& w, int i)
{
    const ServerButton* button = w.serverButtons.value(serverName(i));
    QWidget* column = strip(w)->column(i);
    return column && button->getButton() && button->getButton()->parentWidget() == column &&
           button->getPixmap() && !button->getPixmap()->isNull() &&
           centreColour(*button->getPixmap()) == logoColour(i) &&
           !button->getButton()->icon().isNull();
}

} // namespace

class ManyServersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threadsDoNotGrowWithTheServers();
    void onlyColumnsNearTheViewAreBuilt();

private:
    // Serves a manifest of `servers` servers under its own folder; returns
    // the base URL's path.
    QString serve(int servers);

    QTemporaryDir m_root;
    std::unique_ptr<LauncherServer> m_server;
};

void ManyServersTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(m_root.isValid());
    for (int i = 0; i < manyServers; ++i) {
        QImage logo(64, 30, QImage::Format_RGB32);
        logo.fill(logoColour(i));
        QVERIFY(logo.save(m_root.filePath(serverName(i) + ".png"), "PNG"));
    }
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
}

QString ManyServersTest::serve(int servers)
{
    QDir root(m_root.path());
    const QString folder = QString::number(servers);
    root.mkpath(folder);
    for (int i = 0; i < servers; ++i)
        QFile::link(root.filePath(serverName(i) + ".png"),
                    root.filePath(folder + "/" + serverName(i) + ".png"));
    LauncherServer::writeManifest(root.filePath(folder), manifestOf(servers));
    qputenv("KESTRUNE_BASE_URL", m_server->url(folder + "/").toString().toUtf8());
    return folder;
}

void ManyServersTest::threadsDoNotGrowWithTheServers()
{
    if (threadCount() < 0)
        QSKIP("the thread count is read from /proc");
    const QString host = HostSlots::hostKey(m_server->url());
    int threads[2] = {};
    int inFlight[2] = {};
    const int counts[2] = {5, manyServers};
    for (int run : {0, 1}) {
        serve(counts[run]);
        TestWorkDir dir;
        auto w = std::make_unique<testform>();
        w->show();
        threads[run] = threadCount();
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            threads[run] = std::max(threads[run], threadCount());
            inFlight[run] = std::max(inFlight[run], HostSlots::forThisThread().inFlight(host));
        });
        sampler.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(w->manifestsApplied == 1, 20000);
        QCOMPARE(w->serverButtons.size(), counts[run]);
        QTRY_VERIFY_WITH_TIMEOUT(logosSettled(*w), 20000);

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
    }
    qInfo("threads at most: %d with %d servers, %d with %d", threads[0], counts[0], threads[1],
          counts[1]);
    QVERIFY(threads[0] > 0);
    // One network manager and a small worker pool, whatever the servers.
    QVERIFY2(threads[1] <= threads[0] + 2,
             qPrintable(QStringLiteral("%1 threads with %2 servers, %3 with %4")
                            .arg(threads[1])
                            .arg(counts[1])
                            .arg(threads[0])
                            .arg(counts[0])));
    QVERIFY(inFlight[1] <= HostSlots::PerHost);
}

void ManyServersTest::onlyColumnsNearTheViewAreBuilt()
{
    const QString folder = serve(manyServers);
    // Those of this window: the test before asked for some of the same.
    const QHash<int, int> before = logoRequests(m_server->log(), folder);
    const auto newRequests = [&] {
        QHash<int, int> now = logoRequests(m_server->log(), folder);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            now[it.key()] -= it.value();
        for (auto it = now.begin(); it != now.end();)
            it = it.value() == 0 ? now.erase(it) : std::next(it);
        return now;
    };
    TestWorkDir dir;
    testform w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QVERIFY(!w.ui->serverButtonsGroup->isHidden());

    // Every server has its button object, but only the first columns are
    // built: those in view and within a view's width of it.
    QCOMPARE(w.serverButtons.size(), manyServers);
    ServerScrollArea* area = strip(w);
    QVERIFY(area);
    QCOMPARE(area->columnCount(), manyServers);
    // Laid out, the strip spans the panel.
    QTRY_COMPARE(area->viewport()->width(), w.ui->serverButtonsGroup->width());
    const int view = area->viewport()->width();
    const int pitch = area->columnRect(1).x() - area->columnRect(0).x();
    QVERIFY(pitch > 0);
    QCOMPARE(area->widget()->width(),
             area->columnRect(manyServers - 1).right() + 1 + area->columnRect(0).x());
    QList<int> built = area->builtColumns();
    QCOMPARE(built.first(), 0);
    QCOMPARE(built.last(), built.size() - 1);
    QVERIFY(area->columnRect(built.last()).x() < 2 * view);
    QVERIFY(area->columnRect(built.last() + 1).x() >= 2 * view);
    QVERIFY(w.ui->serverButtonsGroup->findChildren<QWidget*>().size() < 10 * built.size());
    int holding = 0;
    for (const ServerButton* button : qAsConst(w.serverButtons))
        holding += button->getButton() != nullptr;
    QCOMPARE(holding, built.size());

    // A logo is fetched for each column built, once, and for no other.
    QTRY_VERIFY_WITH_TIMEOUT(logosSettled(w), 20000);
    for (int i : built)
        QVERIFY2(showsItsLogo(w, i), qPrintable(serverName(i)));
    QHash<int, int> fetched = newRequests();
    QCOMPARE(QSet<int>(fetched.keyBegin(), fetched.keyEnd()), builtSet(area));
    for (int count : qAsConst(fetched))
        QCOMPARE(count, 1);

    // Scrolled far along, the strip builds the columns there and fetches
    // their logos; the first columns go, and with them their full pictures.
    ImageDownloader::waitForBackgroundWork();
    area->ensureColumnVisible(5000);
    QVERIFY(area->column(5000));
    QVERIFY(area->horizontalScrollBar()->value() > 5000 * pitch - view);
    QTRY_VERIFY(!area->column(0));
    QVERIFY(!w.serverButtons.value(serverName(0))->getButton());
    QVERIFY(!w.serverButtons.value(serverName(0))->getPixmap());
    built = area->builtColumns();
    for (int i : built)
        QVERIFY(std::abs(area->columnRect(i).center().x() - area->columnRect(5000).center().x()) <
                3 * view);
    QTRY_VERIFY_WITH_TIMEOUT(logosSettled(w), 20000);
    for (int i : built)
        QVERIFY2(showsItsLogo(w, i), qPrintable(serverName(i)));
    fetched = newRequests();
    QVERIFY(fetched.contains(5000));
    QVERIFY(!fetched.contains(2500));
    QCOMPARE(fetched.size(), builtSet(area).size() + holding);

    // The wheel brings the next columns in, one turn at a time.
    const int last = built.last();
    while (area->builtColumns().last() == last) {
        QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPoint(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &wheel);
    }
    QTRY_VERIFY_WITH_TIMEOUT(showsItsLogo(w, last + 1), 20000);

    // Back at the start, the first columns return with their logos from the
    // cache files at once: nothing is fetched twice.
    ImageDownloader::waitForBackgroundWork();
    area->horizontalScrollBar()->setValue(0);
    for (int i = 0; i < holding; ++i)
        QVERIFY2(showsItsLogo(w, i), qPrintable(serverName(i)));
    fetched = newRequests();
    for (int count : qAsConst(fetched))
        QCOMPARE(count, 1);

    // The last column can be reached, and chosen.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    QVERIFY(area->column(manyServers - 1));
    QTRY_VERIFY_WITH_TIMEOUT(showsItsLogo(w, manyServers - 1), 20000);
    auto* official =
        qobject_cast<QPushButton*>(area->column(manyServers - 1)->layout()->itemAt(1)->widget());
    official->click();
    QCOMPARE(w.selectedClientInfo.server, serverName(manyServers - 1));
    QCOMPARE(centreColour(w.ui->labelServer->pixmap(Qt::ReturnByValue)),
             logoColour(manyServers - 1));

    // Its column may go: the top bar keeps the logo's full picture, and
    // draws it afresh at another size.
    w.ui->btnSelectServer->click();
    area->horizontalScrollBar()->setValue(0);
    QTRY_VERIFY(!area->column(manyServers - 1));
    QVERIFY(!w.serverButtons.value(serverName(manyServers - 1))->getPixmap());
    w.customResize(1461, 856);
    const QPixmap top = w.ui->labelServer->pixmap(Qt::ReturnByValue);
    QCOMPARE(top.size(), w.ui->labelServer->size());
    QCOMPARE(centreColour(top), logoColour(manyServers - 1));
    ImageDownloader::waitForBackgroundWork();
}

QTEST_MAIN(ManyServersTest)
#include "tst_manyservers.moc"
