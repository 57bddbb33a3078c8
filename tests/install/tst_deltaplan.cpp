/*
 * Checks the decisions behind a partial archive update with small hand-built inputs, so that a
 * wrong decision shows up without a real download. Most tests come in pairs: a data function lists
 * rows of input and expected answer, and the function of the same name fetches one row, calls the
 * code under test and compares. Small builders make archive entries, recorded files and on-disk
 * states that agree with one another by default, so a row has to alter just the field it is about.
 * Tests that need files work in a TestWorkDir of their own, and two of them build archives with
 * zipTree; the rest run on values in memory. No test depends on the result of another.
 */
#include "clientfolders.h"
#include "clientinstall.h"
#include "deltaarchive.h"
#include "deltaplan.h"
#include "deltarules.h"
#include "installrecord.h"
#include "rangeplan.h"
#include "testworkdir.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QtTest>

// Qt Test carries column values through QVariant, so a type used in addColumn and QFETCH has to be
// known to the meta-type system. The declarations stand at global scope, ahead of their first use
// in a data function.
Q_DECLARE_METATYPE(DeltaComparison::Action)
Q_DECLARE_METATYPE(DeltaComparison::Reason)
Q_DECLARE_METATYPE(InstallRecord::Status)
Q_DECLARE_METATYPE(ZipProblem::Kind)
Q_DECLARE_METATYPE(ZipEntry)
Q_DECLARE_METATYPE(FileState)
Q_DECLARE_METATYPE(DeltaRules::Whole)

// The decisions of an update that fetches only what changed, each on its
// own: the install record, the comparison with what is installed, the byte
// ranges to ask for, the check of a fetched local header, the end records.
class DeltaPlanTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds its tests among the private slots. A slot ending in _data is run before the
    // slot it is named after, which then runs once for each row, so the two names must stay in
    // step.
    void recordRoundTrip();
    void recordIsNeverAVersion();
    void recordLoad_data();
    void recordLoad();
    void recordOfInstall();
    void fullInstallRecords_data();
    void fullInstallRecords();
    void compare_data();
    void compare();
    void removedFiles();
    void ranges_data();
    void ranges();
    void localHeader_data();
    void localHeader();
    void endRecords_data();
    void endRecords();
    void whetherToTry_data();
    void whetherToTry();
    void entryListUrl_data();
    void entryListUrl();
    void spans_data();
    void spans();
    void worthFetching_data();
    void worthFetching();
};

namespace {

// Builds an entry as a Unix zip would list it: the file mode sits in the upper 16 bits of the
// attributes, here a regular file with mode 0644. Both sizes are equal, as for stored data. A path
// ending in a slash turns the entry into a folder, but its attributes stay those of a file unless
// the caller passes others.
ZipEntry fileEntry(const QString& path, qint64 size, quint32 crc,
                   quint32 attributes = 0100644u << 16)
{
    ZipEntry entry;
    entry.path = path;
    entry.rawName = path.toUtf8();
    entry.uncompressedSize = size;
    entry.compressedSize = size;
    entry.crc32 = crc;
    entry.versionMadeBy = 0x031E;
    entry.externalAttributes = attributes;
    if (path.endsWith('/'))
        entry.type = ZipEntry::Type::Directory;
    return entry;
}

// The counterpart of fileEntry. The last two fields repeat that function's defaults, so an entry
// and a record made with the same path, size and CRC-32 describe the same file. Changing a default
// in one place and not the other would make the "unchanged" case of compare fail.
InstalledFile installedFile(const QString& path, qint64 size, quint32 crc)
{
    InstalledFile file;
    file.path = path;
    file.size = size;
    file.crc32 = crc;
    file.modifiedMs = 1577934246000;
    // Qt permission bits in hexadecimal, not an octal mode: read and write for the owner, read for
    // the group and for others.
    file.permissions = 0x6044;
    file.versionMadeBy = 0x031E;
    file.externalAttributes = 0100644u << 16;
    return file;
}

// Gives the state that a recorded file has on disk when nobody has touched it. The comparison rows
// start from this and alter one field at a time.
FileState stateOf(const InstalledFile& file)
{
    FileState state;
    state.regular = true;
    state.size = file.size;
    state.modifiedMs = file.modifiedMs;
    state.permissions = file.permissions;
    return state;
}

// Entries at the given offsets, each reaching to the next one (the last to
// `directoryAt`).
QVector<ZipEntry> laidOut(const QVector<qint64>& offsets, qint64 directoryAt)
{
    QVector<ZipEntry> entries;
    for (int i = 0; i < offsets.size(); ++i) {
        ZipEntry entry = fileEntry(QStringLiteral("f%1").arg(i), 1, 0);
        entry.localHeaderOffset = offsets[i];
        // With offsets 0, 100 and 1000, the first entry ends at 100 and the second at 1000. This
        // holds just for ascending offsets; for 5000 followed by 0 the first entry would end at 0,
        // before its own start, which is why ranges() computes the ends again.
        entry.extentEnd = i + 1 < offsets.size() ? offsets[i + 1] : directoryAt;
        entries << entry;
    }
    return entries;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that has
// to tell them apart must check by other means.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void DeltaPlanTest::recordRoundTrip()
{
    InstallRecord record;
    record.status = InstallRecord::Status::Ok;
    record.version = "2.1.0";
    // Values that a careless text format would spoil: a size beyond 32 bits, a CRC-32 with its top
    // bit set, a path with an accented letter and quotes, and a second file whose size and CRC-32
    // are both zero.
    record.files << installedFile("game.exe", 123456789012, 0xDEADBEEF)
                 << installedFile("data/caf\u00e9 \"q\".txt", 0, 0);
    // A time before the epoch is negative and must come back as such, unlike a negative size,
    // which recordLoad expects to be refused.
    record.files[1].modifiedMs = -5;
    TestWorkDir dir;
    QVERIFY(record.save(dir.path()));
    const InstallRecord back = InstallRecord::load(dir.path(), "2.1.0");
    QCOMPARE(back.status, InstallRecord::Status::Ok);
    QCOMPARE(back.version, record.version);
    QCOMPARE(back.files.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back.files[i].path, record.files[i].path);
        QCOMPARE(back.files[i].size, record.files[i].size);
        QCOMPARE(back.files[i].crc32, record.files[i].crc32);
        QCOMPARE(back.files[i].modifiedMs, record.files[i].modifiedMs);
        QCOMPARE(back.files[i].permissions, record.files[i].permissions);
        QCOMPARE(back.files[i].versionMadeBy, record.files[i].versionMadeBy);
        QCOMPARE(back.files[i].externalAttributes, record.files[i].externalAttributes);
    }
    // After removal the same load has to report Missing, which also shows that the earlier result
    // came from the file on disk.
    InstallRecord::remove(dir.path());
    QCOMPARE(InstallRecord::load(dir.path(), "2.1.0").status, InstallRecord::Status::Missing);
}

void DeltaPlanTest::recordIsNeverAVersion()
{
    // Beside the version folders, and never ranked or removed as one of them.
    TestWorkDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("S/C/1.2")));
    InstallRecord record;
    // Higher than the one version folder present, so the record would win the ranking if its
    // content were ever taken for an installed version.
    record.version = "99.0";
    QVERIFY(record.save(dir.filePath("S/C")));
    QVERIFY(QFileInfo::exists(dir.filePath("S/C/") + InstallRecord::FileName));
    QCOMPARE(versionScore(InstallRecord::FileName), qint64(0));
    // The listing asks for hidden entries too, so that the record's name is among the candidates
    // even where the platform treats it as hidden. The next check repeats the question with
    // listFolder, the launcher's own way of listing.
    QCOMPARE(
        bestInstalledVersion(QDir(dir.filePath("S/C")).entryList(QDir::AllEntries | QDir::Hidden)),
        QString("1.2"));
    QCOMPARE(bestInstalledVersion(listFolder(dir.filePath("S/C"))), QString("1.2"));
    QVERIFY(!versionsToRemove(listFolder(dir.filePath("S/C")), "1.2")
                 .contains(InstallRecord::FileName));
}

void DeltaPlanTest::recordLoad_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<InstallRecord::Status>("status");
    // One valid file in the stored form. The CRC-32 is a string of eight hexadecimal digits, while
    // the other numbers are plain decimals: madeBy 798 is 0x031E, and attributes 2175008768 is
    // 0100644 shifted left by 16, which needs an unsigned 32-bit value.
    const QByteArray line =
        R"({"path":"a.txt","size":3,"crc32":"0000abcd","modified":5,"permissions":1604,"madeBy":798,"attributes":2175008768})";
    // Wraps file objects into a whole document. The version is passed with its JSON quotes because
    // it is inserted as it stands. The bad rows below are made by one replacement in this good
    // text, so each fails for a single reason.
    auto doc = [](const QByteArray& files, const QByteArray& version = "\"1.0\"") {
        return QByteArray(R"({"format":1,"version":)") + version + R"(,"files":[)" + files + "]}";
    };
    QTest::newRow("good") << doc(line) << InstallRecord::Status::Ok;
    // An empty list is a valid record, distinct from a missing or malformed one.
    QTest::newRow("no files") << doc("") << InstallRecord::Status::Ok;
    QTest::newRow("another version") << doc(line, "\"0.9\"") << InstallRecord::Status::OtherVersion;
    QTest::newRow("not JSON") << QByteArray("{\"format\":1,") << InstallRecord::Status::Malformed;
    QTest::newRow("another format") << QByteArray(doc(line)).replace("\"format\":1", "\"format\":2")
                                    << InstallRecord::Status::Malformed;
    // Recorded paths are relative to the version folder. One that climbs out of it spoils the
    // whole record, not just its own line.
    QTest::newRow("a path out of the folder")
        << doc(QByteArray(line).replace("a.txt", "../a.txt")) << InstallRecord::Status::Malformed;
    QTest::newRow("a folder") << doc(QByteArray(line).replace("a.txt", "a/"))
                              << InstallRecord::Status::Malformed;
    // The same path listed twice leaves it open which line describes the file, even when both
    // lines are equal as here.
    QTest::newRow("twice") << doc(line + "," + line) << InstallRecord::Status::Malformed;
    QTest::newRow("a broken CRC-32")
        << doc(QByteArray(line).replace("0000abcd", "xyz")) << InstallRecord::Status::Malformed;
    QTest::newRow("a negative size") << doc(QByteArray(line).replace("\"size\":3", "\"size\":-3"))
                                     << InstallRecord::Status::Malformed;
    // The digits are right but the JSON type is a string, and no conversion is made.
    QTest::newRow("a size in words")
        << doc(QByteArray(line).replace("\"size\":3", "\"size\":\"3\""))
        << InstallRecord::Status::Malformed;
}

void DeltaPlanTest::recordLoad()
{
    QFETCH(QByteArray, json);
    QFETCH(InstallRecord::Status, status);
    TestWorkDir dir;
    QVERIFY(dir.write(InstallRecord::FileName, json));
    // The version asked for is fixed at 1.0, so the row holding 0.9 is well formed and still comes
    // back as OtherVersion.
    const InstallRecord record = InstallRecord::load(dir.path(), "1.0");
    QCOMPARE(record.status, status);
    // A reason is given exactly when the load did not succeed. The file list must then be empty as
    // well, so that a caller who overlooks the status finds nothing to reuse.
    QCOMPARE(record.reason.isEmpty(), status == InstallRecord::Status::Ok);
    if (status != InstallRecord::Status::Ok)
        QVERIFY(record.files.isEmpty());
}

void DeltaPlanTest::recordOfInstall()
{
    // A version folder as unzip left it: files of their entry's size are
    // recorded with the entry's CRC-32; folders, links and files that did not
    // come out whole are not.
    TestWorkDir dir;
    const QString folder = dir.filePath("S/C/1.0");
    QVERIFY(writeTree(folder, {treeFile("a.txt", "abc", 0600), treeFile("short.dat", "12"),
                               treeFolder("d"), treeLink("l", "a.txt")}));
    // One entry for each outcome: a.txt matches its 3 bytes, short.dat promises 5 bytes where the
    // disk has 2, d/ is a folder, l is a link, and gone is not on disk at all. Only the first may
    // be recorded.
    QVector<ZipEntry> entries{fileEntry("a.txt", 3, 0x352441c2), fileEntry("short.dat", 5, 1),
                              fileEntry("d/", 0, 0), fileEntry("l", 5, 2), fileEntry("gone", 1, 3)};
    // The link's size of 5 is the length of its target, "a.txt". The type is set by hand because
    // fileEntry makes only files and folders.
    entries[3].type = ZipEntry::Type::Symlink;
    const InstallRecord record = InstallRecord::fromInstall("1.0", folder, entries);
    QCOMPARE(record.version, QString("1.0"));
    QCOMPARE(record.files.size(), 1);
    const InstalledFile& file = record.files[0];
    QCOMPARE(file.path, QString("a.txt"));
    QCOMPARE(file.crc32, quint32(0x352441c2));
    QCOMPARE(file.size, qint64(3));
    QCOMPARE(file.modifiedMs, QFileInfo(folder + "/a.txt").lastModified().toMSecsSinceEpoch());
    // Mode 0600 is expected as the owner bits alone. Qt also has user bits, which speak of whoever
    // runs the process; with them in the record this comparison would fail.
    QCOMPARE(file.permissions, int(QFile::ReadOwner | QFile::WriteOwner));
    // What the comparison then sees of an untouched install: nothing to fetch.
    const QHash<QString, FileState> states = statInstalledFiles(folder, record);
    // Limited to the first entry, since the others were not recorded and could not be reused.
    // Times and permissions read back from disk must equal the recorded ones, or an untouched
    // install would be fetched again.
    const DeltaComparison comparison = compareWithInstalled(entries.mid(0, 1), record, states);
    QCOMPARE(comparison.decisions[0].action, DeltaComparison::Action::Reuse);
}

void DeltaPlanTest::fullInstallRecords_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("deflated") << QStringList() << true;
    QTest::newRow("password") << QStringList{"-P", "pw"} << true;
    // unzip unpacks it, but a later update could not carry its entries.
    QTest::newRow("bzip2") << QStringList{"-Z", "bzip2"} << false;
}

void DeltaPlanTest::fullInstallRecords()
{
    QFETCH(QStringList, options);
    QFETCH(bool, recorded);
    TestWorkDir dir;
    const QString parent = dir.filePath("S/C");
    // Both versions carry a game.exe of the same length and mode but with different noise. The
    // folder entry "data" is there to show that folders do not end up among the recorded paths.
    QVERIFY(writeTree(dir.filePath("v1"), {treeFile("game.exe", noise(3000, 1), 0755),
                                           treeFile("data/a.txt", "abc"), treeFolder("data")}));
    // The text compresses, so zip does not fall back to storing it.
    QVERIFY(writeTree(dir.filePath("v2"), {treeFile("game.exe", noise(3000, 2), 0755),
                                           treeFile("readme.txt", QByteArray(5000, 'r'))}));
    QCOMPARE(zipTree(dir.filePath("v1"), dir.filePath("1.0.zip")), QString());
    QCOMPARE(zipTree(dir.filePath("v2"), dir.filePath("2.0.zip"), options), QString());
    // The password is the argument that follows -P in the zip options. Rows without it install
    // with an empty password.
    const int p = int(options.indexOf("-P"));
    const QString password = p >= 0 ? options[p + 1] : QString();

    // The files go into the version folder, while the record is looked up in its parent, which
    // holds one record for whatever version was installed last.
    QVERIFY(ClientInstall(dir.filePath("1.0.zip"), parent + "/1.0").run().isOk());
    const InstallRecord first = InstallRecord::load(parent, "1.0");
    QCOMPARE(first.status, InstallRecord::Status::Ok);
    QStringList paths;
    for (const InstalledFile& file : first.files)
        paths << file.path;
    paths.sort();
    QCOMPARE(paths, (QStringList{"data/a.txt", "game.exe"}));
    // The order of files in the record is not part of the promise, so the entry is picked by path.
    // The check just above has made sure that there are exactly these two.
    const InstalledFile& a = first.files[first.files[0].path == "data/a.txt" ? 0 : 1];
    QCOMPARE(a.crc32, quint32(0x352441c2));
    QCOMPARE(a.modifiedMs,
             QFileInfo(parent + "/1.0/data/a.txt").lastModified().toMSecsSinceEpoch());
    // A record is one of the launcher's own names, never a version.
    QVERIFY(isLauncherOwnName(InstallRecord::FileName));

    // The next install's record takes its place, or none stays.
    QVERIFY(ClientInstall(dir.filePath("2.0.zip"), parent + "/2.0", password).run().isOk());
    // Asking for 1.0 again tells the two outcomes apart. A recorded 2.0 answers OtherVersion,
    // while the bzip2 archive installs without a record and must also take the old one away,
    // giving Missing. A leftover record of 1.0 would still answer Ok here.
    QCOMPARE(InstallRecord::load(parent, "1.0").status,
             recorded ? InstallRecord::Status::OtherVersion : InstallRecord::Status::Missing);
    const InstallRecord second = InstallRecord::load(parent, "2.0");
    QCOMPARE(second.status, recorded ? InstallRecord::Status::Ok : InstallRecord::Status::Missing);
    if (recorded) {
        QStringList secondPaths;
        for (const InstalledFile& file : second.files)
            secondPaths << file.path;
        secondPaths.sort();
        QCOMPARE(secondPaths, (QStringList{"game.exe", "readme.txt"}));
    }
}

void DeltaPlanTest::compare_data()
{
    QTest::addColumn<ZipEntry>("entry");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<FileState>("state"); // changes to the recorded state
    QTest::addColumn<DeltaComparison::Action>("action");
    QTest::addColumn<DeltaComparison::Reason>("reason");

    using A = DeltaComparison::Action;
    using R = DeltaComparison::Reason;
    // Record, disk state and entry agree on everything at the start. The copies below differ in
    // one respect each, so a row's reason can be traced to that one change.
    const InstalledFile base = installedFile("a.dat", 100, 0x1234);
    const FileState same = stateOf(base);
    const ZipEntry entry = fileEntry("a.dat", 100, 0x1234);
    FileState later = same;
    later.modifiedMs += 1000;
    FileState shorter = same;
    shorter.size = 99;
    FileState chmodded = same;
    chmodded.permissions = 0x6000;
    FileState notAFile = same;
    notAFile.regular = false;
    ZipEntry otherCrc = entry;
    otherCrc.crc32 = 0x4321;
    ZipEntry otherSize = entry;
    otherSize.uncompressedSize = 101;
    ZipEntry otherMode = entry;
    otherMode.externalAttributes = 0100755u << 16;
    ZipEntry otherSystem = entry;
    // The high byte names the system the archive was made on, 0 instead of 3 for Unix. The
    // attributes are read according to that system, so equal attribute bits no longer mean the
    // same thing.
    otherSystem.versionMadeBy = 0x0014;
    ZipEntry folder = fileEntry("a.dat/", 0, 0);
    ZipEntry link = entry;
    link.type = ZipEntry::Type::Symlink;
    ZipEntry otherCase = entry;
    otherCase.path = "A.dat";

    QTest::newRow("unchanged") << entry << true << true << same << A::Reuse << R::Unchanged;
    QTest::newRow("new") << entry << false << false << same << A::Fetch << R::New;
    // Paths are compared by exact case: A.dat is new although a.dat is recorded and on disk.
    QTest::newRow("new name in other case")
        << otherCase << true << true << same << A::Fetch << R::New;
    QTest::newRow("other CRC-32") << otherCrc << true << true << same << A::Fetch << R::Changed;
    QTest::newRow("other size") << otherSize << true << true << same << A::Fetch << R::Changed;
    // The bytes are the same, but the file would need another mode, and that too is answered by
    // fetching.
    QTest::newRow("other mode") << otherMode << true << true << same << A::Fetch << R::Changed;
    QTest::newRow("other system") << otherSystem << true << true << same << A::Fetch << R::Changed;
    QTest::newRow("gone from disk") << entry << true << false << same << A::Fetch << R::Missing;
    QTest::newRow("no longer a file")
        << entry << true << true << notAFile << A::Fetch << R::Missing;
    // The one case that leads to Verify: size and mode still match, so the content may be
    // unchanged and reading the local file can settle it. A changed size or mode in the next two
    // rows goes straight to Fetch.
    QTest::newRow("time changed") << entry << true << true << later << A::Verify << R::Touched;
    QTest::newRow("size changed on disk")
        << entry << true << true << shorter << A::Fetch << R::Touched;
    QTest::newRow("mode changed on disk")
        << entry << true << true << chmodded << A::Fetch << R::Touched;
    // Type is decided before the record is consulted. The folder's path a.dat/ is not recorded and
    // yet is not called New, and the link below agrees with the record in all other fields and yet
    // is not called Unchanged.
    QTest::newRow("a folder") << folder << true << true << same << A::Fetch << R::Special;
    QTest::newRow("a link") << link << true << true << same << A::Fetch << R::Special;
}

void DeltaPlanTest::compare()
{
    QFETCH(ZipEntry, entry);
    QFETCH(bool, recorded);
    QFETCH(bool, onDisk);
    QFETCH(FileState, state);
    QFETCH(DeltaComparison::Action, action);
    QFETCH(DeltaComparison::Reason, reason);

    InstallRecord record;
    record.version = "1.0";
    if (recorded)
        record.files << installedFile("a.dat", 100, 0x1234);
    QHash<QString, FileState> states;
    if (onDisk)
        states.insert("a.dat", state);
    const DeltaComparison comparison = compareWithInstalled({entry}, record, states);
    QCOMPARE(comparison.decisions.size(), 1);
    // A decision refers to its entry by index in the list that was passed in, not by path.
    QCOMPARE(comparison.decisions[0].entry, 0);
    QCOMPARE(comparison.decisions[0].action, action);
    QCOMPARE(comparison.decisions[0].reason, reason);
}

void DeltaPlanTest::removedFiles()
{
    InstallRecord record;
    // No disk states are passed below, so even "keep", which matches its record, counts as gone
    // from disk and has to be fetched.
    record.files << installedFile("keep", 1, 1) << installedFile("old/gone", 1, 1)
                 << installedFile("Case", 1, 1);
    const QVector<ZipEntry> entries{fileEntry("keep", 1, 1), fileEntry("case", 1, 1),
                                    fileEntry("new", 1, 1)};
    const DeltaComparison comparison = compareWithInstalled(entries, record, {});
    // Removed files come in the order of the record. "Case" is removed while "case" is fetched,
    // because the two names are different files to the comparison.
    QCOMPARE(comparison.removed, QStringList({"old/gone", "Case"}));
    QCOMPARE(comparison.entriesWith(DeltaComparison::Action::Fetch), QVector<int>({0, 1, 2}));
    QVERIFY(comparison.entriesWith(DeltaComparison::Action::Reuse).isEmpty());
}

void DeltaPlanTest::ranges_data()
{
    QTest::addColumn<QVector<qint64>>("offsets");
    QTest::addColumn<qint64>("directoryAt");
    QTest::addColumn<QVector<int>>("wanted");
    QTest::addColumn<qint64>("gap");
    // Each range as start, end, then its entries.
    QTest::addColumn<QVector<QVector<qint64>>>("expected");

    // With the directory at 300000 the entries cover 0 to 100, 100 to 1000, 1000 to 1100, 1100 to
    // 100000, 100000 to 200000 and 200000 to 300000. Ends are exclusive.
    const QVector<qint64> offsets{0, 100, 1000, 1100, 100000, 200000};
    const qint64 directoryAt = 300000;
    QTest::newRow("nothing") << offsets << directoryAt << QVector<int>() << qint64(64)
                             << QVector<QVector<qint64>>();
    QTest::newRow("one in the middle") << offsets << directoryAt << QVector<int>{2} << qint64(64)
                                       << QVector<QVector<qint64>>{{1000, 1100, 2}};
    QTest::newRow("last runs to the directory")
        << offsets << directoryAt << QVector<int>{5} << qint64(64)
        << QVector<QVector<qint64>>{{200000, 300000, 5}};
    // Entry 2 ends at 1100 where entry 3 starts, so the gap is 0 and they join even with a limit
    // of 0. The indices are given in reverse to show that the slices come out in file order.
    QTest::newRow("neighbours join") << offsets << directoryAt << QVector<int>{3, 2} << qint64(0)
                                     << QVector<QVector<qint64>>{{1000, 100000, 2, 3}};
    // Entry 0 ends at 100 and entry 2 starts at 1000, a gap of 900. The limit is inclusive: 900
    // joins them and fetches the unwanted entry 1 along the way, while 899 in the next row keeps
    // two ranges.
    QTest::newRow("gap at the limit joins")
        << offsets << directoryAt << QVector<int>{0, 2} << qint64(900)
        << QVector<QVector<qint64>>{{0, 1100, 0, 2}};
    QTest::newRow("gap past the limit splits")
        << offsets << directoryAt << QVector<int>{0, 2} << qint64(899)
        << QVector<QVector<qint64>>{{0, 100, 0}, {1000, 1100, 2}};
    // The gaps are 900 between entries 0 and 2 and 0 between 2 and 3. This row ties the default
    // limit to at least 900 bytes.
    QTest::newRow("chain of small gaps")
        << offsets << directoryAt << QVector<int>{3, 0, 2} << RangePlan::MergeGapBytes
        << QVector<QVector<qint64>>{{0, 100000, 0, 2, 3}};
    // A repeated index must yield one slice, or the entry's bytes would be counted twice.
    QTest::newRow("wanted twice") << offsets << directoryAt << QVector<int>{1, 1} << qint64(0)
                                  << QVector<QVector<qint64>>{{100, 1000, 1}};
    QTest::newRow("every entry") << offsets << directoryAt << QVector<int>{0, 1, 2, 3, 4, 5}
                                 << qint64(0)
                                 << QVector<QVector<qint64>>{{0, 300000, 0, 1, 2, 3, 4, 5}};
    // Offsets out of file order, as a directory may list them.
    QTest::newRow("directory order is not file order")
        << QVector<qint64>{5000, 0, 2000} << qint64(9000) << QVector<int>{0, 1} << qint64(100)
        << QVector<QVector<qint64>>{{0, 2000, 1}, {5000, 9000, 0}};
}

void DeltaPlanTest::ranges()
{
    QFETCH(QVector<qint64>, offsets);
    QFETCH(qint64, directoryAt);
    QFETCH(QVector<int>, wanted);
    QFETCH(qint64, gap);
    QFETCH(QVector<QVector<qint64>>, expected);

    QVector<ZipEntry> entries = laidOut(offsets, directoryAt);
    // laidOut assumes file order; recompute extents for any other order.
    QVector<qint64> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (ZipEntry& entry : entries) {
        // The entry's place in file order decides where it ends. For offsets 5000, 0, 2000 and a
        // directory at 9000, the first entry is last in the file and ends at 9000, and the second
        // ends at 2000. The lookup by value relies on the offsets being distinct.
        const int k = int(sorted.indexOf(entry.localHeaderOffset));
        entry.extentEnd = k + 1 < sorted.size() ? sorted[k + 1] : directoryAt;
    }
    const RangePlan plan = planRanges(entries, wanted, gap);
    QCOMPARE(plan.ranges.size(), expected.size());
    qint64 entryBytes = 0;
    for (int r = 0; r < expected.size(); ++r) {
        const FetchRange& range = plan.ranges[r];
        QCOMPARE(range.start, expected[r][0]);
        QCOMPARE(range.end, expected[r][1]);
        // The first two numbers of an expected range are its start and end, so the entries begin
        // at index 2.
        QCOMPARE(range.slices.size(), expected[r].size() - 2);
        for (int s = 0; s < range.slices.size(); ++s) {
            const EntrySlice& slice = range.slices[s];
            QCOMPARE(qint64(slice.entry), expected[r][s + 2]);
            // Joining ranges must not widen the slices: each keeps its own entry's bounds, which
            // is how the entry is found again in the joined bytes.
            QCOMPARE(slice.start, entries[slice.entry].localHeaderOffset);
            QCOMPARE(slice.end, entries[slice.entry].extentEnd);
            entryBytes += slice.end - slice.start;
        }
    }
    QCOMPARE(plan.entryBytes(), entryBytes);
    // The two differ by the gaps that were joined. In the row with the limit of 900, the range
    // spans 1100 bytes of which 200 belong to wanted entries.
    QVERIFY(plan.fetchBytes() >= plan.entryBytes());
}

void DeltaPlanTest::localHeader_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<bool>("matches");
    const QStringList plain;
    // Not an option of zip but a mark for localHeader(), which takes it out of the list and has
    // the archive written as a stream instead.
    const QStringList piped{"piped"};
    QTest::newRow("as written") << plain << "" << true;
    QTest::newRow("as written, ZIP64") << QStringList{"-fz"} << "" << true;
    QTest::newRow("as written, password") << QStringList{"-P", "pw"} << "" << true;
    QTest::newRow("as written, data descriptor") << piped << "" << true;
    QTest::newRow("no signature") << plain << "signature" << false;
    QTest::newRow("other flags") << plain << "flags" << false;
    QTest::newRow("other method") << plain << "method" << false;
    QTest::newRow("other name") << plain << "name" << false;
    QTest::newRow("other CRC-32") << plain << "crc" << false;
    QTest::newRow("other size") << plain << "size" << false;
    // With a data descriptor the local header holds no CRC-32 or sizes.
    QTest::newRow("CRC-32 after the data") << piped << "crc" << true;
    QTest::newRow("data past the slice") << plain << "slice" << false;
    QTest::newRow("header cut short") << plain << "cut" << false;
}

void DeltaPlanTest::localHeader()
{
    QFETCH(QStringList, options);
    QFETCH(QString, spoil);
    QFETCH(bool, matches);

    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("tree"), {treeFile("level.map", noise(5000, 7))}));
    // removeAll returns how many it took out, so this both reads the mark and keeps it from
    // reaching zip.
    const bool streamed = options.removeAll("piped") > 0;
    QCOMPARE(zipTree(dir.filePath("tree"), dir.filePath("a.zip"), options, {"level.map"}, streamed),
             QString());
    const ZipDirectory directory = ZipDirectory::readFile(dir.filePath("a.zip"));
    QVERIFY(directory.ok());
    const ZipEntry& entry = directory.entries().first();
    // The archive has a single entry that starts at byte 0, so its slice is simply the file up to
    // the entry's end.
    QByteArray slice = readAll(dir.filePath("a.zip")).mid(0, int(entry.extentEnd));
    qint64 sliceSize = slice.size();
    // The spoiled positions are those of the ZIP local header: signature at 0, flags at 6, method
    // at 8, CRC-32 at 14, uncompressed size at 22, name at 30. XOR is used for the numbers because
    // it changes the byte whatever it held. "slice" alters just the announced length, leaving no
    // room for the extra field, and "cut" leaves 35 bytes, which is 5 of the name's 9.
    if (spoil == "signature")
        slice[0] = 'X';
    else if (spoil == "flags")
        slice[6] = char(slice[6] ^ 0x02);
    else if (spoil == "method")
        slice[8] = char(slice[8] ^ 8);
    else if (spoil == "name")
        slice[30] = 'L';
    else if (spoil == "crc")
        slice[14] = char(slice[14] ^ 0xFF);
    else if (spoil == "size")
        slice[22] = char(slice[22] ^ 0x01);
    else if (spoil == "slice")
        sliceSize = ZipEntry::LocalHeaderFixedSize + 9 + entry.compressedSize;
    else if (spoil == "cut")
        slice = slice.left(35);
    // The fixed 30 bytes plus name and extra field, whose lengths are little-endian at 26 and 28.
    // The name has 9 characters, so its low byte is enough; the extra field's length is read in
    // full. Even the cut slice still holds these bytes.
    const int headerSize =
        30 + int(uchar(slice[26])) + int(uchar(slice[28])) + 256 * int(uchar(slice[29]));
    const ZipProblem problem = DeltaArchive::checkLocalHeader(
        entry, slice.left(qMin(headerSize, int(slice.size()))), sliceSize);
    QCOMPARE(problem.ok(), matches);
    if (!matches) {
        // The reason has to name the entry as the directory does. In the "name" row the local
        // header says Level.map, which would not satisfy this case-sensitive search.
        QCOMPARE(problem.kind, ZipProblem::Kind::Inconsistent);
        QVERIFY(problem.reason.contains("level.map"));
    }
}

void DeltaPlanTest::endRecords_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("zip64");
    QTest::newRow("small") << qint64(3) << qint64(1000) << qint64(150) << false;
    QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0) << false;
    // 65535 is the largest value of the 16-bit count and also the mark for "see the ZIP64 record",
    // so this exact count already needs ZIP64. The size allows 46 bytes for each entry, the fixed
    // part of a directory header.
    QTest::newRow("65535 entries") << qint64(65535) << qint64(1000) << qint64(65535 * 46) << true;
    // The offset does not fit in 32 bits, so ZIP64 is needed although the count and size are
    // small.
    QTest::newRow("directory past 4 GiB") << qint64(2) << qint64(5000000000) << qint64(92) << true;
}

void DeltaPlanTest::endRecords()
{
    QFETCH(qint64, count);
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    QFETCH(bool, zip64);
    // Read back by the same reader that reads a publisher's archive.
    const QByteArray end = DeltaArchive::endRecords(count, offset, size);
    // The end records follow the directory directly, so the file's length is the sum of the three.
    // No such file exists; the reader gets the last bytes and the total length, which is how an
    // offset of 5000000000 can be tested cheaply.
    const qint64 fileSize = offset + size + end.size();
    const ZipEnd read = ZipDirectory::readEnd(end, fileSize);
    QVERIFY2(read.problem.ok(), qPrintable(read.problem.reason));
    QCOMPARE(read.zip64, zip64);
    QCOMPARE(read.entryCount, count);
    QCOMPARE(read.directoryOffset, offset);
    QCOMPARE(read.directorySize, size);
}

void DeltaPlanTest::whetherToTry_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<InstallRecord::Status>("record");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<bool>("signedRelease");
    QTest::addColumn<QString>("listDigest");
    QTest::addColumn<QString>("url");
    QTest::addColumn<DeltaRules::Whole>("whole");
    using S = InstallRecord::Status;
    using W = DeltaRules::Whole;
    // As long as a SHA-256 in hexadecimal. The rows use it only as "a digest is present".
    const QString digest(64, 'a');
    const QString url = "https://cdn.example/clients/A/Official/2.0.zip";
    QTest::newRow("an update with its record")
        << "1.0" << S::Ok << qint64(0) << false << "" << url << W::None;
    // DeltaRules::Whole is the reason for fetching the whole archive, and None means that a
    // partial update may be tried. The new version is always 2.0, set in whetherToTry().
    QTest::newRow("nothing installed")
        << "" << S::Missing << qint64(0) << false << "" << url << W::NothingInstalled;
    QTest::newRow("the same version")
        << "2.0" << S::Ok << qint64(0) << false << "" << url << W::SameVersion;
    QTest::newRow("no record") << "1.0" << S::Missing << qint64(0) << false << "" << url
                               << W::NoRecord;
    QTest::newRow("a record of another version")
        << "1.0" << S::OtherVersion << qint64(0) << false << "" << url << W::NoRecord;
    QTest::newRow("a broken record")
        << "1.0" << S::Malformed << qint64(0) << false << "" << url << W::NoRecord;
    // Even a few kept bytes of a whole download rule out the partial way, although the record is
    // good.
    QTest::newRow("a whole download under way")
        << "1.0" << S::Ok << qint64(5) << false << "" << url << W::ResumingWhole;
    QTest::newRow("signed, with an entry list")
        << "1.0" << S::Ok << qint64(0) << true << digest << url << W::None;
    QTest::newRow("signed, without one")
        << "1.0" << S::Ok << qint64(0) << true << "" << url << W::NoEntryList;
    // The digest is there, but the list's address is derived from the archive's name, and this one
    // gives none. The next row has the same address and is not held back, since an entry list is
    // required for signed releases only.
    QTest::newRow("signed, an archive not named .zip")
        << "1.0" << S::Ok << qint64(0) << true << digest << "https://cdn.example/get?id=2"
        << W::NoEntryList;
    QTest::newRow("not signed: a list changes nothing")
        << "1.0" << S::Ok << qint64(0) << false << digest << "https://cdn.example/get?id=2"
        << W::None;
}

void DeltaPlanTest::whetherToTry()
{
    QFETCH(QString, installed);
    QFETCH(InstallRecord::Status, record);
    QFETCH(qint64, kept);
    QFETCH(bool, signedRelease);
    QFETCH(QString, listDigest);
    QFETCH(QString, url);
    QFETCH(DeltaRules::Whole, whole);
    DeltaRules::Situation situation;
    situation.installedVersion = installed;
    situation.newVersion = "2.0";
    situation.record = record;
    situation.keptBytes = kept;
    situation.signedRelease = signedRelease;
    situation.entryListSha256 = listDigest;
    situation.archiveUrl = QUrl(url);
    QCOMPARE(DeltaRules::beforeFetching(situation), whole);
    // Each row's expected answer also checks its text: None has no reason to give, and the others
    // must have one.
    QCOMPARE(DeltaRules::reason(whole).isEmpty(), whole == DeltaRules::Whole::None);
}

void DeltaPlanTest::entryListUrl_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("list");
    QTest::newRow("beside it") << "https://cdn.example/clients/A/Official/2.1.4.zip"
                               << "https://cdn.example/clients/A/Official/2.1.4.files";
    // Only the path's ending changes; the query stays, as a server may need it for the list just
    // as for the archive.
    QTest::newRow("query kept") << "http://127.0.0.1:8080/c/2.0.zip?token=x"
                                << "http://127.0.0.1:8080/c/2.0.files?token=x";
    QTest::newRow("encoded name") << "https://cdn.example/my%20client.zip"
                                  << "https://cdn.example/my%20client.files";
    QTest::newRow("no .zip") << "https://cdn.example/get?id=2"
                             << "";
    // With nothing before the ending there is no name to give the list, so this counts as having
    // no list.
    QTest::newRow("only .zip") << "https://cdn.example/.zip"
                               << "";
}

void DeltaPlanTest::entryListUrl()
{
    QFETCH(QString, archive);
    QFETCH(QString, list);
    const QUrl found = DeltaRules::entryListUrl(QUrl(archive));
    // An empty expectation stands for an invalid URL. Full encoding keeps %20 as it was; the
    // default form of toString would show a space and the comparison would fail.
    QCOMPARE(found.isValid() ? found.toString(QUrl::FullyEncoded) : QString(), list);
}

void DeltaPlanTest::spans_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("directoryOffset");
    QTest::addColumn<qint64>("directorySize");
    QTest::addColumn<qint64>("tailFirst");
    QTest::addColumn<bool>("inTail");
    const qint64 tail = ZipDirectory::TailSize;
    QTest::newRow("small: the whole file")
        << qint64(1000) << qint64(900) << qint64(78) << qint64(0) << true;
    // The boundary where the tail starts at byte 0. One byte more in the file and it would start
    // at 1.
    QTest::newRow("the tail's size exactly")
        << tail << qint64(10) << qint64(46) << qint64(0) << true;
    // The directory starts 5000 bytes before the end and is 4978 long, which leaves 22 bytes, the
    // size of an end record without a comment.
    QTest::newRow("directory inside the tail") << qint64(1 << 30) << qint64((1 << 30) - 5000)
                                               << qint64(4978) << (qint64(1 << 30) - tail) << true;
    // One byte too early: the directory starts at tail + 1 bytes before the end and its size of
    // tail - 21 again leaves 22 bytes after it. Missing that single byte is enough for the answer
    // to be no.
    QTest::newRow("directory starting before it")
        << qint64(1 << 30) << qint64((1 << 30) - tail - 1) << qint64(tail - 21)
        << (qint64(1 << 30) - tail) << false;
    // The offset of 100 lies far before the tail, but there are no directory bytes to fetch, so
    // nothing is lacking.
    QTest::newRow("empty directory")
        << qint64(1 << 30) << qint64(100) << qint64(0) << (qint64(1 << 30) - tail) << true;
}

void DeltaPlanTest::spans()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, directoryOffset);
    QFETCH(qint64, directorySize);
    QFETCH(qint64, tailFirst);
    QFETCH(bool, inTail);
    const DeltaRules::Span span = DeltaRules::tailSpan(fileSize);
    QCOMPARE(span.first, tailFirst);
    // The last byte of a span is included, as in an HTTP range, whereas FetchRange::end is
    // exclusive. Mixing the two up is off by one.
    QCOMPARE(span.last, fileSize - 1);
    ZipEnd end;
    end.directoryOffset = directoryOffset;
    end.directorySize = directorySize;
    QCOMPARE(DeltaRules::tailHoldsDirectory(end, span.first), inTail);
    const DeltaRules::Span directory = DeltaRules::directorySpan(end);
    QCOMPARE(directory.first, directoryOffset);
    // The size has to be right for an empty directory too, where an inclusive last byte makes zero
    // the awkward case.
    QCOMPARE(directory.size(), directorySize);
}

void DeltaPlanTest::worthFetching_data()
{
    QTest::addColumn<qint64>("planned");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<bool>("worth");
    QTest::newRow("a few percent") << qint64(50) << qint64(1000) << true;
    // The limit belongs to the worthwhile side: 900 of 1000 is accepted and 901 is not.
    QTest::newRow("nine tenths") << qint64(900) << qint64(1000) << true;
    QTest::newRow("more than nine tenths") << qint64(901) << qint64(1000) << false;
    QTest::newRow("nothing to fetch") << qint64(0) << qint64(1000) << true;
}

void DeltaPlanTest::worthFetching()
{
    QFETCH(qint64, planned);
    QFETCH(qint64, fileSize);
    QFETCH(bool, worth);
    RangePlan plan;
    // The range starts at 10 so that its length and its end differ: 900 planned bytes run from 10
    // to 910, and judging by the end would refuse them. It has no slices, so the bytes to fetch
    // are what counts, not those of the entries. With 0 the plan stays empty.
    if (planned > 0) {
        FetchRange range;
        range.start = 10;
        range.end = 10 + planned;
        plan.ranges << range;
    }
    QCOMPARE(DeltaRules::worthFetching(plan, fileSize), worth);
}

QTEST_GUILESS_MAIN(DeltaPlanTest)
#include "tst_deltaplan.moc"
