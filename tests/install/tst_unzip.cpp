/*
 * Checks how the unzip command line is built, how it runs, and how ClientInstall installs an
 * archive. The tests make small archives in a TestWorkDir, then compare the result and what lies
 * on disk afterwards. Unzip::run leaves its folder behind after a failure, while ClientInstall has
 * to leave the tree as it was; most install tests compare the whole tree, which also shows up a
 * staging or set-aside folder left over.
 */
#include "archives.h"
#include "clientinstall.h"
#include "testworkdir.h"
#include "unzip.h"

#include <QtTest>

// Unpacking with the real unzip program, and installing an archive into its
// version folder without risk to what is installed.
class UnzipTest : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void run_data();
    void run();
    void missingProgram();
    void versionFolderPath_data();
    void versionFolderPath();
    void stagingNames_data();
    void stagingNames();
    void craftedArchives_data();
    void craftedArchives();
    void failureKeepsInstalledVersion();
    void replacesExistingVersion();
    void replacesLinkNotItsTarget();
};

void UnzipTest::arguments_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no password") << QString() << QStringList{"/w/c.zip", "-d", "/w/S/C/1.0"};
    QTest::newRow("password first")
        << "s3cret" << QStringList{"-P", "s3cret", "/w/c.zip", "-d", "/w/S/C/1.0"};
    // Only an empty password drops -P; a single blank is passed on untrimmed.
    QTest::newRow("a blank is a password")
        << " " << QStringList{"-P", " ", "/w/c.zip", "-d", "/w/S/C/1.0"};
}

void UnzipTest::arguments()
{
    QFETCH(QString, password);
    QFETCH(QStringList, expected);
    QCOMPARE(Unzip::arguments("/w/c.zip", "/w/S/C/1.0", password), expected);
}

void UnzipTest::run_data()
{
    QTest::addColumn<QString>("archivePassword"); // empty: no protection
    QTest::addColumn<QString>("givenPassword");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("plain") << QString() << QString() << false << true;
    QTest::newRow("protected, right password") << "s3cret"
                                               << "s3cret" << false << true;
    // The numbers in the row names are for the reader: run gives only true or false, so the exit
    // code is not compared.
    QTest::newRow("protected, wrong password (82)") << "s3cret"
                                                    << "wrong" << false << false;
    // Info-ZIP would ask for it on the terminal; it must give up instead.
    QTest::newRow("protected, no password (5)") << "s3cret" << QString() << false << false;
    QTest::newRow("damaged") << QString() << QString() << true << false;
}

void UnzipTest::run()
{
    QFETCH(QString, archivePassword);
    QFETCH(QString, givenPassword);
    QFETCH(bool, damaged);
    QFETCH(bool, succeeds);

    TestWorkDir dir;
    const QList<ArchiveEntry> files{fileEntry("game.exe", "MZ game"),
                                    fileEntry("data/level1.dat", QByteArray(20000, 'x'))};
    const QString archive = dir.filePath("client.zip");
    QVERIFY(archivePassword.isEmpty() ? makeZip(archive, files)
                                      : makeProtectedZip(archive, archivePassword, files));
    if (damaged) {
        // Keep the directory, spoil the data.
        QByteArray bytes = dir.read("client.zip");
        // Inverting the bits changes a byte for certain, which writing a fixed value would not:
        // 'M', 0x4d, becomes 0xb2.
        for (int i = 40; i < 400; ++i)
            bytes[i] = char(~bytes[i]);
        QVERIFY(dir.write("client.zip", bytes));
    }

    const QString folder = dir.filePath("out/1.0");
    QCOMPARE(Unzip::run(archive, folder, givenPassword), succeeds);
    // Holds after a failure as well: that the folder exists says nothing about success, so callers
    // must go by the result.
    QVERIFY(QFileInfo(folder).isDir());
    if (succeeds) {
        QCOMPARE(dir.read("out/1.0/game.exe"), QByteArray("MZ game"));
        QCOMPARE(dir.read("out/1.0/data/level1.dat").size(), 20000);
    }
}

void UnzipTest::missingProgram()
{
    TestWorkDir dir;
    QVERIFY(makeZip(dir.filePath("client.zip"), {fileEntry("game.exe", "MZ")}));
    qputenv("KESTRUNE_UNZIP", dir.filePath("no-such-unzip").toUtf8());
    const bool result = Unzip::run(dir.filePath("client.zip"), dir.filePath("out"));
    // Unset before the first check of the result, since a failed QVERIFY returns at once and later
    // tests in this process would inherit the missing program.
    qunsetenv("KESTRUNE_UNZIP");
    QVERIFY(!result);
    QVERIFY(!QFileInfo::exists(dir.filePath("out/game.exe")));
}

void UnzipTest::versionFolderPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("path");
    QTest::newRow("under the client folder") << "Aurora/Official"
                                             << "1.2.3"
                                             << "Aurora/Official/1.2.3";
    QTest::newRow("no client folder") << QString() << "1.2.3"
                                      << "1.2.3";
}

void UnzipTest::versionFolderPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, version);
    QFETCH(QString, path);
    QCOMPARE(ClientInstall::versionFolderPath(dir, version), path);
}

void UnzipTest::stagingNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("staging");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("staging") << ".staging-3k9x" << true << false;
    // Both kinds of set-aside name count as set aside, and neither as staging.
    QTest::newRow("set aside while its replacement moves in")
        << ".aside-00ff00ff00ff00ff-1.0" << false << true;
    QTest::newRow("set aside for removal") << ".removing-00ff00ff00ff00ff" << false << true;
    QTest::newRow("a version") << "1.2.3" << false << false;
    QTest::newRow("another hidden folder") << ".cache" << false << false;
}

void UnzipTest::stagingNames()
{
    QFETCH(QString, name);
    QFETCH(bool, staging);
    QFETCH(bool, setAside);
    QCOMPARE(ClientInstall::isStagingName(name), staging);
    QCOMPARE(ClientInstall::isSetAsideName(name), setAside);

    // What the launcher makes must be what it recognises, hidden and new.
    TestWorkDir dir;
    const QString made = ClientInstall::createStagingFolder(dir.path());
    QVERIFY(ClientInstall::isStagingName(QFileInfo(made).fileName()));
    QVERIFY(QDir(made).isEmpty());
    // The listing leaves out QDir::Hidden, so a folder whose name begins with a dot does not show
    // up in it; a visible one would fail here.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(made != ClientInstall::createStagingFolder(dir.path()));
}

void UnzipTest::craftedArchives_data()
{
    QTest::addColumn<QList<ArchiveEntry>>("entries");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<QStringList>("installed"); // the version folder's tree when it installs
    // Every refusal here is for the same reason: something would land outside.

    const ArchiveEntry game = fileEntry("game.exe", "MZ");
    // "@" stands for the test's working directory, an absolute path.
    QTest::newRow("parent folder entry")
        << QList<ArchiveEntry>{game, fileEntry("../evil.txt", "x")} << false << QStringList();
    // Seen from S/C/1.0, the first .. only cancels data and the other two climb to S, so the file
    // would land at S/evil.txt.
    QTest::newRow("parent folder inside a name")
        << QList<ArchiveEntry>{game, fileEntry("data/../../../evil.txt", "x")} << false
        << QStringList();
    QTest::newRow("absolute path")
        << QList<ArchiveEntry>{game, fileEntry("@/evil.txt", "x")} << false << QStringList();
    QTest::newRow("backslash parent folders")
        << QList<ArchiveEntry>{game, fileEntry("..\\..\\evil.txt", "x")} << false << QStringList();
    QTest::newRow("link to an absolute path outside")
        << QList<ArchiveEntry>{game, linkEntry("data", "@/outside")} << false << QStringList();
    // Three steps up from S/C/1.0 end in the working directory, where the folder outside exists,
    // so this link would not dangle.
    QTest::newRow("link up and out")
        << QList<ArchiveEntry>{game, linkEntry("data", "../../../outside")} << false
        << QStringList();
    // The order matters: once data is a link, data/evil.txt would be written into the folder
    // outside, although its own name has no .. in it.
    QTest::newRow("write through a link of the same archive")
        << QList<ArchiveEntry>{linkEntry("data", "@/outside"), fileEntry("data/evil.txt", "x")}
        << false << QStringList();
    // Read as text, here/.. cancels out to the version folder. Followed on disk, here leads to the
    // version folder itself and .. then to its parent, so comparing the text of the targets is not
    // enough.
    QTest::newRow("chain that looks inside")
        << QList<ArchiveEntry>{game, linkEntry("here", "."), linkEntry("up", "here/..")} << false
        << QStringList();
    // The target would lie inside the folder, but the archive does not hold it; that is refused
    // with the same reason.
    QTest::newRow("dangling link")
        << QList<ArchiveEntry>{game, linkEntry("cfg", "missing.ini")} << false << QStringList();
    QTest::newRow("link inside is fine")
        << QList<ArchiveEntry>{game, fileEntry("lib/real.dll", "x"),
                               linkEntry("lib/alias.dll", "real.dll")}
        << true << QStringList{"game.exe", "lib", "lib/alias.dll", "lib/real.dll"};
    QTest::newRow("inner folders kept")
        << QList<ArchiveEntry>{game, fileEntry("data/maps/one.map", "m")} << true
        << QStringList{"data", "data/maps", "data/maps/one.map", "game.exe"};
}

void UnzipTest::craftedArchives()
{
    QFETCH(QList<ArchiveEntry>, entries);
    QFETCH(bool, installs);
    QFETCH(QStringList, installed);

    TestWorkDir dir;
    // The relative path counts on the current directory being dir's own, where the tree comparison
    // below expects to find outside.
    QVERIFY(QDir().mkpath("outside"));
    QVERIFY(QDir().mkpath("S/C/0.9"));
    QVERIFY(dir.write("S/C/0.9/old.exe", "old"));
    // A ZIP archive keeps a link's target as the entry's content, so both fields need the path. An
    // @ meant literally cannot be used in a row.
    for (ArchiveEntry& entry : entries) {
        entry.name.replace('@', dir.path());
        entry.content.replace('@', dir.path().toUtf8());
    }
    QVERIFY(makeZip(dir.filePath("client.zip"), entries));

    const QString target = dir.filePath("S/C/1.0");
    const TransferResult result = ClientInstall(dir.filePath("client.zip"), target).run();
    QCOMPARE(result.isOk(), installs);
    if (!installs) {
        QCOMPARE(result.kind, TransferResult::Kind::UnsafeArchive);
        QCOMPARE(result.reason, QString("the archive holds a path outside its folder"));
    }

    // Nothing of the archive lies anywhere but in its version folder.
    QStringList expected{"S", "S/C", "S/C/0.9", "S/C/0.9/old.exe", "client.zip", "outside"};
    // The JSON file lies beside the version folders, not inside one, and a refused archive must
    // not leave it.
    if (installs) {
        expected << "S/C/1.0"
                 << "S/C/.installed-files.json";
        for (const QString& name : installed)
            expected << "S/C/1.0/" + name;
    }
    // QCOMPARE of two lists goes by order and treeOf gives a sorted one, so a row may name its
    // files in any order.
    expected.sort();
    QCOMPARE(treeOf(dir.path()), expected);
}

void UnzipTest::failureKeepsInstalledVersion()
{
    TestWorkDir dir;
    QVERIFY(dir.write("S/C/1.0/game.exe", "working"));
    QVERIFY(makeProtectedZip(dir.filePath("client.zip"), "right", {fileEntry("game.exe", "new")}));
    const TransferResult result =
        ClientInstall(dir.filePath("client.zip"), dir.filePath("S/C/1.0"), "wrong").run();
    QCOMPARE(result.kind, TransferResult::Kind::WrongPassword);
    QCOMPARE(result.reason, QString("the access code does not open this archive"));
    // A wrong password leaves neither the JSON file nor a staging folder, and the old game.exe
    // keeps its place.
    QCOMPARE(treeOf(dir.path()),
             (QStringList{"S", "S/C", "S/C/1.0", "S/C/1.0/game.exe", "client.zip"}));
    QCOMPARE(dir.read("S/C/1.0/game.exe"), QByteArray("working"));
}

void UnzipTest::replacesExistingVersion()
{
    TestWorkDir dir;
    // A file that the new archive does not hold. It must be gone afterwards: the install replaces
    // the folder and does not unpack over it.
    QVERIFY(dir.write("S/C/1.0/stale.dll", "from an earlier unpacking"));
    QVERIFY(makeProtectedZip(dir.filePath("client.zip"), "right", {fileEntry("game.exe", "new")}));
    QVERIFY(
        ClientInstall(dir.filePath("client.zip"), dir.filePath("S/C/1.0"), "right").run().isOk());
    QCOMPARE(treeOf(dir.path()), (QStringList{"S", "S/C", "S/C/.installed-files.json", "S/C/1.0",
                                              "S/C/1.0/game.exe", "client.zip"}));
}

void UnzipTest::replacesLinkNotItsTarget()
{
    TestWorkDir dir;
    QVERIFY(dir.write("elsewhere/keep.txt", "not the launcher's"));
    QVERIFY(QDir().mkpath("S/C"));
    // QFile::link takes the target first and the link's own path second; it makes no parent
    // folders, hence the mkpath.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("S/C/1.0")));
    QVERIFY(makeZip(dir.filePath("client.zip"), {fileEntry("game.exe", "new")}));
    QVERIFY(ClientInstall(dir.filePath("client.zip"), dir.filePath("S/C/1.0")).run().isOk());
    // A real folder must stand where the link was. Unpacking through the link would put game.exe
    // into elsewhere.
    QVERIFY(!QFileInfo(dir.filePath("S/C/1.0")).isSymLink());
    QCOMPARE(dir.read("S/C/1.0/game.exe"), QByteArray("new"));
    QCOMPARE(dir.read("elsewhere/keep.txt"), QByteArray("not the launcher's"));
}

QTEST_GUILESS_MAIN(UnzipTest)
#include "tst_unzip.moc"
