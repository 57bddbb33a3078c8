/*
 * Checks how the launcher judges, lists and deletes the folders of installed client versions. The
 * first tests feed names and listings straight to free functions such as versionScore() and
 * versionsToRemove(). The later ones build folders with populate(), act through a testform whose
 * selectedClientInfo names server, client and version, and compare a tree() snapshot with what
 * should be left. Paths such as "Alpha/Official" are relative to the process's current folder, so
 * a test sets up its working folder before it makes a testform. deleteOlderVersions() finishes in
 * the thread pool after it returns, so the tests that expect files to go retry their comparison.
 */
#include "clientfolders.h"
#include "clientinstall.h"
#include "launcherresources.h"
#include "partrecord.h"
#include "testform.h"
#include "testworkdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Every path under `root`, relative to it, sorted: a snapshot to compare.
QStringList tree(const QString& root)
{
    QStringList paths;
    // Hidden entries are asked for because the launcher's own names, such as ".downloads" and
    // ".removing-*", start with a dot. Without FollowSymlinks, a linked folder is listed but not
    // entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// Creates each entry under `folder`: a name ending in "/" is a folder, any
// other a file.
void populate(const QString& folder, const QStringList& entries)
{
    // Made even when there are no entries: the row "nothing" of installedVersionOnDisk needs a
    // client folder that exists and is empty.
    QDir().mkpath(folder);
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            // "1.0/" becomes the nested folders 1.0 and 1.0/content, so a version folder is never
            // empty and a removal that stops halfway shows up in tree().
            QDir(folder).mkpath(entry.chopped(1) + QStringLiteral("/content"));
        } else {
            QFile file(QDir(folder).filePath(entry));
            // QVERIFY returns from this helper only; the calling test is marked as failed but runs
            // on.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data, and runs it once for each
// row that one adds.
class ClientFoldersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void versionScore_data();
    void versionScore();
    void usableFolderName_data();
    void usableFolderName();
    void usableSelection_data();
    void usableSelection();
    void bestInstalledVersion_data();
    void bestInstalledVersion();
    void versionsToRemove_data();
    void versionsToRemove();
    void listingFollowsQDirDefaults();

    void installedVersionOnDisk_data();
    void installedVersionOnDisk();
    void pathsAndFolderCreation();
    void deleteOlderVersions_data();
    void deleteOlderVersions();
    void deleteOlderVersionsLeavesLinkedFoldersAlone();
    void deleteOlderVersionsOffTheGuiThread();
    void deleteInstallationFiles_data();
    void deleteInstallationFiles();
    void unusableNamesTouchNothing_data();
    void unusableNamesTouchNothing();
    void unusualButUsableNames_data();
    void unusualButUsableNames();
};

void ClientFoldersTest::initTestCase()
{
    // initTestCase() runs once before the other slots, so the resources and the address below are
    // in place before the first testform is made.
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

void ClientFoldersTest::versionScore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("score");
    // The parts weigh 100000000, 1000000, 10000, 100 and 1 from left to right: 1.2.3 gives
    // 100000000 + 2000000 + 30000 = 102030000.
    QTest::newRow("three parts") << "1.2.3" << qint64(102030000);
    QTest::newRow("two-digit minor") << "1.10.0" << qint64(110000000);
    QTest::newRow("word") << "latest" << qint64(0);
    QTest::newRow("dot") << "." << qint64(0);
    QTest::newRow("dot dot") << ".." << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("file name") << "2.0.txt" << qint64(200000000);
    // A part is not capped at 99: 100 * 1000000 adds a whole first part, so "1.100" scores the
    // same as "2.0".
    QTest::newRow("minor of 100 spills over") << "1.100" << qint64(200000000);
    // 2100000000 + 47000000 + 480000 + 3600 + 47 is exactly the largest signed 32-bit number; the
    // next row needs 64 bits.
    QTest::newRow("five parts, largest of 32 bits") << "21.47.48.36.47" << qint64(2147483647);
    QTest::newRow("beyond 32 bits") << "22.0" << qint64(2200000000);
    QTest::newRow("sixth part weighs nothing") << "1.2.3.4.5.6" << qint64(102030405);
    // The minus sign belongs to the first part alone: -100000000 + 5000000.
    QTest::newRow("negative part") << "-1.5" << qint64(-95000000);
    // A part that is no number counts as 0 and keeps its place, so the 1 after it still weighs
    // 10000.
    QTest::newRow("non-numeric part") << "3.x.1" << qint64(300010000);
    QTest::newRow("largest parts")
        << "2147483647.2147483647" << qint64(2147483647) * 100000000 + qint64(2147483647) * 1000000;
}

void ClientFoldersTest::versionScore()
{
    QFETCH(QString, name);
    QFETCH(qint64, score);
    // The slot hides the free function of the same name, so the call needs the leading "::".
    QCOMPARE(::versionScore(name), score);
}

void ClientFoldersTest::usableFolderName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "Official" << true;
    QTest::newRow("version") << "1.2.3" << true;
    QTest::newRow("spaces and letters beyond ASCII")
        << QString::fromUtf8("Nördliche Wacht") << true;
    // Usable as a server, client or version name, even though listFolder() leaves out hidden
    // entries where a leading dot hides them.
    QTest::newRow("starts with a dot") << ".hidden" << true;
    QTest::newRow("starts with a blank") << " Aurora" << true;
    QTest::newRow("dots inside") << "eu.west..2" << true;
    QTest::newRow("device name inside a longer word") << "CONSOLE" << true;
    // The reserved names are COM or LPT followed by a single digit, so a second digit makes an
    // ordinary name.
    QTest::newRow("not a device: COM10") << "COM10" << true;
    QTest::newRow("not a device: COM alone") << "COM" << true;
    QTest::newRow("not a device: ICON") << "ICON" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("climbs out") << "../sentinel" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive") << "C:" << false;
    QTest::newRow("colon inside") << "a:b" << false;
    // Windows folds these into another folder, or into a device.
    QTest::newRow("trailing blank") << "2.0 " << false;
    QTest::newRow("trailing dot") << "2.0." << false;
    // Longer runs of dots fall under the same rule as any trailing dot; they are not special names
    // like "." and "..".
    QTest::newRow("three dots") << "..." << false;
    QTest::newRow("four dots") << "...." << false;
    QTest::newRow("trailing dot and blank") << "Aurora. " << false;
    QTest::newRow("CON") << "CON" << false;
    QTest::newRow("nul in lower case") << "nul" << false;
    QTest::newRow("Aux mixed case") << "Aux" << false;
    QTest::newRow("PRN") << "PRN" << false;
    QTest::newRow("COM1") << "COM1" << false;
    QTest::newRow("lpt9") << "lpt9" << false;
    QTest::newRow("COM0") << "COM0" << false;
    // The two bytes are the UTF-8 form of the superscript digit, which Windows accepts as a device
    // number just like a plain 1.
    QTest::newRow("COM superscript one") << QString::fromUtf8("COM\xc2\xb9") << false;
    QTest::newRow("LPT superscript three") << QString::fromUtf8("LPT\xc2\xb3") << false;
    QTest::newRow("CONIN$") << "CONIN$" << false;
    QTest::newRow("conout$") << "conout$" << false;
    // What counts is the name before the first dot, with blanks at its end dropped: "con.txt" is
    // read as CON, and "NUL .1.0" in the next row as NUL.
    QTest::newRow("device with an extension") << "con.txt" << false;
    QTest::newRow("device with blanks before the extension") << "NUL .1.0" << false;
    // Characters no Windows folder name may hold.
    QTest::newRow("less than") << "a<b" << false;
    QTest::newRow("greater than") << "a>b" << false;
    QTest::newRow("double quote") << "a\"b" << false;
    QTest::newRow("bar") << "a|b" << false;
    QTest::newRow("question mark") << "a?b" << false;
    QTest::newRow("asterisk") << "a*" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("control character") << QString("a") + QChar(0x01) << false;
}

void ClientFoldersTest::usableFolderName()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(isUsableFolderName(name), usable);
}

void ClientFoldersTest::usableSelection_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("usable");
    QTest::newRow("all usable") << "Alpha"
                                << "Official"
                                << "1.0" << true;
    // One unusable name spoils the whole selection, and an empty name is unusable; a record that
    // was never filled in is therefore refused.
    QTest::newRow("empty record") << ""
                                  << ""
                                  << "" << false;
    QTest::newRow("server climbs out") << ".."
                                       << "Official"
                                       << "1.0" << false;
    QTest::newRow("client is a path") << "Alpha"
                                      << "x/y"
                                      << "1.0" << false;
    QTest::newRow("version is a drive") << "Alpha"
                                        << "Official"
                                        << "D:" << false;
    QTest::newRow("no version") << "Alpha"
                                << "Official"
                                << "" << false;
}

void ClientFoldersTest::usableSelection()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(QString, version);
    QFETCH(bool, usable);
    // ClientInfo takes version, address, client, server, the reverse of the table's columns. They
    // are all strings, so a swapped pair would still compile.
    QCOMPARE(isUsableSelection(ClientInfo(version, "http://127.0.0.1:9/c.zip", client, server)),
             usable);
}

void ClientFoldersTest::bestInstalledVersion_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("best");
    QTest::newRow("1.10.0 beats 1.2.3") << QStringList{".", "..", "1.10.0", "1.2.3"} << "1.10.0";
    QTest::newRow("only a word") << QStringList{".", "..", "latest"} << "";
    // The choice is made from names alone: "2.0.txt" scores 200000000 because its third part
    // counts as 0, and nothing asks whether it is a folder.
    QTest::newRow("a file takes part") << QStringList{".", "..", "2.0.txt"} << "2.0.txt";
    // Both names score 102000000. A later name must score higher to take over, so the order of the
    // listing decides a tie.
    QTest::newRow("equal scores: first listed wins")
        << QStringList{".", "..", "1.2", "1.2.0"} << "1.2";
    QTest::newRow("equal scores, other order") << QStringList{"1.2.0", "1.2"} << "1.2.0";
    QTest::newRow("1.100 ties with 2.0 and is listed first")
        << QStringList{"1.100", "2.0"} << "1.100";
    QTest::newRow("22.0 ranks above 21.x") << QStringList{"21.99", "22.0"} << "22.0";
    // A name has to score above 0 to count as installed; "-3.0" gives -300000000, and "latest"
    // above gives 0.
    QTest::newRow("negative never counts") << QStringList{"-3.0"} << "";
    QTest::newRow("empty listing") << QStringList{} << "";
    // Windows lists names with a leading dot; the launcher's own never count.
    QTest::newRow("an install set aside is not installed")
        << QStringList{".aside-00ff00ff00ff00ff-1.5.3", "1.0"} << "1.0";
    QTest::newRow("the download folder is no version") << QStringList{".downloads"} << "";
    QTest::newRow("the record of installed files is no version")
        << QStringList{".installed-files.json", "1.0"} << "1.0";
}

void ClientFoldersTest::bestInstalledVersion()
{
    QFETCH(QStringList, listing);
    QFETCH(QString, best);
    QCOMPARE(::bestInstalledVersion(listing), best);
}

void ClientFoldersTest::versionsToRemove_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("removed");
    // In the order listFolder() gives, with "(old)" ahead of "."; the removed names are expected
    // in that same order. This local hides the function tree() here.
    const QStringList tree{"(old)", ".", "..", "1.0", "2.0", "notes.txt"};
    // Everything but the kept name is listed, whatever its score, so "(old)" and "notes.txt" are
    // in the result. The "." and ".." entries must not be, since removing them would reach the
    // client folder itself and its parent.
    QTest::newRow("update to 2.0") << tree << "2.0" << QStringList{"(old)", "1.0", "notes.txt"};
    // The name to keep decides, not the highest score: the newer 2.0 goes when the catalogue
    // offers 1.0.
    QTest::newRow("catalogue back to 1.0")
        << tree << "1.0" << QStringList{"(old)", "2.0", "notes.txt"};
    // One folder on Windows: removing it would remove the install just made.
    QTest::newRow("a name differing only in case is the kept folder")
        << QStringList{".", "..", "1.0", "V2"} << "v2" << QStringList{"1.0"};
    // These names hold downloads, installs in progress, folders set aside and the record of
    // installed files, so an update must not sweep them away with the old versions.
    QTest::newRow("the launcher's own entries stay") << QStringList{".downloads",
                                                                    ".staging-1a2b",
                                                                    ".aside-00ff00ff00ff00ff-1.0",
                                                                    ".removing-00ff00ff00ff00ff",
                                                                    ".installed-files.json",
                                                                    "1.0",
                                                                    "2.0"}
                                                     << "2.0" << QStringList{"1.0"};
}

void ClientFoldersTest::versionsToRemove()
{
    QFETCH(QStringList, listing);
    QFETCH(QString, keep);
    QFETCH(QStringList, removed);
    QCOMPARE(::versionsToRemove(listing, keep), removed);
}

void ClientFoldersTest::listingFollowsQDirDefaults()
{
    // Relative paths resolve inside this temporary folder while it lives, so it comes before
    // anything that touches the disk.
    TestWorkDir dir;
    populate("P", {"b/", "A/", "c.txt", ".9.0/", ".hidden", "(old)/"});
    // Hidden entries are left out, "." and ".." are in, and the order ignores
    // case, which puts "(old)" before ".".
    QCOMPARE(listFolder("P"), (QStringList{"(old)", ".", "..", "A", "b", "c.txt"}));
    QCOMPARE(listFolder("missing"), QStringList());
    // QDir takes an empty path for the current folder, so an empty name needs its own answer or
    // the launcher's folder would be listed.
    QCOMPARE(listFolder(""), QStringList());
}

void ClientFoldersTest::installedVersionOnDisk_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("installed");
    QTest::newRow("1.2.3 and 1.10.0") << QStringList{"1.2.3/", "1.10.0/"} << "1.10.0";
    QTest::newRow("only latest") << QStringList{"latest/"} << "";
    QTest::newRow("files without a number") << QStringList{"readme.txt", "setup.log"} << "";
    QTest::newRow("2.0.txt file") << QStringList{"2.0.txt"} << "2.0.txt";
    // Created in the opposite order, so that the winner of the tie follows from the sorted listing
    // and not from the order of creation.
    QTest::newRow("1.2 listed before 1.2.0") << QStringList{"1.2.0/", "1.2/"} << "1.2";
    QTest::newRow("1.100 as high as 2.0") << QStringList{"2.0/", "1.100/"} << "1.100";
    QTest::newRow("22.0 above 21.47") << QStringList{"21.47/", "22.0/"} << "22.0";
    QTest::newRow("hidden folder left out") << QStringList{".9.0/", "1.0/"} << "1.0";
    QTest::newRow("empty folder still counts") << QStringList{"3.0"} << "3.0";
    QTest::newRow("nothing") << QStringList{} << "";
}

void ClientFoldersTest::installedVersionOnDisk()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, installed);
    TestWorkDir dir;
    populate("Alpha/Official", entries);
    testform w;
    // Version 9.9 is in no row, so a result taken from the selected record instead of the disk
    // would fail.
    w.selectedClientInfo = ClientInfo("9.9", "http://127.0.0.1:9/c.zip", "Official", "Alpha");
    QCOMPARE(w.getInstalledVersion(), installed);
}

void ClientFoldersTest::pathsAndFolderCreation()
{
    TestWorkDir dir;
    testform w;
    w.selectedClientInfo = ClientInfo("2.1.4", "http://127.0.0.1:9/c.zip", "Official", "Alpha");
    QCOMPARE(w.getClientDir("1.0"), QStringLiteral("Alpha/Official/1.0"));
    // An empty argument stands for the version of the selected record.
    QCOMPARE(w.getClientDir(""), QStringLiteral("Alpha/Official/2.1.4"));
    QCOMPARE(w.getClientDir(""), w.getClientDir(w.selectedClientInfo.version));
    // The server and client folders appear on demand; the version folder is
    // the unpacker's to make.
    QCOMPARE(tree(dir.path()), (QStringList{"Alpha", "Alpha/Official"}));
    QCOMPARE(w.getParentDir(), QStringLiteral("Alpha/Official"));
    QCOMPARE(w.getInstalledVersion(), QString());
    // Asking for the parent folder and the installed version adds nothing on disk, and an empty
    // client folder gives an empty version.
    QCOMPARE(tree(dir.path()), (QStringList{"Alpha", "Alpha/Official"}));
}

void ClientFoldersTest::deleteOlderVersions_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("left");
    // "notes.txt" is left although versionsToRemove() names it: only folders are deleted from the
    // disk.
    QTest::newRow("update to 2.0") << QStringList{"(old)/", "1.0/", "2.0/", "notes.txt"} << "2.0"
                                   << QStringList{"2.0", "2.0/content", "notes.txt"};
    QTest::newRow("catalogue back to 1.0") << QStringList{"1.0/", "2.0/", "notes.txt"} << "1.0"
                                           << QStringList{"1.0", "1.0/content", "notes.txt"};
    // The old version goes even when the version to keep is not there, which leaves the client
    // with no install at all.
    QTest::newRow("catalogue version not installed")
        << QStringList{"1.0/", "notes.txt"} << "3.0" << QStringList{"notes.txt"};
    // On Windows the archive of "v2" unpacks into the folder V2.
    QTest::newRow("the install under another case stays")
        << QStringList{"1.0/", "V2/"} << "v2" << QStringList{"V2", "V2/content"};
}

void ClientFoldersTest::deleteOlderVersions()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, version);
    QFETCH(QStringList, left);
    TestWorkDir dir;
    populate("Alpha/Official", entries);
    // A neighbouring client and the working folder itself hold a "1.0" too, so a deletion with the
    // wrong base path would be noticed.
    populate("Alpha/Beta", {"1.0/"});
    populate(".", {"1.0/", "keep.txt"});
    testform w;
    w.selectedClientInfo = ClientInfo(version, "http://127.0.0.1:9/c.zip", "Official", "Alpha");
    w.deleteOlderVersions();
    // Its files go in the background.
    QTRY_COMPARE(tree(dir.filePath("Alpha/Official")), left);
    // Nothing outside the client's own folder is touched.
    QCOMPARE(tree(dir.filePath("Alpha/Beta")), (QStringList{"1.0", "1.0/content"}));
    QVERIFY(QFileInfo::exists(dir.filePath("1.0/content")));
    QVERIFY(QFileInfo::exists(dir.filePath("keep.txt")));
}

void ClientFoldersTest::deleteOlderVersionsLeavesLinkedFoldersAlone()
{
    QTemporaryDir outside;
    populate(outside.path(), {"precious/"});
    TestWorkDir dir;
    populate("Alpha/Official", {"1.0/"});
    // The link's name reads as an older version, so it is a candidate for removal; following it
    // would delete the player's files in the other folder.
    QVERIFY(QFile::link(outside.path(), dir.filePath("Alpha/Official/0.5")));
    testform w;
    w.selectedClientInfo = ClientInfo("1.0", "http://127.0.0.1:9/c.zip", "Official", "Alpha");
    w.deleteOlderVersions();
    // The folder outside is expected to stay as it is, so a comparison made before the background
    // work ended would pass without proving anything.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(tree(outside.path()), (QStringList{"precious", "precious/content"}));
}

void ClientFoldersTest::deleteOlderVersionsOffTheGuiThread()
{
    TestWorkDir dir;
    populate("Alpha/Official", {"1.0/", "2.0/"});
    testform w;
    w.selectedClientInfo = ClientInfo("2.0", "http://127.0.0.1:9/c.zip", "Official", "Alpha");
    // Every thread of the pool held: whatever the removal does on it waits.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The jobs below hold references to both semaphores, which must therefore outlive them.
    QSemaphore release;
    QSemaphore holding;
    const int threads = pool->maxThreadCount();
    // One job for each thread: with a limit of 4, four jobs block and any later work stays queued.
    for (int i = 0; i < threads; ++i)
        QtConcurrent::run([&] {
            holding.release();
            release.acquire();
        });
    // Returns only once every job has begun; until then a thread could still be free to take the
    // removal.
    holding.acquire(threads);

    // If this call waited for its own work in the pool, it would hang here, since the threads are
    // freed only further down.
    w.deleteOlderVersions();
    // Returned with the old version no longer counted, and its files all there.
    QCOMPARE(listFolder("Alpha/Official"), (QStringList{".", "..", "2.0"}));
    const QStringList aside =
        QDir("Alpha/Official").entryList({".removing-*"}, QDir::Hidden | QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QFileInfo::exists("Alpha/Official/" + aside.first() + "/content"));

    release.release(threads);
    // tree() shows hidden entries as well, so this also waits for the renamed folder to disappear.
    QTRY_COMPARE(tree(dir.filePath("Alpha/Official")), (QStringList{"2.0", "2.0/content"}));
}

void ClientFoldersTest::deleteInstallationFiles_data()
{
    QTest::addColumn<bool>("catalogue");
    QTest::addColumn<QStringList>("left");
    // None of these may go in either row: they resemble the archive's name or end in ".zip", but
    // no catalogue entry names them, and "folder.zip" is a folder.
    const QStringList players{"OTHER.ZIP", "client.zip.txt", "folder.zip", "folder.zip/content",
                              "holiday-photos.zip"};
    const QString downloads = "Alpha/Official/.downloads";
    QStringList withCatalogue = players;
    withCatalogue << "Alpha"
                  << "Alpha/Official" << downloads << downloads + "/client.zip.part"
                  << downloads + "/client.zip.part.json";
    // Sorted because the list is compared with tree(), which sorts its paths.
    withCatalogue.sort();
    QTest::newRow("catalogue: only what the launcher made and no longer needs")
        << true << withCatalogue;
    // Without a catalogue nothing tells which parts are still wanted.
    QStringList without = players;
    // The two archives in the launcher's own folder stay as well, since no catalogue entry names
    // them. In .downloads, "client.zip" and "stray.part" go in both rows: neither is a part with a
    // record beside it.
    without << "Alpha"
            << "Alpha/Official" << downloads << downloads + "/client.zip.part"
            << downloads + "/client.zip.part.json" << downloads + "/old.zip.part"
            << downloads + "/old.zip.part.json"
            << "client.zip"
            << "client.zip.0.zip";
    without.sort();
    QTest::newRow("empty catalogue: parts kept") << false << without;
}

void ClientFoldersTest::deleteInstallationFiles()
{
    QFETCH(bool, catalogue);
    QFETCH(QStringList, left);
    TestWorkDir dir;
    // An earlier launcher saved archives in its own folder, beside the player's files.
    populate(".", {"client.zip", "client.zip.0.zip", "holiday-photos.zip", "OTHER.ZIP",
                   "client.zip.txt", "folder.zip/"});
    const QString downloads = "Alpha/Official/.downloads/";
    // This creates the .downloads folder, so it has to come before the part records are written
    // into it.
    populate(downloads, {"client.zip.part", "old.zip.part", "client.zip", "stray.part"});
    PartRecord offered;
    // The same address as the catalogue entry below, which is what keeps this part; the address in
    // the other record is offered nowhere.
    offered.url = "http://127.0.0.1:9/c/client.zip";
    QVERIFY(offered.write(downloads + "client.zip.part.json"));
    PartRecord withdrawn;
    withdrawn.url = "http://127.0.0.1:9/c/old.zip";
    QVERIFY(withdrawn.write(downloads + "old.zip.part.json"));

    testform w;
    if (catalogue)
        w.clientInfos["Alpha"]["Official"] =
            ClientInfo("2.0", "http://127.0.0.1:9/c/client.zip", "Official", "Alpha");
    w.deleteInstallationFiles();
    // Compared without a retry: this deletion must be complete when the call returns.
    QCOMPARE(tree(dir.path()), left);
}

void ClientFoldersTest::unusableNamesTouchNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("version");
    // Seen from "work", this leads to ../sentinel/Official, a real folder with versions in it that
    // a careless deletion would find.
    QTest::newRow("server climbs to the sentinel") << "../sentinel"
                                                   << "Official"
                                                   << "2.0";
    QTest::newRow("server is .. and client the sentinel") << ".."
                                                          << "sentinel"
                                                          << "Official";
    QTest::newRow("client climbs") << "Alpha"
                                   << "../../sentinel"
                                   << "2.0";
    // Three steps up from Alpha/Official lead out of "work" to the sentinel, although server and
    // client are fine by themselves.
    QTest::newRow("version climbs") << "Alpha"
                                    << "Official"
                                    << "../../../sentinel";
    // Joined as they are, the empty names give "/", the root of the file system.
    QTest::newRow("empty record") << ""
                                  << ""
                                  << "";
    QTest::newRow("empty server") << ""
                                  << "Official"
                                  << "2.0";
    QTest::newRow("dot server") << "."
                                << "Official"
                                << "2.0";
    QTest::newRow("backslash") << "Alpha\\x"
                               << "Official"
                               << "2.0";
    QTest::newRow("colon") << "Alpha"
                           << "C:"
                           << "2.0";
    // With no version to keep, every installed one would count as old, so the 1.0 and "(old)"
    // folders in "work" must survive.
    QTest::newRow("no version") << "Alpha"
                                << "Official"
                                << "";
}

void ClientFoldersTest::unusableNamesTouchNothing()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(QString, version);
    QTemporaryDir beside;
    const QString sentinel = beside.filePath("sentinel");
    populate(sentinel, {"Official/", "1.0/", "(old)/", "keep.zip"});
    populate(sentinel + "/Official", {"1.0/", "(old)/"});
    const QStringList sentinelBefore = tree(sentinel);
    QDir(beside.path()).mkdir("work");
    QDir(beside.path()).mkpath("work/Alpha/Official/1.0");
    QDir(beside.path()).mkpath("work/Alpha/Official/(old)");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(beside.filePath("work")));
    const QStringList workBefore = tree(QDir::currentPath());
    {
        testform w;
        w.selectedClientInfo = ClientInfo(version, "http://127.0.0.1:9/c.zip", client, server);
        // The paths are still put together as plain text for unusable names; what must not happen
        // is that a folder is created.
        QCOMPARE(w.getParentDir(), server + "/" + client);
        QCOMPARE(w.getClientDir(), server + "/" + client + "/" + version);
        // In the first row the folder reached does hold a "1.0", so the empty answer comes from
        // refusing the name.
        QCOMPARE(w.getInstalledVersion(), QString());
        w.deleteOlderVersions();
        // No wait is needed: an accepted folder would already have been renamed when the call
        // returned.
        QCOMPARE(tree(QDir::currentPath()), workBefore);
    }
    // The testform is gone by now, and the current folder moves out of the temporary one before
    // that is deleted.
    QDir::setCurrent(previous);
    QCOMPARE(tree(sentinel), sentinelBefore);
    // Paths without a slash are the top level only: nothing new may have appeared next to the two
    // folders.
    QCOMPARE(tree(beside.path()).filter(QRegularExpression("^[^/]*$")),
             (QStringList{"sentinel", "work"}));
}

void ClientFoldersTest::unusualButUsableNames_data()
{
    QTest::addColumn<QString>("server");
    // Long, yet below the 255 characters that common file systems allow for one name.
    QTest::newRow("200 characters") << QString(200, QLatin1Char('s'));
    QTest::newRow("spaces and letters beyond ASCII") << QString::fromUtf8("Nördliche Wacht – Ærø");
}

void ClientFoldersTest::unusualButUsableNames()
{
    QFETCH(QString, server);
    TestWorkDir dir;
    testform w;
    w.selectedClientInfo = ClientInfo("2.0", "http://127.0.0.1:9/c.zip", "Official", server);
    QCOMPARE(w.getParentDir(), server + "/Official");
    // getParentDir() is asked again for the path, so the versions are created exactly where the
    // launcher will look for them.
    populate(w.getParentDir(), {"1.0/", "2.0/"});
    QCOMPARE(w.getInstalledVersion(), QStringLiteral("2.0"));
    w.deleteOlderVersions();
    QTRY_COMPARE(tree(dir.filePath(server)),
                 (QStringList{"Official", "Official/2.0", "Official/2.0/content"}));
}

// testform is a window, so the test needs a GUI application object.
QTEST_MAIN(ClientFoldersTest)
#include "tst_clientfolders.moc"
