/*
 * Checks that launchers started on one folder find each other through a local socket named after
 * that folder. The naming tests need only a static function and folders on disk. The claim tests
 * move the instance that claimed first to a thread with an event loop, so that it can answer while
 * the test's own thread is inside a later claim(). Both stop that thread and wait for it before
 * they return.
 */
#include "singleinstance.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void serverName_data();
    void serverName();
    void differentFoldersDifferentNames();
    void secondStartAsksTheFirst();
    void staleSocketIsTakenOver();
};

void SingleInstanceTest::serverName_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("trailing slash") << "/";
    QTest::newRow("dot") << "/./";
    // The spelling is appended to a folder called launcher, so this row gives
    // launcher/../launcher, which leads back to the same folder.
    QTest::newRow("up and down") << "/../launcher";
    QTest::newRow("through a symbolic link") << "-link";
}

void SingleInstanceTest::serverName()
{
    QFETCH(QString, spelling);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("launcher"));
    QVERIFY(QDir().mkpath(folder));
    // The row "-link" works only because this link stands beside the folder; its path shares no
    // last component with the real one.
    QVERIFY(QFile::link(folder, folder + QStringLiteral("-link")));
    const QString name = SingleInstance::serverName(folder);
    QCOMPARE(SingleInstance::serverName(folder + spelling), name);
    // Fits a Unix socket path and a pipe name, whatever the folder's letters.
    QVERIFY(QRegularExpression(QStringLiteral("^kestrune-launcher-[0-9a-f]{32}$"))
                .match(name)
                .hasMatch());
}

void SingleInstanceTest::differentFoldersDifferentNames()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("a")));
    QVERIFY(QDir().mkpath(root.filePath("A")));
    QVERIFY(QDir().mkpath(root.filePath("Kestrune Ünï")));
    const QStringList names{SingleInstance::serverName(root.filePath("a")),
                            SingleInstance::serverName(root.filePath("A")),
                            SingleInstance::serverName(root.filePath("Kestrune Ünï")),
                            SingleInstance::serverName(root.path())};
    // A name counts itself, so 1 means that no other folder shares it. "a" and "A" have to differ
    // as well, which needs a file system that keeps them apart.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(names.count(names[i]), 1);
}

void SingleInstanceTest::secondStartAsksTheFirst()
{
    QTemporaryDir folder;
    // The running launcher answers from an event loop of its own, as the
    // other process would.
    QThread running;
    auto* first = new SingleInstance(folder.path());
    // Claimed before the thread starts, so there is no race with the second instance over who is
    // first.
    QCOMPARE(first->claim(), SingleInstance::Claim::First);
    // The spy records in the thread that emits, without an event loop here, so its count can be
    // read as soon as claim() returns.
    QSignalSpy shown(first, &SingleInstance::shown);
    first->moveToThread(&running);
    // Deferred deletions still run while a thread finishes, so the first instance is gone once
    // wait() returns, and the third claim depends on that.
    connect(&running, &QThread::finished, first, &QObject::deleteLater);
    running.start();

    SingleInstance second(folder.path());
    QCOMPARE(second.claim(), SingleInstance::Claim::AnotherRuns);
    // The answer comes after the signal: it has been emitted by now.
    QCOMPARE(shown.count(), 1);

    running.quit();
    QVERIFY(running.wait(10000));
    // Once the first has gone, a new start runs.
    SingleInstance third(folder.path());
    QCOMPARE(third.claim(), SingleInstance::Claim::First);
}

void SingleInstanceTest::staleSocketIsTakenOver()
{
    QTemporaryDir folder;
    auto* instance = new SingleInstance(folder.path());
    // What a crashed launcher leaves: a socket file that nothing listens on.
    const QByteArray path = QDir(QDir::tempPath()).filePath(instance->name()).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy() ends the path with a zero even when it has to cut it; a cut path would fail the
    // check for the file below.
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // close() gives back the descriptor but leaves the file that bind() made.
    QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

    QCOMPARE(instance->claim(), SingleInstance::Claim::First);
    // And it is really served now.
    QThread running;
    instance->moveToThread(&running);
    connect(&running, &QThread::finished, instance, &QObject::deleteLater);
    running.start();
    SingleInstance later(folder.path());
    QCOMPARE(later.claim(), SingleInstance::Claim::AnotherRuns);
    running.quit();
    QVERIFY(running.wait(10000));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
