/*
 * Drives the delta update pipeline end to end against archives made on the spot and checks the
 * outcome with tree snapshots. A test describes two versions as lists of tree items; installFirst
 * writes and zips both, installs the first with its record, and unpacks the second as the
 * reference. deltaUpdate then reads the new archive's directory, compares it with the record and
 * the installed folder, plans byte ranges, feeds them to DeltaArchive and hands the small archive
 * to DeltaInstall. The order matters: the comparison decides the ranges, and installing needs both
 * the assembled file and the list of entries to reuse. Each step leaves its output in an Update,
 * which the tests inspect.
 */
#include "clientinstall.h"
#include "deltaarchive.h"
#include "deltainstall.h"
#include "deltaplan.h"
#include "filelink.h"
#include "installrecord.h"
#include "rangeplan.h"
#include "testworkdir.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

// Lets the data tables carry these enums: QTest::addColumn and QFETCH pass values through
// QVariant, which needs the types declared.
Q_DECLARE_METATYPE(DeltaInstall::Result::Kind)
Q_DECLARE_METATYPE(ZipProblem::Kind)

// An update that unpacks only the entries that changed, built from a real
// archive's bytes the way the ranges arrive, must give byte for byte and
// mode for mode the tree a full unpack of the new archive gives, and must
// never touch the version installed.
class DeltaUpdateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the function ending in _data first, then calls its partner once per row. A slot
    // without such a partner runs once.
    void equalsFullInstall_data();
    void equalsFullInstall();
    void touchedFiles_data();
    void touchedFiles();
    void failures_data();
    void failures();
    void fetchedBytesRefused_data();
    void fetchedBytesRefused();
    void rangesTakenAgain();
    void linkOrCopy();
};

namespace {

// How an archive is written, which decides how its headers look. The value travels through the
// data table as an int and is cast back in equalsFullInstall.
enum class Maker { InfoZip, InfoZipPiped, Python64 };

// The tree installed as 1.0. It mixes cases that are easy to lose: an empty file, modes that
// differ between files and folders, nested folders, and a folder of mode 0555, which an ordinary
// user can fill only while it is still writable. The different noise seeds keep the larger files
// apart.
QList<TreeItem> firstVersion(bool withLink)
{
    QList<TreeItem> items{
        treeFile("game.exe", noise(30000, 1), 0755),
        treeFile("readme.txt", QByteArray("Read me, then play.\n").repeated(200)),
        treeFile("empty.dat", QByteArray()),
        treeFolder("data", 0750),
        treeFile("data/config.ini", "quality=high\n", 0600),
        treeFolder("data/levels"),
        treeFile("data/levels/one.map", noise(40000, 2)),
        treeFile("data/levels/two.map", noise(40000, 3)),
        treeFile("docs/manual.txt", QByteArray("How to play.\n").repeated(100)),
        treeFolder("locked", 0555),
        treeFile("locked/keep.dat", noise(1000, 4)),
    };
    // The link's target is kept in the item's content. It is left out for piped archives, which
    // cannot hold it.
    if (withLink)
        items << treeLink("start", "game.exe");
    return items;
}

// Points into the caller's list, so the pointer must not be kept across an append or removal. A
// missing path gives nullptr; callers that dereference the result directly rely on firstVersion
// having the path.
TreeItem* find(QList<TreeItem>& items, const QString& path)
{
    for (TreeItem& item : items) {
        if (item.path == path)
            return &item;
    }
    return nullptr;
}

// Works on its own copy of the list, so the caller keeps the first version for comparison. A name
// that matches no branch, such as "nothing", gives the tree back as it was.
QList<TreeItem> changed(QList<TreeItem> items, const QString& change)
{
    if (change == "one file") {
        find(items, "data/levels/two.map")->content = noise(40000, 33);
    } else if (change == "added and removed") {
        items << treeFile("data/levels/three.map", noise(20000, 5));
        items.removeOne(*find(items, "docs/manual.txt"));
    } else if (change == "mode only") {
        // The bytes stay the same, yet the file cannot be reused by a hard link: a link shares its
        // mode with the installed file, so setting 0600 on it would change version 1.0 as well.
        find(items, "readme.txt")->mode = 0600;
    } else if (change == "grown") {
        find(items, "game.exe")->content = noise(35000, 1);
    } else if (change == "link retargeted") {
        // The tree has no link when it was built for a piped archive, hence the check.
        if (TreeItem* link = find(items, "start"))
            link->content = "readme.txt";
    } else if (change == "folder mode") {
        find(items, "data")->mode = 0700;
    } else if (change == "everything") {
        for (TreeItem& item : items) {
            // Folders and links are passed over: a link's content is its target, and adding to it
            // would point the link elsewhere. Even empty.dat changes, from zero bytes to one.
            if (item.kind == TreeItem::Kind::File)
                item.content += "!";
        }
    }
    return items;
}

// The files of `next` that an update from `previous` has to fetch, worked
// out from the trees themselves.
QStringList changedFiles(const QList<TreeItem>& previous, const QList<TreeItem>& next)
{
    // Gives the expected answer without asking the code under test. An item counts as unchanged
    // when an equal one stands anywhere in the previous list, so the order of the lists has no
    // effect. The result is sorted because Update::fetchedFiles is too.
    QStringList paths;
    for (const TreeItem& item : next) {
        if (item.kind == TreeItem::Kind::File && !previous.contains(item))
            paths << item.path;
    }
    paths.sort();
    return paths;
}

// Returns an empty string on success, which is what installFirst tests for. The options reach
// zipTree but not zipTreeAsZip64, so a Python64 row cannot ask for a password or for stored
// entries.
QString makeArchive(Maker maker, const QString& root, const QString& archive,
                    const QStringList& options)
{
    switch (maker) {
    case Maker::InfoZip:
        return zipTree(root, archive, options);
    case Maker::InfoZipPiped:
        return zipTree(root, archive, options, {"."}, true);
    case Maker::Python64:
        return zipTreeAsZip64(root, archive);
    }
    return QString();
}

// A file that cannot be opened reads as empty, the same as a file with no bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList stagingLeft(const QString& folder)
{
    // Looks at direct children only, hidden ones included, and leaves it to ClientInstall to say
    // what a staging name is. An empty list means the installer tidied up after itself.
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (ClientInstall::isStagingName(name))
            found << name;
    }
    return found;
}

// Odd piece sizes, so that local headers arrive split at every place.
const int pieceSizes[] = {1, 13, 4093, 65536, 7};

// What each step of an update produced, in the order the steps run. When a step fails, the later
// members keep their initial values, so check assembly before reading anything into result.
struct Update
{
    ZipDirectory directory{QByteArray(), ZipEnd()};
    DeltaComparison comparison;
    RangePlan plan;
    ZipProblem assembly;
    // Measured before deltaUpdate removes the assembled file, since a test could not ask for it
    // afterwards.
    qint64 assembledSize = 0;
    DeltaInstall::Result result;
    QStringList fetchedFiles; // plain files among the fetched entries, sorted
};

// Feeds each planned range of `bytes` to the assembly as a server would
// send it; `spoil` may change what is sent.
ZipProblem assemble(const QByteArray& bytes, const Update& update, const QString& assembled,
                    const std::function<QByteArray(const FetchRange&, QByteArray)>& spoil,
                    bool rewindEach = false)
{
    // Declared before the DeltaArchive that writes through it, so it outlives the archive. Its
    // destructor closes the file on return, which puts buffered bytes on disk before the caller
    // measures or unpacks it.
    QFile out(assembled);
    if (!out.open(QIODevice::WriteOnly))
        return ZipProblem(ZipProblem::Kind::Truncated, "cannot open");
    DeltaArchive archive(update.directory.entries(), update.plan, &out);
    // Counts on across ranges instead of starting again at each, so that ranges begin with
    // different piece sizes. In the first range a local header's 30 fixed bytes arrive as 1, then
    // 13, then the rest within a piece of up to 4093.
    int piece = 0;
    for (int r = 0; r < update.plan.ranges.size(); ++r) {
        const FetchRange& range = update.plan.ranges[r];
        QByteArray sent = bytes.mid(int(range.start), int(range.size()));
        if (spoil)
            sent = spoil(range, sent);
        archive.beginRange(r);
        // Sends the first half, checks the count received, rewinds and checks that the count is
        // back at zero. The loop below then sends the range from its first byte, so anything kept
        // from the half would show up in the finished archive.
        if (rewindEach) {
            // A connection lost halfway, and the range asked for again whole.
            const int half = int(sent.size() / 2);
            if (!archive.write(sent.constData(), half).ok() || archive.rangeReceived() != half ||
                !archive.rewindRange() || archive.rangeReceived() != 0)
                return ZipProblem(ZipProblem::Kind::Inconsistent, "cannot rewind");
        }
        // The step is taken in the body because the size varies; qMin trims the last piece to what
        // is left. An empty range goes straight to endRange.
        for (int at = 0; at < sent.size();) {
            const int size = qMin(pieceSizes[piece++ % 5], sent.size() - at);
            const ZipProblem problem = archive.write(sent.constData() + at, size);
            if (!problem.ok())
                return problem;
            at += size;
        }
        // Has to be checked apart from the writes: when a range is cut short, the bytes that do
        // arrive may all be acceptable, and the lack shows only once the range is declared over.
        const ZipProblem ended = archive.endRange();
        if (!ended.ok())
            return ended;
    }
    return archive.finish();
}

// The update from the installed version `from` (with its record) in
// parent to `to`, from the new archive's bytes.
Update deltaUpdate(const QString& newArchive, const QString& parent, const QString& from,
                   const QString& to, const QString& stagingParent,
                   const QString& password = QString(),
                   const std::function<QByteArray(const FetchRange&, QByteArray)>& spoil = {},
                   bool rewindEach = false)
{
    // Takes the place of the download by cutting the ranges out of the archive in memory. Reading
    // the directory, comparing, planning, assembling and installing follow in that order, and a
    // failed directory or assembly returns early.
    Update update;
    const QByteArray bytes = readAll(newArchive);
    // The end records are found from the archive's tail together with its full size, as a client
    // would do before it has fetched anything else. They say where the directory lies, and just
    // that slice is cut out next.
    const ZipEnd end =
        ZipDirectory::readEnd(bytes.right(int(ZipDirectory::TailSize)), bytes.size());
    update.directory =
        ZipDirectory(bytes.mid(int(end.directoryOffset), int(end.directorySize)), end);
    if (!update.directory.ok()) {
        // A directory that cannot be read is reported through assembly, so callers have one place
        // to look for trouble before the install.
        update.assembly = update.directory.problem();
        return update;
    }
    const QVector<ZipEntry>& entries = update.directory.entries();
    const InstallRecord record = InstallRecord::load(parent, from);
    update.comparison = compareWithInstalledFolder(entries, record, parent + "/" + from);
    update.plan =
        planRanges(entries, update.comparison.entriesWith(DeltaComparison::Action::Fetch));
    // One range may cover several entries, so the names are gathered slice by slice. Folders and
    // links are fetched too but left out here, to match what changedFiles works out.
    for (const FetchRange& range : update.plan.ranges) {
        for (const EntrySlice& slice : range.slices) {
            if (entries[slice.entry].type == ZipEntry::Type::File)
                update.fetchedFiles << entries[slice.entry].path;
        }
    }
    update.fetchedFiles.sort();
    const QString assembled = stagingParent + "/fetched.zip";
    update.assembly = assemble(bytes, update, assembled, spoil, rewindEach);
    update.assembledSize = QFileInfo(assembled).size();
    // After a refused assembly DeltaInstall is not run, so no folder is made for the new version
    // and result stays at its default.
    if (!update.assembly.ok())
        return update;
    // Fetched entries come from the assembled archive, the reused ones from the installed folder.
    // The directory passed is that of the full new archive, not the smaller one written into the
    // assembled file.
    update.result = DeltaInstall(assembled, parent + "/" + from, update.directory,
                                 update.comparison.entriesWith(DeltaComparison::Action::Reuse),
                                 parent + "/" + to, stagingParent, password)
                        .run();
    QFile::remove(assembled);
    return update;
}

// Version 1.0 installed the ordinary way, with its record; the archive of
// `next` as 2.0, and its full unpack as the reference.
struct Scene
{
    // Owns the folder that the paths below lie in, so a Scene must live as long as its paths are
    // used.
    TestWorkDir dir;
    QString parent;
    QString reference;
    QString archive;
    QString password;
};

// Gives false as soon as a step fails, so tests wrap it in QVERIFY; a scene that is half built
// proves nothing.
bool installFirst(Scene& scene, Maker maker, const QStringList& options,
                  const QList<TreeItem>& first, const QList<TreeItem>& next)
{
    scene.parent = scene.dir.filePath("S/C");
    scene.reference = scene.dir.filePath("reference");
    scene.archive = scene.dir.filePath("2.0.zip");
    // Takes the password from the zip options, so that packing and unpacking cannot disagree. For
    // {"-P", "s3cret"} the index is 0 and the password is options[1]; without "-P" the index is -1
    // and the password stays empty.
    const int p = int(options.indexOf("-P"));
    scene.password = p >= 0 ? options[p + 1] : QString();
    const QString firstArchive = scene.dir.filePath("1.0.zip");
    if (!writeTree(scene.dir.filePath("v1"), first) || !writeTree(scene.dir.filePath("v2"), next))
        return false;
    if (!makeArchive(maker, scene.dir.filePath("v1"), firstArchive, options).isEmpty() ||
        !makeArchive(maker, scene.dir.filePath("v2"), scene.archive, options).isEmpty())
        return false;
    // Version 1.0 goes under parent, where its record is looked up by name. The reference is
    // unpacked outside parent, away from the installed versions.
    const QString installed = scene.parent + "/1.0";
    if (!ClientInstall(firstArchive, installed, scene.password).run().isOk() ||
        !ClientInstall(scene.archive, scene.reference, scene.password).run().isOk())
        return false;
    // The full install left its record.
    return InstallRecord::load(scene.parent, "1.0").status == InstallRecord::Status::Ok;
}

} // namespace

void DeltaUpdateTest::equalsFullInstall_data()
{
    QTest::addColumn<int>("maker");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("change");

    const QList<QPair<QString, QPair<Maker, QStringList>>> kinds{
        {"deflated", {Maker::InfoZip, {}}},
        {"stored", {Maker::InfoZip, {"-0"}}},
        {"password", {Maker::InfoZip, {"-P", "s3cret"}}},
        {"ZIP64 fields", {Maker::InfoZip, {"-fz"}}},
        {"data descriptors", {Maker::InfoZipPiped, {}}},
        {"data descriptors, password", {Maker::InfoZipPiped, {"-P", "s3cret"}}},
        {"ZIP64 offsets", {Maker::Python64, {}}},
    };
    const QStringList changes{"nothing", "one file",        "added and removed", "mode only",
                              "grown",   "link retargeted", "folder mode",       "everything"};
    // Crosses seven kinds of archive with eight changes. Of the 56 pairs, the two piped kinds skip
    // "link retargeted", which leaves 54 rows with names such as "stored, grown".
    for (const auto& kind : kinds) {
        for (const QString& change : changes) {
            if (kind.second.first == Maker::InfoZipPiped && change == "link retargeted")
                continue; // zip stores no link through a pipe
            QTest::newRow(qPrintable(kind.first + ", " + change))
                << int(kind.second.first) << kind.second.second << change;
        }
    }
}

void DeltaUpdateTest::equalsFullInstall()
{
    QFETCH(int, maker);
    QFETCH(QStringList, options);
    QFETCH(QString, change);

    const bool withLink = Maker(maker) != Maker::InfoZipPiped;
    const QList<TreeItem> first = firstVersion(withLink);
    const QList<TreeItem> next = changed(first, change);
    Scene scene;
    QVERIFY(installFirst(scene, Maker(maker), options, first, next));
    // Taken before the update, so that writing through a hard link into version 1.0 would be
    // noticed at the end.
    const QMap<QString, QString> installedBefore = snapshotTree(scene.parent + "/1.0");

    const Update update =
        deltaUpdate(scene.archive, scene.parent, "1.0", "2.0", scene.dir.path(), scene.password);
    QVERIFY2(update.assembly.ok(), qPrintable(update.assembly.reason));
    QVERIFY2(update.result.ok(), qPrintable(update.result.reason));

    // What was fetched: the changed files, and every folder and link.
    QCOMPARE(update.fetchedFiles, changedFiles(first, next));
    // Folders and links are fetched even when nothing changed; reuse is for plain files alone.
    for (const DeltaComparison::Decision& decision : update.comparison.decisions) {
        if (update.directory.entries()[decision.entry].type != ZipEntry::Type::File)
            QCOMPARE(decision.action, DeltaComparison::Action::Fetch);
    }
    QCOMPARE(update.comparison.removed,
             change == "added and removed" ? QStringList{"docs/manual.txt"} : QStringList());
    // The small archive holds those entries and a directory of its own, nothing more.
    qint64 records = 0;
    // Adds up the directory records of the fetched entries, which the small archive must repeat in
    // a directory of its own.
    for (const FetchRange& range : update.plan.ranges) {
        for (const EntrySlice& slice : range.slices)
            records += update.directory.entries()[slice.entry].record.size();
    }
    // The plain end record takes 22 bytes. From 0xFFFF entries on, the 16-bit count no longer
    // suffices and ZIP64 adds a 56-byte end record and a 20-byte locator: 56 + 20 + 22 = 98. The
    // trees here are far smaller, so 22 applies.
    const int endSize = update.directory.entries().size() >= 0xFFFF ? 98 : 22;
    QCOMPARE(update.assembledSize, update.plan.entryBytes() + records + endSize);

    // The result is the full unpack, and the installed version is as it was.
    const QStringList differences =
        snapshotDifferences(snapshotTree(scene.reference), snapshotTree(scene.parent + "/2.0"));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join("\n")));
    QCOMPARE(snapshotTree(scene.parent + "/1.0"), installedBefore);
    // Unchanged files are links to the installed ones on one file system.
    const int reused = update.comparison.entriesWith(DeltaComparison::Action::Reuse).size();
    const int files = int(std::count_if(next.begin(), next.end(), [](const TreeItem& item) {
        return item.kind == TreeItem::Kind::File;
    }));
    // Each file of the new version is either fetched or reused. With "one file" there are 8 files
    // and 1 is fetched, so 7 must be reused; with "everything" none are.
    QCOMPARE(reused, files - update.fetchedFiles.size());
    // Holds because the work folder has both versions on one file system; across two, links cannot
    // be made and files would count as copied.
    QCOMPARE(update.result.linked, reused);
    QCOMPARE(update.result.copied, 0);
    QCOMPARE(stagingLeft(scene.dir.path()), QStringList());
}

void DeltaUpdateTest::touchedFiles_data()
{
    QTest::addColumn<QString>("touch");
    QTest::addColumn<QStringList>("fetched");
    // data/levels/two.map changes in the new version; readme.txt does not.
    const QStringList changedOnly{"data/levels/two.map"};
    const QStringList both{"data/levels/two.map", "readme.txt"};
    QTest::newRow("untouched") << "" << changedOnly;
    // The time differs but the bytes do not, so a new time alone must not cause a fetch.
    QTest::newRow("rewritten with the same bytes") << "same bytes" << changedOnly;
    QTest::newRow("same size, other bytes") << "other bytes" << both;
    QTest::newRow("cut short") << "cut" << both;
    QTest::newRow("mode changed") << "chmod" << both;
    QTest::newRow("deleted") << "delete" << both;
    // The link leads to a file with the right bytes, so a comparison that followed it would
    // wrongly find readme.txt unchanged.
    QTest::newRow("replaced by a link") << "link" << both;
}

void DeltaUpdateTest::touchedFiles()
{
    QFETCH(QString, touch);
    QFETCH(QStringList, fetched);

    const QList<TreeItem> first = firstVersion(true);
    const QList<TreeItem> next = changed(first, "one file");
    Scene scene;
    QVERIFY(installFirst(scene, Maker::InfoZip, {}, first, next));
    // What the game did to its own files after they were installed.
    const QString readme = scene.parent + "/1.0/readme.txt";
    const QByteArray content = readAll(readme);
    // Opening with WriteOnly empties the file first, so shorter content leaves no old tail behind.
    auto rewrite = [&](const QByteArray& bytes) {
        QFile file(readme);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closed before the time is read, since bytes still buffered would be written later and
        // change it again.
        file.close();
        // A time that differs from the recorded one whatever the clock's grain.
        const QDateTime later = QFileInfo(readme).lastModified().addSecs(5);
        // The file must be open for its time to be set. ReadWrite keeps the content, where
        // WriteOnly would cut it to nothing.
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(later, QFileDevice::FileModificationTime));
    };
    if (touch == "same bytes") {
        rewrite(content);
    } else if (touch == "other bytes") {
        QByteArray other = content;
        // The text starts with "Read", so this changes one byte and leaves the size alone; size
        // cannot give the change away.
        other[0] = 'r';
        rewrite(other);
    } else if (touch == "cut") {
        rewrite(content.left(10));
    } else if (touch == "chmod") {
        QVERIFY(QFile::setPermissions(readme, QFile::ReadOwner));
    } else if (touch == "delete") {
        QVERIFY(QFile::remove(readme));
    } else if (touch == "link") {
        // QFile::link does not replace an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(readme));
        QVERIFY(QFile::link(scene.reference + "/readme.txt", readme));
    }
    // Taken after the touch, not before: the update must leave the folder as the game left it,
    // altered file included.
    const QMap<QString, QString> installedBefore = snapshotTree(scene.parent + "/1.0");

    const Update update = deltaUpdate(scene.archive, scene.parent, "1.0", "2.0", scene.dir.path());
    QVERIFY2(update.result.ok(), qPrintable(update.result.reason));
    QCOMPARE(update.fetchedFiles, fetched);
    const QStringList differences =
        snapshotDifferences(snapshotTree(scene.reference), snapshotTree(scene.parent + "/2.0"));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join("\n")));
    QCOMPARE(snapshotTree(scene.parent + "/1.0"), installedBefore);
}

void DeltaUpdateTest::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<DeltaInstall::Result::Kind>("kind");
    QTest::newRow("wrong password") << "password" << DeltaInstall::Result::Kind::UnpackFailed;
    QTest::newRow("unchanged file gone before it is taken")
        << "vanished" << DeltaInstall::Result::Kind::CannotReuse;
    QTest::newRow("no room for the staging folder")
        << "no staging" << DeltaInstall::Result::Kind::CannotStage;
    QTest::newRow("damaged data") << "damaged" << DeltaInstall::Result::Kind::UnpackFailed;
}

// Runs the steps of deltaUpdate by hand, because the faults have to be placed between them: damage
// before the assembly, the rest after it.
void DeltaUpdateTest::failures()
{
    QFETCH(QString, failure);
    QFETCH(DeltaInstall::Result::Kind, kind);

    const QList<TreeItem> first = firstVersion(true);
    const QList<TreeItem> next = changed(first, "one file");
    Scene scene;
    const QStringList options{"-P", "s3cret"};
    QVERIFY(installFirst(scene, Maker::InfoZip, options, first, next));
    const QMap<QString, QString> installedBefore = snapshotTree(scene.parent + "/1.0");

    const ZipDirectory directory = ZipDirectory::readFile(scene.archive);
    const QVector<ZipEntry>& entries = directory.entries();
    const InstallRecord record = InstallRecord::load(scene.parent, "1.0");
    // Made while readme.txt is still in place, so the file is marked for reuse and its later
    // removal is met by DeltaInstall instead of being turned into a fetch.
    const DeltaComparison comparison =
        compareWithInstalledFolder(entries, record, scene.parent + "/1.0");
    // assemble reads just the directory and the plan, so the other members can stay unset.
    Update update;
    update.directory = directory;
    update.plan = planRanges(entries, comparison.entriesWith(DeltaComparison::Action::Fetch));
    const QString assembled = scene.dir.filePath("fetched.zip");
    QByteArray bytes = readAll(scene.archive);
    if (failure == "damaged") {
        // Past the local header and the encryption header, inside the data.
        const ZipEntry& map = *std::find_if(entries.begin(), entries.end(), [](const ZipEntry& e) {
            return e.path == "data/levels/two.map";
        });
        // The name has 19 bytes, so the spot lies 30 + 19 + 40 + 12 + 1000 = 1101 bytes past the
        // start of the entry, well inside the data of a 40000-byte file of noise.
        const int at = int(map.localHeaderOffset + 30 + map.rawName.size() + 40 + 12 + 1000);
        // XOR with a value other than zero is sure to change the byte, whatever it was.
        bytes[at] = char(bytes[at] ^ 0x55);
    }
    // Succeeds for the damaged row too: the assembly does not notice altered file data, which
    // comes to light when the entry is unpacked.
    QVERIFY(assemble(bytes, update, assembled, {}).ok());

    QString stagingParent = scene.dir.path();
    QString password = scene.password;
    if (failure == "password")
        password = "wrong";
    else if (failure == "vanished")
        QVERIFY(QFile::remove(scene.parent + "/1.0/readme.txt"));
    else if (failure == "no staging")
        stagingParent = scene.dir.filePath("not-there");
    const DeltaInstall::Result result =
        DeltaInstall(assembled, scene.parent + "/1.0", directory,
                     comparison.entriesWith(DeltaComparison::Action::Reuse), scene.parent + "/2.0",
                     stagingParent, password)
            .run();
    QCOMPARE(result.kind, kind);
    QVERIFY(!result.reason.isEmpty());
    // A failed update must leave neither a folder for the new version nor a staging folder.
    QVERIFY(!QFileInfo::exists(scene.parent + "/2.0"));
    QCOMPARE(stagingLeft(scene.dir.path()), QStringList());
    // The "vanished" row deleted readme.txt from version 1.0 itself, so the earlier snapshot
    // cannot match there.
    if (failure != "vanished")
        QCOMPARE(snapshotTree(scene.parent + "/1.0"), installedBefore);
}

void DeltaUpdateTest::fetchedBytesRefused_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<ZipProblem::Kind>("kind");
    QTest::newRow("a range one byte late") << "shift" << ZipProblem::Kind::Inconsistent;
    QTest::newRow("a range cut short") << "short" << ZipProblem::Kind::Truncated;
    QTest::newRow("a range too long") << "long" << ZipProblem::Kind::Inconsistent;
    QTest::newRow("bytes of the old archive") << "old" << ZipProblem::Kind::Inconsistent;
}

void DeltaUpdateTest::fetchedBytesRefused()
{
    QFETCH(QString, spoil);
    QFETCH(ZipProblem::Kind, kind);

    const QList<TreeItem> first = firstVersion(true);
    const QList<TreeItem> next = changed(first, "added and removed");
    Scene scene;
    QVERIFY(installFirst(scene, Maker::InfoZip, {}, first, next));
    const QByteArray old = readAll(scene.dir.filePath("1.0.zip"));
    // The spoiler is applied to each range as it comes up, and the assembly stops at the first one
    // refused.
    const Update update = deltaUpdate(scene.archive, scene.parent, "1.0", "2.0", scene.dir.path(),
                                      QString(), [&](const FetchRange& range, QByteArray sent) {
                                          // One byte is dropped and one added, so the length is
                                          // right and the shift must be noticed from the content.
                                          if (spoil == "shift")
                                              return sent.mid(1) + "x";
                                          if (spoil == "short")
                                              return sent.left(sent.size() - 1);
                                          if (spoil == "long")
                                              return sent + "x";
                                          // The old archive may end before the range does, and mid
                                          // then gives fewer bytes. Padding to the full size keeps
                                          // this row from passing for a mere short range.
                                          return old.mid(int(range.start), int(range.size()))
                                              .leftJustified(int(range.size()), 'x');
                                      });
    QCOMPARE(update.assembly.kind, kind);
    QVERIFY(!QFileInfo::exists(scene.parent + "/2.0"));
}

void DeltaUpdateTest::rangesTakenAgain()
{
    const QList<TreeItem> first = firstVersion(true);
    // Changing each file leaves nothing to reuse, so the whole content of the new version passes
    // through ranges that were rewound.
    const QList<TreeItem> next = changed(first, "everything");
    Scene scene;
    QVERIFY(installFirst(scene, Maker::InfoZip, {"-P", "s3cret"}, first, next));
    // The empty spoiler sends the bytes unaltered; the final true makes assemble rewind each range
    // halfway.
    const Update update = deltaUpdate(scene.archive, scene.parent, "1.0", "2.0", scene.dir.path(),
                                      scene.password, {}, true);
    QVERIFY2(update.assembly.ok(), qPrintable(update.assembly.reason));
    QVERIFY2(update.result.ok(), qPrintable(update.result.reason));
    const QStringList differences =
        snapshotDifferences(snapshotTree(scene.reference), snapshotTree(scene.parent + "/2.0"));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join("\n")));
}

void DeltaUpdateTest::linkOrCopy()
{
    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("a"), {treeFile("f", "content", 0640)}));
    QCOMPARE(FileLink::linkOrCopy(dir.filePath("a/f"), dir.filePath("linked")),
             FileLink::Outcome::Linked);
    struct stat one, two;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("a/f")).constData(), &one), 0);
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("linked")).constData(), &two), 0);
    // Equal inode numbers show two names for one file, where comparing contents would accept a
    // copy. Both paths lie in the same work folder, so the numbers can be compared.
    QCOMPARE(one.st_ino, two.st_ino);
    // Where no link can be made: a copy with the same mode, and the source as it was.
    QVERIFY(FileLink::copy(dir.filePath("a/f"), dir.filePath("copied")));
    QCOMPARE(readAll(dir.filePath("copied")), QByteArray("content"));
    QCOMPARE(QFile::permissions(dir.filePath("copied")), QFile::permissions(dir.filePath("a/f")));
    // The destination now exists, and copy must refuse it instead of overwriting.
    QVERIFY(!FileLink::copy(dir.filePath("a/f"), dir.filePath("copied")));
    // With no source there is nothing to link or copy, and the failure must not leave an empty
    // destination behind.
    QCOMPARE(FileLink::linkOrCopy(dir.filePath("missing"), dir.filePath("x")),
             FileLink::Outcome::Failed);
    QVERIFY(!QFileInfo::exists(dir.filePath("x")));
}

// Runs the tests under QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(DeltaUpdateTest)
#include "tst_deltaupdate.moc"
