#include "archives.h"
#include "downloadmanager.h"
#include "launcherserver.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Full disks and disks of their own, made for real: small tmpfs file systems
// mounted in a mount namespace private to this test, so that nothing of the
// machine's mounts is touched and nothing stays mounted after it.
class DisksTest : public QObject
{
    Q_OBJECT

public:
    explicit DisksTest(const QString& noMounts) : noMounts(noMounts) {}

private slots:
    void initTestCase();
    void tooLittleSpace_data();
    void tooLittleSpace();
    void diskFillsWhileWriting();
    void clientFolderOnAnotherDisk();

private:
    QString noMounts; // why mounting is not possible here, if it is not
    QTemporaryDir root;
    qint64 randomSize = 0;
};

namespace {

// A tmpfs of `mib` MiB mounted on a new temporary folder for the object's life.
class SmallDisk
{
public:
    explicit SmallDisk(int mib)
    {
        const QByteArray options = "size=" + QByteArray::number(mib) + "m";
        mounted = folder.isValid() && ::mount("tmpfs", QFile::encodeName(folder.path()).constData(),
                                              "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return mounted; }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
    bool mounted = false;
};

// Makes the process's mounts its own: as root a mount namespace, otherwise a
// user namespace in which this process is root. Must run before any thread
// starts. Returns why it could not, or nothing.
QString enterPrivateMounts()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no user namespace may be made here");
        const auto writeFile = [](const char* path, const QByteArray& text) {
            const int fd = ::open(path, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) ==
                                           ssize_t(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace cannot be mapped");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return QStringLiteral("no mount namespace may be made here");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("the mounts cannot be made private");
    return QString();
}

struct Result
{
    bool ended = false;
    TransferResult result;
};

Result download(const QString& dir, const QUrl& url, qint64 size = -1)
{
    DownloadManager manager(nullptr, "1.0", dir);
    manager.setRetryDelays({0, 0, 0});
    QSignalSpy ended(&manager, &DownloadManager::updateFinished);
    manager.append(url, size);
    Result outcome;
    outcome.ended = ended.wait(60000);
    outcome.result = manager.lastResult();
    return outcome;
}

QStringList entriesUnder(const QString& folder)
{
    QStringList found = treeOf(folder);
    found.sort();
    return found;
}

} // namespace

void DisksTest::initTestCase()
{
    if (!noMounts.isEmpty())
        QSKIP(qPrintable("A small disk cannot be mounted: " + noMounts));
    QVERIFY(root.isValid());
    // 6 MiB that do not shrink, for a 4 MiB disk.
    QByteArray random(6 * 1024 * 1024, '\0');
    QRandomGenerator(9).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    QVERIFY(makeZip(root.filePath("big.zip"),
                    {fileEntry("game.exe", "MZ"), fileEntry("data/pack.bin", random)}, true));
    randomSize = QFileInfo(root.filePath("big.zip")).size();
    // Small to download, 20 MiB once unpacked.
    QVERIFY(makeZip(root.filePath("bomb.zip"),
                    {fileEntry("game.exe", "MZ"),
                     fileEntry("data/zeros.bin", QByteArray(20 * 1024 * 1024, '\0'))}));
    QVERIFY(QFileInfo(root.filePath("bomb.zip")).size() < 1024 * 1024);
}

void DisksTest::tooLittleSpace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("sizeGiven");
    QTest::addColumn<QString>("needed"); // as the reason says it
    QTest::addColumn<int>("requests");
    QTest::newRow("the manifest's size: found before any request")
        << "big.zip" << true << "6.0 MB" << 0;
    QTest::newRow("no size: found from the Content-Length") << "big.zip" << false << "6.0 MB" << 1;
    QTest::newRow("the archive fits, its unpacked files do not")
        << "bomb.zip" << false << "20.0 MB" << 1;
}

void DisksTest::tooLittleSpace()
{
    QFETCH(QString, path);
    QFETCH(bool, sizeGiven);
    QFETCH(QString, needed);
    QFETCH(int, requests);
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    SmallDisk disk(4);
    QVERIFY(disk.isMounted());
    const QString dir = disk.path() + "/S/Official";
    QVERIFY(QDir().mkpath(dir + "/0.9"));
    const QUrl url = server.url(path + "?case=" + QString::number(qHash(QTest::currentDataTag())));

    const Result outcome = download(dir, url, sizeGiven ? randomSize : -1);
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.result.kind, TransferResult::Kind::NoSpace);
    const QRegularExpression said("^not enough disk space: " + QRegularExpression::escape(needed) +
                                  " needed, \\d+(\\.\\d)? (KB|MB) free$");
    QVERIFY2(said.match(outcome.result.reason).hasMatch(), qPrintable(outcome.result.reason));
    // Nothing left behind: no part, no record, no archive, no staging folder.
    QCOMPARE(entriesUnder(disk.path()),
             (QStringList{"S", "S/Official", "S/Official/.downloads", "S/Official/0.9"}));
    QCOMPARE(server.log().count("\"GET /" + url.path().mid(1)), requests);
}

void DisksTest::diskFillsWhileWriting()
{
    // No size and no Content-Length: nothing tells in advance.
    LauncherServer server(root.path());
    SmallDisk disk(4);
    QVERIFY(disk.isMounted());
    const QString dir = disk.path() + "/S/Official";
    const Result outcome = download(dir, server.url("_fault/nolength/big.zip"));
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.result.kind, TransferResult::Kind::NoSpace);
    QCOMPARE(outcome.result.reason, QString("not enough disk space"));
    QCOMPARE(entriesUnder(disk.path()), (QStringList{"S", "S/Official", "S/Official/.downloads"}));
    // The disk is given back whole.
    QStorageInfo storage(disk.path());
    QVERIFY(storage.bytesAvailable() > 3 * 1024 * 1024);
}

void DisksTest::clientFolderOnAnotherDisk()
{
    // The server's folder is a link to another disk: the client unpacks
    // there and moves into place with a rename, which works only within one
    // file system.
    LauncherServer server(root.path());
    SmallDisk disk(40);
    QVERIFY(disk.isMounted());
    QTemporaryDir launcher;
    QVERIFY(QFile::link(disk.path(), launcher.filePath("Aurora")));
    QVERIFY(QDir().mkpath(launcher.filePath("Aurora/Official/0.9")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(launcher.path()));
    const Result outcome = download("Aurora/Official", server.url("big.zip"));
    QDir::setCurrent(previous);
    QVERIFY(outcome.ended);
    QVERIFY2(outcome.result.isOk(), qPrintable(outcome.result.reason));
    QCOMPARE(entriesUnder(disk.path()),
             (QStringList{"Official", "Official/.downloads", "Official/.installed-files.json",
                          "Official/0.9", "Official/1.0", "Official/1.0/data",
                          "Official/1.0/data/pack.bin", "Official/1.0/game.exe"}));
    // Nothing of the client in the launcher's folder itself.
    QCOMPARE(
        QDir(launcher.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"Aurora"});
}

int main(int argc, char* argv[])
{
    const QString noMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    DisksTest test(noMounts);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_disks.moc"
