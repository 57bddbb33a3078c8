#include "clientinstall.h"
#include "deltarules.h"
#include "downloadmanager.h"
#include "entrylist.h"
#include "installrecord.h"
#include "launcherserver.h"
#include "nginxserver.h"
#include "sha256.h"
#include "testworkdir.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// An update of an installed client through the download manager, against
// the fixture server and nginx, as a table of what changed between the two
// versions and how the server behaves. Each row checks which way the update
// went, what was fetched (from the server's log: the Range of every
// request), and that the result is what a full install of the new archive
// gives, or, when it fails, that the installed version is as it was.
class DeltaDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void update_data();
    void update();
    void signedUpdate_data();
    void signedUpdate();
};

namespace {

const QString code = QStringLiteral("s3cret");

// Every file is larger than the gap that merges two ranges, so that an
// entry lies inside the fetched ranges only when it was asked for.
QList<TreeItem> firstVersion()
{
    return {
        treeFile("game.exe", noise(150000, 1), 0755),   treeFolder("data"),
        treeFile("data/a.pak", noise(200000, 2)),       treeFile("data/b.pak", noise(200000, 3)),
        treeFile("data/c.pak", noise(120000, 4), 0600), treeFile("readme.txt", noise(100000, 5)),
    };
}

QList<TreeItem> nextVersion(QList<TreeItem> items, const QString& change)
{
    auto set = [&](const QString& path, const QByteArray& content) {
        for (TreeItem& item : items) {
            if (item.path == path)
                item.content = content;
        }
    };
    if (change == "one file" || change == "a file the game changed") {
        set("data/b.pak", noise(200000, 33));
    } else if (change == "added and removed") {
        items.removeAt(5);
        items << treeFile("data/d.pak", noise(90000, 6));
    } else if (change == "every file") {
        for (TreeItem& item : items)
            item.content = noise(item.content.size(), uint(item.content.size()) + 7);
    } else if (change == "the directory cannot be carried") {
        // A text that compresses, so that zip keeps it as bzip2.
        items << treeFile("notes.txt", QByteArray("Patch notes.\n").repeated(2000));
    }
    return items;
}

// The plain files of `next` not in `previous` as they were.
QStringList changedFiles(const QList<TreeItem>& previous, const QList<TreeItem>& next)
{
    QStringList paths;
    for (const TreeItem& item : next) {
        if (item.kind == TreeItem::Kind::File && !previous.contains(item))
            paths << item.path;
    }
    paths.sort();
    return paths;
}

struct Request
{
    QString path;
    int status = 0;
    qint64 first = -1; // -1: no Range
    qint64 last = -1;
    bool ifRange = false;
};

// The GET requests of the fixture's or nginx's log for `path`.
QVector<Request> requestsFor(const QString& log, const QString& path)
{
    static const QRegularExpression line(
        QStringLiteral("\"GET (\\S+) HTTP/[^\"]*\" (\\d+) \\S+(?: range=\"bytes=(\\d+)-(\\d*)\")?"
                       "(?: if[-_]range=\"(.*)\")?"));
    QVector<Request> found;
    for (const QString& text : log.split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch() || QUrl(m.captured(1)).path() != path)
            continue;
        Request request;
        request.path = m.captured(1);
        request.status = m.captured(2).toInt();
        if (!m.captured(3).isEmpty()) {
            request.first = m.captured(3).toLongLong();
            request.last = m.captured(4).isEmpty() ? -1 : m.captured(4).toLongLong();
        }
        // nginx logs a header that was not sent as "-".
        request.ifRange = !m.captured(5).isEmpty() && m.captured(5) != "-";
        found << request;
    }
    return found;
}

// The plain files of the archive whose bytes lie wholly inside one of the
// ranges asked for, leaving out the archive's end and its directory.
QStringList fetchedFiles(const QVector<Request>& requests, const QString& archive)
{
    const ZipDirectory directory = ZipDirectory::readFile(archive);
    const qint64 fileSize = QFileInfo(archive).size();
    QStringList paths;
    for (const ZipEntry& entry : directory.entries()) {
        if (entry.type != ZipEntry::Type::File)
            continue;
        for (const Request& r : requests) {
            if (r.first < 0 || r.last == fileSize - 1 || r.first == directory.end().directoryOffset)
                continue;
            if (r.first <= entry.localHeaderOffset && entry.extentEnd - 1 <= r.last)
                paths << entry.path;
        }
    }
    paths.sort();
    return paths;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A whole second: what the fixture's ETag is made of survives a rewrite.
const QDateTime servedTime = QDateTime::fromSecsSinceEpoch(1700000000);

bool setServedTime(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(servedTime, QFileDevice::FileModificationTime);
}

// The entry list the release tool writes for a tree and its archive.
QByteArray entryList(const QList<TreeItem>& items, const QString& archive)
{
    QVector<EntryList::Entry> entries;
    for (const TreeItem& item : items) {
        EntryList::Entry entry;
        entry.mode = item.mode;
        if (item.kind == TreeItem::Kind::Folder) {
            entry.path = item.path + "/";
        } else {
            entry.path = item.path;
            entry.size = item.content.size();
            entry.sha256 = Sha256::hexOf(item.content);
        }
        entries << entry;
    }
    std::sort(entries.begin(), entries.end(),
              [](const EntryList::Entry& a, const EntryList::Entry& b) { return a.path < b.path; });
    return EntryList::text(Sha256::hexOfFile(archive), QFileInfo(archive).size(),
                           EntryList::body(QString(), entries))
        .toUtf8();
}

QStringList leftovers(const QString& clientFolder)
{
    QStringList found;
    for (const QString& name :
         QDir(clientFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (ClientInstall::isStagingName(name) || ClientInstall::isSetAsideName(name))
            found << name;
    }
    for (const QString& name : QDir(clientFolder + "/.downloads").entryList(QDir::Files))
        found << ".downloads/" + name;
    return found;
}

} // namespace

void DeltaDownloadTest::update_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("serve");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("sizeKnown");
    // "changed": only the changed entries came; "whole": the archive came
    // whole (after a try of the changed entries when `tried`).
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("tried");
    QTest::addColumn<bool>("installs");

    // What changed between the versions, the fixture honouring Range.
    QTest::newRow("one file") << "one file"
                              << "fixture" << false << true << "changed" << true << true;
    QTest::newRow("added and removed") << "added and removed"
                                       << "fixture" << false << true << "changed" << true << true;
    QTest::newRow("nothing but the version")
        << "nothing"
        << "fixture" << false << true << "changed" << true << true;
    QTest::newRow("a file the game changed since")
        << "a file the game changed"
        << "fixture" << false << true << "changed" << true << true;
    QTest::newRow("Beta archive with a password")
        << "one file"
        << "fixture" << true << true << "changed" << true << true;
    QTest::newRow("no size in the manifest")
        << "one file"
        << "fixture" << false << false << "changed" << true << true;
    QTest::newRow("every file") << "every file"
                                << "fixture" << false << true << "whole" << true << true;
    QTest::newRow("the directory cannot be carried")
        << "the directory cannot be carried"
        << "fixture" << false << true << "whole" << true << true;
    QTest::newRow("installed files not recorded")
        << "no record"
        << "fixture" << false << true << "whole" << false << true;
    // How the server behaves.
    QTest::newRow("nginx") << "one file"
                           << "nginx" << false << true << "changed" << true << true;
    QTest::newRow("nginx, Beta with a password")
        << "one file"
        << "nginx" << true << true << "changed" << true << true;
    QTest::newRow("the server ignores Range")
        << "one file"
        << "plain" << false << true << "whole" << true << true;
    QTest::newRow("connections cut, resumed inside the ranges")
        << "one file"
        << "cuts" << false << true << "changed" << true << true;
    QTest::newRow("the archive replaced between requests")
        << "one file"
        << "replaced" << false << true << "whole" << true << true;
    QTest::newRow("a fetched range does not match the directory")
        << "one file"
        << "spoiled" << true << true << "whole" << true << true;
    QTest::newRow("the server goes away midway")
        << "one file"
        << "down" << false << true << "whole" << true << false;
}

void DeltaDownloadTest::update()
{
    QFETCH(QString, change);
    QFETCH(QString, serve);
    QFETCH(bool, password);
    QFETCH(bool, sizeKnown);
    QFETCH(QString, way);
    QFETCH(bool, tried);
    QFETCH(bool, installs);

    QTemporaryDir root;
    TestWorkDir dir;
    const QStringList zipOptions = password ? QStringList{"-P", code} : QStringList();
    const QList<TreeItem> first = firstVersion();
    const QList<TreeItem> next = nextVersion(first, change);
    QVERIFY(writeTree(dir.filePath("tree1"), first));
    QVERIFY(writeTree(dir.filePath("tree2"), next));
    const QString archive = root.filePath("client-2.0.zip");
    QCOMPARE(zipTree(dir.filePath("tree1"), dir.filePath("client-1.0.zip"), zipOptions), QString());
    QCOMPARE(zipTree(dir.filePath("tree2"), archive,
                     change == "the directory cannot be carried" ? QStringList{"-Z", "bzip2"}
                                                                 : zipOptions),
             QString());
    QVERIFY(setServedTime(archive));
    const QByteArray archiveBytes = readAll(archive);

    // Version 1.0 installed in full, which records its files; the reference
    // is a full install of 2.0.
    const QString parent = dir.filePath("S/Official");
    const QString installPassword = password ? code : QString();
    QVERIFY(ClientInstall(dir.filePath("client-1.0.zip"), parent + "/1.0", installPassword)
                .run()
                .isOk());
    QVERIFY(ClientInstall(archive, dir.filePath("reference/2.0"),
                          change == "the directory cannot be "
                                    "carried"
                              ? QString()
                              : installPassword)
                .run()
                .isOk());
    const QMap<QString, QString> reference = snapshotTree(dir.filePath("reference/2.0"));
    QStringList expectedFetched = changedFiles(first, next);
    if (change == "no record") {
        InstallRecord::remove(parent);
    } else if (change == "a file the game changed") {
        // Same size, other bytes, a later time: read, found changed, fetched.
        const QString touched = parent + "/1.0/data/a.pak";
        QVERIFY(writeAll(touched, noise(200000, 99)));
        QFile file(touched);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        expectedFetched << "data/a.pak";
        expectedFetched.sort();
    }
    const QMap<QString, QString> installedBefore = snapshotTree(parent + "/1.0");

    LauncherServer fixture(root.path());
    QVERIFY(fixture.isRunning());
    std::unique_ptr<NginxServer> nginx;
    QUrl url = fixture.url("client-2.0.zip");
    if (serve == "nginx") {
        nginx.reset(new NginxServer(root.path()));
        QVERIFY(nginx->isRunning());
        url = nginx->url("client-2.0.zip");
    } else if (serve == "plain") {
        url = fixture.url("_fault/plain/client-2.0.zip");
    } else if (serve == "cuts") {
        url = fixture.url("_fault/cuts/2/5000/client-2.0.zip");
    }
    const QString served = url.path();

    DownloadManager manager(nullptr, "2.0", "S/Official", installPassword);
    manager.setSignedReleases(false);
    manager.setRetryDelays({0, 0, 0});
    QSignalSpy finished(&manager, &DownloadManager::updateFinished);
    QSignalSpy planned(&manager, &DownloadManager::updatingChangedFiles);
    QSignalSpy whole(&manager, &DownloadManager::downloadingWholeArchive);
    QSignalSpy progress(&manager, &DownloadManager::updateProgress);
    QByteArray spoiled;
    if (serve == "spoiled") {
        // Once the plan is made, the server's file has other bytes under
        // the same validator; back as it was for the whole download.
        const ZipDirectory directory = ZipDirectory::readFile(archive);
        spoiled = archiveBytes;
        for (const ZipEntry& entry : directory.entries()) {
            if (entry.path == "data/b.pak")
                spoiled[int(entry.localHeaderOffset + 30)] = 'X';
        }
        connect(&manager, &DownloadManager::updatingChangedFiles, this, [&]() {
            QVERIFY(writeAll(archive, spoiled));
            QVERIFY(setServedTime(archive));
        });
        connect(&manager, &DownloadManager::downloadingWholeArchive, this, [&]() {
            QVERIFY(writeAll(archive, archiveBytes));
            QVERIFY(setServedTime(archive));
        });
    } else if (serve == "replaced") {
        // Published anew once the plan is made: the ranges, pinned to the
        // old validator, get the whole file.
        connect(&manager, &DownloadManager::updatingChangedFiles, this, [&]() {
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(servedTime.addSecs(60), QFileDevice::FileModificationTime));
        });
    } else if (serve == "down") {
        connect(&manager, &DownloadManager::updatingChangedFiles, this, [&]() { fixture.stop(); });
    }
    const QString sha256 = Sha256::hexOf(archiveBytes);
    manager.append(url, sizeKnown ? archiveBytes.size() : -1, sha256);
    QVERIFY(finished.wait(60000));
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);

    // Which way it went.
    QCOMPARE(manager.lastSucceeded(), installs);
    QCOMPARE(manager.lastFetchedChangedFilesOnly(), installs && way == "changed");
    QCOMPARE(planned.isEmpty(), !tried || serve == "plain" || change == "every file" ||
                                    change == "the directory cannot be carried");
    QCOMPARE(whole.size(), (tried && way == "whole") ? 1 : 0);

    // What was fetched.
    const QString log = nginx ? nginx->log() : fixture.log();
    const QVector<Request> requests = requestsFor(log, served);
    QVERIFY2(!requests.isEmpty(), qPrintable(log));
    int wholeRequests = 0;
    for (const Request& r : requests) {
        if (r.first < 0)
            ++wholeRequests;
    }
    if (way == "changed") {
        // Single ranges only, each after the first pinned to its validator.
        QCOMPARE(wholeRequests, 0);
        for (int i = 1; i < requests.size(); ++i)
            QVERIFY2(requests[i].ifRange, qPrintable(log));
        QCOMPARE(requests.first().first,
                 sizeKnown ? DeltaRules::tailSpan(archiveBytes.size()).first : qint64(0));
        QCOMPARE(fetchedFiles(requests, archive), expectedFetched);
        // The end, the directory, and the changed entries with at most one
        // merge gap.
        const ZipDirectory directory = ZipDirectory::readFile(archive);
        qint64 bound = ZipDirectory::TailSize + directory.end().directorySize + 64 * 1024;
        for (const ZipEntry& entry : directory.entries()) {
            if (entry.type != ZipEntry::Type::File || expectedFetched.contains(entry.path))
                bound += entry.extentEnd - entry.localHeaderOffset;
        }
        QVERIFY2(manager.wireBytes() <= bound, qPrintable(QString::number(manager.wireBytes())));
        QVERIFY(manager.wireBytes() < archiveBytes.size());
        QVERIFY(!progress.isEmpty());
        QVERIFY(progress.last().at(0).toString().contains(" instead of "));
    } else {
        QCOMPARE(requests.first().first < 0, !tried);
        QCOMPARE(wholeRequests, serve == "down" ? 0 : 1);
    }
    if (serve == "replaced") {
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[1].status, 200);
        QVERIFY(requests[1].ifRange);
    }
    if (serve == "cuts") {
        // The tail was cut after 5000 bytes, twice, and went on from there.
        const qint64 tail = DeltaRules::tailSpan(archiveBytes.size()).first;
        QCOMPARE(requests[1].first, tail + 5000);
        QCOMPARE(requests[2].first, tail + 10000);
    }

    // What the player has: the new version as a full install gives it, or
    // the old one as it was; nothing of the attempt left behind.
    if (installs) {
        QCOMPARE(snapshotDifferences(reference, snapshotTree(parent + "/2.0")), QStringList());
        QCOMPARE(InstallRecord::load(parent, "2.0").status,
                 change == "the directory cannot be carried" ? InstallRecord::Status::Missing
                                                             : InstallRecord::Status::Ok);
    } else {
        QVERIFY(!QFileInfo::exists(parent + "/2.0"));
        QCOMPARE(InstallRecord::load(parent, "1.0").status, InstallRecord::Status::Ok);
    }
    QCOMPARE(snapshotDifferences(installedBefore, snapshotTree(parent + "/1.0")), QStringList());
    QStringList left = leftovers(parent);
    left.removeAll(".downloads/client-2.0.zip.part");
    left.removeAll(".downloads/client-2.0.zip.part.json");
    QCOMPARE(left, QStringList());
}

void DeltaDownloadTest::signedUpdate_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("installedDigests");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("way");
    // The manifest is signed in every row: its `files` digest is the only
    // word the publisher gives on each file.
    QTest::newRow("with its entry list") << "good" << true << false << "changed";
    QTest::newRow("Beta with a password") << "good" << true << true << "changed";
    QTest::newRow("installed by a launcher that kept no digests")
        << "good" << false << false << "changed";
    QTest::newRow("no entry list") << "none" << true << false << "whole";
    QTest::newRow("a list other than the manifest names") << "other" << true << false << "whole";
    QTest::newRow("a list of another archive") << "stale" << true << false << "whole";
    QTest::newRow("a changed file whose bytes the list does not name")
        << "forged" << true << false << "whole";
}

void DeltaDownloadTest::signedUpdate()
{
    QFETCH(QString, list);
    QFETCH(bool, installedDigests);
    QFETCH(bool, password);
    QFETCH(QString, way);

    QTemporaryDir root;
    TestWorkDir dir;
    const QStringList zipOptions = password ? QStringList{"-P", code} : QStringList();
    const QString installPassword = password ? code : QString();
    const QList<TreeItem> first = firstVersion();
    const QList<TreeItem> next = nextVersion(first, "one file");
    QVERIFY(writeTree(dir.filePath("tree1"), first));
    QVERIFY(writeTree(dir.filePath("tree2"), next));
    const QString archive = root.filePath("client-2.0.zip");
    QCOMPARE(zipTree(dir.filePath("tree1"), dir.filePath("client-1.0.zip"), zipOptions), QString());
    QCOMPARE(zipTree(dir.filePath("tree2"), archive, zipOptions), QString());
    QByteArray listBytes = entryList(next, archive);
    if (list == "stale") {
        listBytes = entryList(next, dir.filePath("client-1.0.zip"));
    } else if (list == "forged") {
        // What a forger's archive would need: the list's sizes, other bytes.
        QList<TreeItem> other = next;
        for (TreeItem& item : other) {
            if (item.path == "data/b.pak")
                item.content = noise(200000, 44);
        }
        listBytes = entryList(other, archive);
    }
    QVERIFY(writeAll(root.filePath("client-2.0.files"), listBytes));
    QString filesSha256 = Sha256::hexOf(listBytes);
    if (list == "none")
        filesSha256.clear();
    else if (list == "other")
        filesSha256 = Sha256::hexOf(listBytes + "\n");

    const QString parent = dir.filePath("S/Official");
    ClientInstall installed(dir.filePath("client-1.0.zip"), parent + "/1.0", installPassword);
    installed.setRecordDigests(installedDigests);
    QVERIFY(installed.run().isOk());
    QCOMPARE(InstallRecord::load(parent, "1.0").files.first().sha256.isEmpty(), !installedDigests);
    QVERIFY(ClientInstall(archive, dir.filePath("reference/2.0"), installPassword).run().isOk());
    const QMap<QString, QString> installedBefore = snapshotTree(parent + "/1.0");

    LauncherServer server(root.path());
    QVERIFY(server.isRunning());
    DownloadManager manager(nullptr, "2.0", "S/Official", installPassword);
    manager.setSignedReleases(true);
    manager.setRetryDelays({0, 0, 0});
    QSignalSpy finished(&manager, &DownloadManager::updateFinished);
    const QByteArray archiveBytes = readAll(archive);
    manager.append(server.url("client-2.0.zip"), archiveBytes.size(), Sha256::hexOf(archiveBytes),
                   filesSha256);
    QVERIFY(finished.wait(60000));
    QVERIFY2(manager.lastSucceeded(), qPrintable(manager.lastResult().reason));
    QCOMPARE(manager.lastFetchedChangedFilesOnly(), way == "changed");

    // What was fetched: the list first whenever the manifest names one.
    const QString log = server.log();
    const QVector<Request> lists = requestsFor(log, "/client-2.0.files");
    QCOMPARE(lists.size(), list == "none" ? 0 : 1);
    const QVector<Request> requests = requestsFor(log, "/client-2.0.zip");
    int wholeRequests = 0;
    for (const Request& r : requests)
        wholeRequests += r.first < 0 ? 1 : 0;
    QCOMPARE(wholeRequests, way == "changed" ? 0 : 1);
    if (way == "changed")
        QCOMPARE(fetchedFiles(requests, archive), QStringList{"data/b.pak"});
    // A list that does not hold is found out before a range of the archive
    // is asked for, save the bytes no list can tell before they are read.
    if (list == "none" || list == "other" || list == "stale")
        QCOMPARE(requests.size(), 1);

    QCOMPARE(snapshotDifferences(snapshotTree(dir.filePath("reference/2.0")),
                                 snapshotTree(parent + "/2.0")),
             QStringList());
    QCOMPARE(snapshotDifferences(installedBefore, snapshotTree(parent + "/1.0")), QStringList());
    // Every file of the new version is recorded with its digest, for the next update.
    const InstallRecord record = InstallRecord::load(parent, "2.0");
    QCOMPARE(record.status, InstallRecord::Status::Ok);
    for (const InstalledFile& file : record.files)
        QCOMPARE(file.sha256, Sha256::hexOfFile(parent + "/2.0/" + file.path));
    QCOMPARE(leftovers(parent), QStringList());
}

QTEST_GUILESS_MAIN(DeltaDownloadTest)
#include "tst_deltadownload.moc"
