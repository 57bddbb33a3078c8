/*
 * Checks whether the launcher window puts up a modal question when a manifest announces a launcher
 * version. For each row a local server is given a one-client manifest and the environment is set,
 * and only then is the window built. The manifest is applied from the event loop while a timer
 * presses OK on a message box that turns up. A row passes on two results: the version the window
 * holds, and whether a box was seen by the time the manifest had been applied.
 */
#include "backgroundwork.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "testworkdir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// KESTRUNE_LAUNCHER_VERSION is this launcher's version: a manifest that
// announces a higher one asks the player to get the new launcher, one that
// announces this version or a lower one does not.
class LauncherVersionTest : public QObject
{
    Q_OBJECT

public slots:
    // Swallows the links the window would hand to the desktop, so a run starts no browser.
    void open(const QUrl&) {}

private slots:
    void initTestCase();
    void cleanup();
    void announced_data();
    void announced();
};

void LauncherVersionTest::initTestCase()
{
    initLauncherResources();
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

void LauncherVersionTest::cleanup()
{
    BackgroundWork::waitForDone();
    // A row that sets no version of its own would otherwise run with the one left by the row
    // before.
    qunsetenv("KESTRUNE_LAUNCHER_VERSION");
}

void LauncherVersionTest::announced_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("asked");
    QTest::newRow("built as 1, manifest says 1") << QByteArray() << 1 << 1 << false;
    QTest::newRow("built as 2, manifest says 2") << QByteArray("2") << 2 << 2 << false;
    QTest::newRow("built as 3, manifest says 2") << QByteArray("3") << 2 << 3 << false;
    // Last: the question ends the application, which no later row could survive.
    QTest::newRow("built as 3, manifest says 4") << QByteArray("3") << 4 << 3 << true;
}

void LauncherVersionTest::announced()
{
    QFETCH(QByteArray, built);
    QFETCH(int, announced);
    QFETCH(int, version);
    QFETCH(bool, asked);

    QTemporaryDir served;
    QVERIFY(LauncherServer::writeManifest(
        served.path(), "<launcher version=\"" + QByteArray::number(announced) +
                           "\"><client server=\"Aurora\" name=\"Official\" version=\"1.0\" "
                           "url=\"http://127.0.0.1:9/a.zip\"/></launcher>"));
    LauncherServer server(served.path());
    QVERIFY(server.isRunning());
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    if (!built.isEmpty())
        qputenv("KESTRUNE_LAUNCHER_VERSION", built);

    TestWorkDir dir;
    bool boxShown = false;
    QTimer presser;
    // A modal box keeps the test body waiting, so the press has to come from a timer that fires
    // while events are being processed.
    connect(&presser, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    presser.start(20);
    testform w;
    // The first row sets no variable and still expects 1, which makes 1 the default.
    QCOMPARE(testform::LAUNCHER_VERSION, version);
    // A box that was not shown proves something only once the manifest has been applied, hence the
    // wait before the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QCOMPARE(boxShown, asked);
}

QTEST_MAIN(LauncherVersionTest)
#include "tst_launcherversion.moc"
