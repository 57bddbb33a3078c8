/*
 * Builds real archives, reads them with ZipDirectory and checks the entries or the kind of problem
 * found. Archives come from zip through zipTree, from Python through craft and pythonArchive, or
 * from such files with single fields overwritten by put16 and put32. Reading takes either
 * readFile, or the two steps behind a remote read: readEnd on the tail, then a ZipDirectory made
 * from the directory's bytes and that end. The helpers that build archives return an error text,
 * so an empty string means success. Tests that need files each work in their own TestWorkDir.
 */
#include "testworkdir.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QJsonObject>
#include <QtTest>

#include <algorithm>

// Lets the enum travel through QVariant, which addColumn and QFETCH need to carry it in a test
// table.
Q_DECLARE_METATYPE(ZipProblem::Kind)

// The central directory of archives made by Info-ZIP's zip, read the way the
// launcher reads it over Range requests, against Python's zipfile reading the
// same file; every kind of archive the reader must refuse, and which of them
// a full install can still read; the checks a full install makes with it.
class ZipDirectoryTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesAnotherReader_data();
    void matchesAnotherReader();
    void tailAloneFindsTheDirectory();
    void zip64Everywhere();
    void refused_data();
    void refused();
    void shortDirectory();
    void emptyArchive();
    void safePaths_data();
    void safePaths();
    void writtenByPython_data();
    void writtenByPython();
    void zip64RecordBeforeTheTail();
    void unsafeNames_data();
    void unsafeNames();
    void pathsThroughLinks();
    void unpackedSize();
};

namespace {

// The tree mixes what a reader may get wrong: data that deflates well and data that does not, an
// empty file, an empty folder, a name outside ASCII and modes other than the usual ones.
// matchesAnotherReader looks up secret.cfg by name and expects its mode 0600, so that entry has to
// stay.
QList<TreeItem> clientTree(bool big, bool link = true)
{
    QList<TreeItem> items{
        treeFile("game.exe", QByteArray("MZ").append(noise(3000, 1)), 0755),
        treeFile("readme.txt", QByteArray(5000, 'r')),
        treeFile("empty.dat", QByteArray()),
        treeFile("secret.cfg", "key=1\n", 0600),
        treeFolder("data", 0750),
        treeFile("data/levels/one.map", noise(2000, 2)),
        treeFolder("data/empty"),
        treeFile("donn\u00e9es/caf\u00e9.txt", "accents"),
    };
    if (link) // zip cannot store a link through a pipe
        items << treeLink("game-link", "game.exe");
    // Noise hardly compresses, so these 200000 bytes keep the archive large even when deflated.
    if (big) // past the tail read first, so the directory needs a read of its own
        items << treeFile("data/big.pak", noise(200000, 3));
    return items;
}

// A file that cannot be opened gives the same empty result as an empty file, so callers notice a
// failure only through their later checks.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates the file, so a shorter version of an archive leaves no old
// bytes behind its end.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ZIP stores numbers with the low byte first: 0x1234 is written as 34 12. Both bytes must already
// lie inside the array, since the helper is meant to overwrite a field and not to move what
// follows it.
void put16(QByteArray& bytes, qint64 at, quint16 value)
{
    bytes[int(at)] = char(value & 0xFF);
    bytes[int(at + 1)] = char(value >> 8);
}

// The low half goes first, so 0x01020304 becomes 04 03 02 01.
void put32(QByteArray& bytes, qint64 at, quint32 value)
{
    put16(bytes, at, quint16(value & 0xFFFF));
    put16(bytes, at + 2, quint16(value >> 16));
}

// Entries written by Python exactly as named, each stored, with Unix modes.
// An entry may carry a Unicode path field with another name; with "zip64",
// every size and offset above 0 goes into ZIP64 fields and records.
const char craftProgram[] = R"(
import json, struct, sys, warnings, zipfile, zlib
warnings.simplefilter("ignore")
if sys.argv[3] == "zip64":
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for e in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(e[0], (2020, 1, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = e[2] << 16
        if len(e) > 3:
            u = e[3].encode()
            info.extra = struct.pack("<HHBI", 0x7075, 5 + len(u), 1, zlib.crc32(e[0].encode())) + u
        z.writestr(info, e[1].encode())
)";

// Each entry is name, content, and optionally a mode and a Unicode path. The JSON is put together
// by hand and escapes nothing but backslashes in the name, so quotes in any field, or backslashes
// in the others, would break it. The mode stands unquoted and must be decimal text, as JSON has no
// octal: {"d/", "x", "16877"} becomes ["d/","x",16877]. Left out, it is 33188, which is 0100644, a
// regular file.
QString craft(const QString& path, const QList<QStringList>& entries, bool zip64 = false)
{
    QStringList json;
    for (const QStringList& e : entries) {
        QStringList fields{QStringLiteral("\"%1\"").arg(QString(e[0]).replace("\\", "\\\\")),
                           QStringLiteral("\"%1\"").arg(e[1]), e.value(2, "33188")};
        if (e.size() > 3)
            fields << QStringLiteral("\"%1\"").arg(e[3]);
        json << QLatin1Char('[') + fields.join(',') + QLatin1Char(']');
    }
    return runPython(QString::fromLatin1(craftProgram),
                     {path, QLatin1Char('[') + json.join(',') + QLatin1Char(']'),
                      zip64 ? QStringLiteral("zip64") : QStringLiteral("classic")});
}

// Where the n-th central record starts, in a well-formed archive.
qint64 recordAt(const QString& path, int n)
{
    // Central records lie back to back, so the start of record n is the directory's offset plus
    // the sizes of the n records before it. The file on disk must still be intact; refused()
    // therefore changes its copy in memory and writes it out last.
    const ZipDirectory directory = ZipDirectory::readFile(path);
    qint64 at = directory.end().directoryOffset;
    for (int i = 0; i < n; ++i)
        at += directory.entries().at(i).record.size();
    return at;
}

} // namespace

void ZipDirectoryTest::matchesAnotherReader_data()
{
    // Columns are fetched by name, but the values of a row are matched to them by position, so a
    // new column needs a value at the same place in every row.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<bool>("big");
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<bool>("zip64");
    QTest::newRow("deflated") << QStringList() << false << true << QByteArray() << false;
    QTest::newRow("stored") << QStringList{"-0"} << false << true << QByteArray() << false;
    QTest::newRow("password") << QStringList{"-P", "pw"} << false << true << QByteArray() << false;
    QTest::newRow("ZIP64 records") << QStringList{"-fz"} << false << true << QByteArray() << true;
    QTest::newRow("data descriptors (through a pipe)")
        << QStringList() << true << true << QByteArray() << false;
    QTest::newRow("data descriptors and password")
        << QStringList{"-P", "pw"} << true << true << QByteArray() << false;
    QTest::newRow("no folder entries")
        << QStringList{"-D"} << false << true << QByteArray() << false;
    QTest::newRow("smaller than the tail")
        << QStringList() << false << false << QByteArray() << false;
    // The comment holds an end record's signature that must not be taken for the real one.
    QTest::newRow("comment with a false end record")
        << QStringList() << false << true << QByteArray("release PK\x05\x06 notes\n") << false;
}

void ZipDirectoryTest::matchesAnotherReader()
{
    QFETCH(QStringList, options);
    QFETCH(bool, streamed);
    QFETCH(bool, big);
    QFETCH(QByteArray, comment);
    QFETCH(bool, zip64);

    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("tree"), clientTree(big, !streamed)));
    const QString archive = dir.filePath("client.zip");
    QCOMPARE(zipTree(dir.filePath("tree"), archive, options, {"."}, streamed), QString());
    // Python's zipfile takes the comment's false signature for the real one,
    // so it reads the archive before the comment is added.
    QJsonArray expected = pythonListing(archive);
    if (!comment.isEmpty()) {
        QByteArray bytes = readAll(archive);
        // The end record is 22 bytes long and its last two hold the comment's length. As the
        // archive has no comment yet, they are also the last two bytes of the file. For the
        // 19-byte comment of the table they become 13 00.
        put16(bytes, bytes.size() - 2, quint16(comment.size()));
        QVERIFY(writeAll(archive, bytes + comment));
    }
    // Makes sure that the row tests what it claims: a big archive must exceed the tail, so that
    // the directory is fetched separately, and a small one must fit into it.
    QCOMPARE(QFileInfo(archive).size() > ZipDirectory::TailSize, big);

    const ZipDirectory directory = ZipDirectory::readFile(archive);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.end().zip64, zip64);

    QVERIFY(!expected.isEmpty());
    // The last element of the listing is no entry but an object with the directory's start. Taking
    // it off leaves one element for each entry, which the size comparison and the loops below rely
    // on.
    const qint64 startDir =
        qint64(expected.takeAt(expected.size() - 1).toObject()["startDir"].toDouble());
    QCOMPARE(directory.end().directoryOffset, startDir);
    QCOMPARE(directory.entries().size(), expected.size());

    // Where an entry ends follows from the order of the offsets in the file, which need not be the
    // order of the directory, hence the sorting. The directory's start is added last so that the
    // final entry has a successor too: offsets 0, 500 and start 900 give the extents 0 to 500 and
    // 500 to 900.
    QVector<qint64> offsets;
    for (const QJsonValue& value : expected)
        offsets << qint64(value.toObject()["offset"].toDouble());
    std::sort(offsets.begin(), offsets.end());
    offsets << startDir;

    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject want = expected[i].toObject();
        const ZipEntry& entry = directory.entries()[i];
        const QString name = want["name"].toString();
        QCOMPARE(entry.path, name);
        QCOMPARE(int(entry.flags), want["flags"].toInt());
        QCOMPARE(int(entry.method), want["method"].toInt());
        // Compared as doubles because an unsigned 32-bit value can be too large for toInt, while a
        // double holds whole numbers exactly up to 2^53.
        QCOMPARE(double(entry.crc32), want["crc"].toDouble());
        QCOMPARE(double(entry.compressedSize), want["compressedSize"].toDouble());
        QCOMPARE(double(entry.uncompressedSize), want["size"].toDouble());
        QCOMPARE(double(entry.localHeaderOffset), want["offset"].toDouble());
        QCOMPARE(double(entry.externalAttributes), want["attributes"].toDouble());
        QCOMPARE(entry.madeOnUnix(), want["system"].toInt() == 3);
        // The expected type comes from the name alone: clientTree has a single link, and folders
        // are listed with a slash at the end.
        const ZipEntry::Type type = name == "game-link"  ? ZipEntry::Type::Symlink
                                    : name.endsWith('/') ? ZipEntry::Type::Directory
                                                         : ZipEntry::Type::File;
        QCOMPARE(entry.type, type);
        // An entry's bytes reach to the next entry, or to the directory.
        const int k = int(offsets.indexOf(entry.localHeaderOffset));
        QCOMPARE(entry.extentEnd, offsets[k + 1]);
        // The record read back, and the offset where the record says it is kept.
        QCOMPARE(entry.record.left(4), QByteArray("PK\x01\x02"));
        qint64 stored = 0;
        // Goes from the highest byte down, as the field is stored low byte first: 10 02 00 00
        // gives 0, 0, 2 and then 0x210, or 528. The field has 8 bytes if the offset is in a ZIP64
        // field, otherwise 4. Without uchar, bytes from 0x80 up would be negative and spoil the
        // sum.
        for (int b = (entry.offsetIs64 ? 8 : 4) - 1; b >= 0; --b)
            stored = (stored << 8) | uchar(entry.record[entry.offsetFieldAt + b]);
        QCOMPARE(stored, entry.localHeaderOffset);
    }
    // The result is used without a check against end(), which holds as long as clientTree puts
    // secret.cfg into every tree.
    const auto secret = std::find_if(directory.entries().begin(), directory.entries().end(),
                                     [](const ZipEntry& e) { return e.path == "secret.cfg"; });
    QCOMPARE(secret->unixPermissions(), 0600);
    QCOMPARE(secret->isEncrypted(), options.contains("-P"));
}

void ZipDirectoryTest::tailAloneFindsTheDirectory()
{
    // What the launcher has after its first Range request: the tail only.
    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("tree"), clientTree(true)));
    const QString archive = dir.filePath("client.zip");
    QCOMPARE(zipTree(dir.filePath("tree"), archive, {"-fz"}), QString());
    const QByteArray bytes = readAll(archive);
    // The whole file's size goes along with the tail because the offsets in the end records count
    // from the start of the file, and the tail alone does not tell where it begins.
    const ZipEnd end =
        ZipDirectory::readEnd(bytes.right(int(ZipDirectory::TailSize)), bytes.size());
    QVERIFY2(end.problem.ok(), qPrintable(end.problem.reason));
    QVERIFY(end.zip64);
    QCOMPARE(end.fileSize, qint64(bytes.size()));
    const ZipDirectory directory(bytes.mid(int(end.directoryOffset), int(end.directorySize)), end);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.entries().size(), int(end.entryCount));
    // One less, for the element of the listing that holds the directory's start.
    QCOMPARE(directory.entries().size(), pythonListing(archive).size() - 1);
}

void ZipDirectoryTest::zip64Everywhere()
{
    // Offsets kept in ZIP64 fields, which a copy of an entry must move there.
    TestWorkDir dir;
    const QString archive = dir.filePath("client.zip");
    // The modes are octal constants turned into decimal text for craft. The last entry carries a
    // Unicode path field beside its ZIP64 field, and since it repeats the entry's own name it is
    // accepted; a differing one is refused, as the "unicode other" case shows.
    QCOMPARE(craft(archive,
                   {{"a", "first"},
                    {"b/", "", QString::number(040755)},
                    {"b/c", "second"},
                    {"u.txt", "same", "33188", "u.txt"}},
                   true),
             QString());
    const ZipDirectory directory = ZipDirectory::readFile(archive);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QVERIFY(directory.end().zip64);
    QJsonArray expected = pythonListing(archive);
    expected.removeLast();
    QCOMPARE(directory.entries().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const ZipEntry& entry = directory.entries()[i];
        QCOMPARE(entry.path, expected[i].toObject()["name"].toString());
        QCOMPARE(double(entry.localHeaderOffset), expected[i].toObject()["offset"].toDouble());
        QCOMPARE(double(entry.uncompressedSize), expected[i].toObject()["size"].toDouble());
        // The first entry lies at 0, which needs no ZIP64 field.
        QCOMPARE(entry.offsetIs64, i > 0);
    }
}

void ZipDirectoryTest::refused_data()
{
    // The text in "how" picks the branch in refused() that builds the archive, so each row needs a
    // branch there, and an unknown text ends in QFAIL. The kind does not settle whether the
    // entries are readable: bzip2 and a misplaced ZIP64 record are both Unsupported, yet the
    // entries can be read in the first case alone.
    QTest::addColumn<QString>("how");
    QTest::addColumn<ZipProblem::Kind>("kind");
    // Whether the entries can still be read, for a full install to check.
    QTest::addColumn<bool>("readable");
    using K = ZipProblem::Kind;
    QTest::newRow("random bytes") << "random" << K::NotZip << false;
    QTest::newRow("two bytes") << "short" << K::NotZip << false;
    QTest::newRow("empty") << "empty" << K::NotZip << false;
    QTest::newRow("cut in half") << "half" << K::NotZip << false;
    QTest::newRow("bytes after the end record") << "trailing" << K::NotZip << false;
    QTest::newRow("a program before the archive") << "prefix" << K::Inconsistent << false;
    QTest::newRow("second disk") << "disk" << K::MultiDisk << false;
    QTest::newRow("one entry more counted than written") << "count" << K::Inconsistent << false;
    QTest::newRow("directory offset past the end") << "offset" << K::Inconsistent << false;
    QTest::newRow("record signature spoilt") << "signature" << K::Inconsistent << false;
    QTest::newRow("entry over the next one") << "overlap" << K::Inconsistent << false;
    QTest::newRow("ZIP64 record out of place") << "zip64 locator" << K::Unsupported << false;
    QTest::newRow("bzip2") << "bzip2" << K::Unsupported << true;
    QTest::newRow("strong encryption flag") << "strong" << K::Unsupported << true;
    QTest::newRow("a pipe") << "fifo" << K::Unsupported << true;
    QTest::newRow("a folder with data") << "folder data" << K::Unsupported << true;
    QTest::newRow("a name that is not UTF-8") << "latin1" << K::Unsupported << true;
    QTest::newRow("another name in the Unicode path field")
        << "unicode other" << K::Unsupported << true;
    QTest::newRow("../ in a name") << "dotdot" << K::UnsafePath << true;
    QTest::newRow("absolute name") << "absolute" << K::UnsafePath << true;
    QTest::newRow("backslash") << "backslash" << K::UnsafePath << true;
    QTest::newRow("drive letter") << "drive" << K::UnsafePath << true;
    QTest::newRow("same name twice") << "twice" << K::DuplicatePath << true;
    QTest::newRow("names that differ in case") << "case" << K::DuplicatePath << true;
    QTest::newRow("a file that is also a folder") << "file folder" << K::DuplicatePath << true;
}

// Takes one of three ways to the archive: plain bytes, a crafted or specially zipped archive, or a
// sound small archive with one thing altered. Whichever it was, the archive is then read from disk
// and must yield the expected kind, a reason in words, and entries exactly when it counts as
// readable.
void ZipDirectoryTest::refused()
{
    QFETCH(QString, how);
    QFETCH(ZipProblem::Kind, kind);
    QFETCH(bool, readable);

    TestWorkDir dir;
    const QString archive = dir.filePath("client.zip");
    const QString tree = dir.filePath("tree");
    QVERIFY(writeTree(tree, clientTree(false)));
    // Zips the small tree when called, not here, so the cases that make their archive another way
    // do not run zip.
    auto zipped = [&](const QStringList& options = {}) { return zipTree(tree, archive, options); };
    QByteArray bytes;
    if (how == "random") {
        QVERIFY(writeAll(archive, noise(70000, 9)));
    } else if (how == "short") {
        QVERIFY(writeAll(archive, "PK"));
    } else if (how == "empty") {
        QVERIFY(writeAll(archive, QByteArray()));
    } else if (how == "bzip2") {
        QCOMPARE(zipped({"-Z", "bzip2"}), QString());
    } else if (how == "fifo") {
        // The type bits 0010000 mark a named pipe, which is neither file, folder nor link.
        QCOMPARE(craft(archive, {{"pipe", "", QString::number(0010644)}}), QString());
    } else if (how == "folder data") {
        QCOMPARE(craft(archive, {{"d/", "x", QString::number(0040755)}}), QString());
    } else if (how == "dotdot") {
        QCOMPARE(craft(archive, {{"ok", "1"}, {"a/../../x", "2"}}), QString());
    } else if (how == "absolute") {
        QCOMPARE(craft(archive, {{"/etc/x", "1"}}), QString());
    } else if (how == "backslash") {
        QCOMPARE(craft(archive, {{"a\\b", "1"}}), QString());
    } else if (how == "drive") {
        QCOMPARE(craft(archive, {{"C:x", "1"}}), QString());
    } else if (how == "unicode other") {
        // The first entry repeats its own name and is fine; the second makes the archive fail. The
        // expected kind is Unsupported and not UnsafePath, even though the other name has ../ in
        // it.
        QCOMPARE(
            craft(archive, {{"a.txt", "1", "33188", "a.txt"}, {"b.txt", "2", "33188", "../b.txt"}}),
            QString());
    } else if (how == "twice") {
        QCOMPARE(craft(archive, {{"a.txt", "1"}, {"a.txt", "2"}}), QString());
    } else if (how == "case") {
        // On a file system that ignores case, as is usual on Windows, both names would be one file
        // and the second would overwrite the first.
        QCOMPARE(craft(archive, {{"Data/A.txt", "1"}, {"data/a.TXT", "2"}}), QString());
    } else if (how == "file folder") {
        // Unpacking would need "a" to be a file and a folder at the same time.
        QCOMPARE(craft(archive, {{"a", "1"}, {"a/b", "2"}}), QString());
    } else if (how == "latin1") {
        QCOMPARE(craft(archive, {{"Qname.txt", "1"}}), QString());
        // Written as ASCII first, then changed in the local header and the central record alike.
        // One byte replaces one byte, so no offset moves. In UTF-8, E9 must be followed by
        // continuation bytes, which the letter n is not.
        QVERIFY(writeAll(archive, readAll(archive).replace("Qname", "\xe9name")));
    } else if (how == "zip64 locator") {
        QCOMPARE(zipped({"-fz"}), QString());
        bytes = readAll(archive);
        // Counted from the end there are the end record of 22 bytes, the ZIP64 locator of 20 and
        // the ZIP64 end record of 56. The locator keeps that record's offset at byte 8, and it is
        // set 8 too low. In an archive of 10000 bytes the locator is at 9958, the record at 9902,
        // and 9894 is written. Overwriting the low four bytes is enough, as the upper four are
        // zero in so small a file.
        const int locator = bytes.size() - 22 - 20;
        put32(bytes, locator + 8, quint32(bytes.size() - 22 - 20 - 56 - 8));
        QVERIFY(writeAll(archive, bytes));
    } else {
        QCOMPARE(zipped(), QString());
        bytes = readAll(archive);
        // Without a comment the end record is the last 22 bytes, and the fixed distances from it
        // below depend on that.
        const int end = bytes.size() - 22;
        if (how == "trailing") {
            bytes += "junk!";
        } else if (how == "half") {
            bytes = bytes.left(bytes.size() / 2);
        } else if (how == "offset") {
            // Bytes 16 to 19 hold the directory's offset and 19 is the highest, so the offset
            // becomes at least 0x7F000000, about 2 GiB, far past the end of this file.
            bytes[end + 19] = char(0x7f);
        } else if (how == "signature") {
            // Spoils the last of the four signature bytes in the second record, so the reader gets
            // through a good record before it meets the bad one.
            bytes[int(recordAt(archive, 1)) + 3] = 0;
        } else if (how == "prefix") {
            // The stored offsets stay as they were, so each now points 100 bytes before the place
            // it means.
            bytes.prepend(noise(100, 4));
        } else if (how == "disk") {
            // Sets both the number of this disk and that of the disk where the directory starts.
            put16(bytes, end + 4, 1);
            put16(bytes, end + 6, 1);
        } else if (how == "count") {
            // The entries on this disk and the entries in total are raised together, so the two
            // counts still agree and only the records themselves contradict them. Reading the low
            // byte is enough for a tree of far fewer than 256 entries.
            put16(bytes, end + 8, quint16(uchar(bytes[end + 8]) + 1));
            put16(bytes, end + 10, quint16(uchar(bytes[end + 10]) + 1));
        } else if (how == "overlap") {
            // Byte 42 of a central record holds the offset of the local header. With 0 there, the
            // second entry claims the place where the first one lies.
            put32(bytes, recordAt(archive, 1) + 42, 0);
        } else if (how == "strong") {
            // The flags are at byte 8 of a central record, and 0x40 is the bit for strong
            // encryption.
            const qint64 at = recordAt(archive, 0) + 8;
            put16(bytes, at, quint16(uchar(bytes[int(at)]) | 0x40));
        } else {
            QFAIL("unknown case");
        }
        QVERIFY(writeAll(archive, bytes));
    }

    const ZipDirectory directory = ZipDirectory::readFile(archive);
    QVERIFY(!directory.ok());
    QCOMPARE(directory.problem().kind, kind);
    QVERIFY(!directory.problem().reason.isEmpty());
    QCOMPARE(directory.readable(), readable);
    // Entries that could not be read in full must not be handed out at all, so a caller never
    // works with part of a directory.
    QCOMPARE(directory.entries().isEmpty(), !readable);
}

void ZipDirectoryTest::shortDirectory()
{
    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("tree"), clientTree(false)));
    const QString archive = dir.filePath("client.zip");
    QCOMPARE(zipTree(dir.filePath("tree"), archive), QString());
    const QByteArray bytes = readAll(archive);
    // The small archive serves whole as its own tail, so no separate read is needed.
    const ZipEnd end = ZipDirectory::readEnd(bytes, bytes.size());
    QVERIFY(end.problem.ok());
    // A server that sent less than was asked for.
    const ZipDirectory directory(bytes.mid(int(end.directoryOffset), int(end.directorySize) - 1),
                                 end);
    QCOMPARE(directory.problem().kind, ZipProblem::Kind::Truncated);
    // A tail that claims more than the file holds.
    QCOMPARE(ZipDirectory::readEnd(bytes, bytes.size() - 1).problem.kind,
             ZipProblem::Kind::Inconsistent);
}

void ZipDirectoryTest::emptyArchive()
{
    // Signature and 18 zero bytes make the 22 bytes of an end record that counts no entries, with
    // a directory of size 0 and no comment. That is a valid archive, so an empty list of entries
    // is no error by itself.
    const QByteArray bytes = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    const ZipEnd end = ZipDirectory::readEnd(bytes, bytes.size());
    QVERIFY(end.problem.ok());
    const ZipDirectory directory(QByteArray(), end);
    QVERIFY(directory.ok());
    QVERIFY(directory.entries().isEmpty());
}

// The rules apply to the parts between slashes: ".." is refused as a whole part but allowed within
// a name, as in "a..b". An empty part is refused in "data//x", yet one slash at the end is fine,
// since that is how folders are named.
void ZipDirectoryTest::safePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "game.exe" << true;
    QTest::newRow("nested") << "data/levels/one.map" << true;
    QTest::newRow("folder") << "data/" << true;
    QTest::newRow("dots inside a name") << "a..b/c.d" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/game.exe" << false;
    QTest::newRow("parent") << "../game.exe" << false;
    QTest::newRow("parent inside") << "data/../../x" << false;
    QTest::newRow("dot") << "./game.exe" << false;
    QTest::newRow("empty part") << "data//x" << false;
    QTest::newRow("only a slash") << "/" << false;
    QTest::newRow("backslash") << "data\\x" << false;
    QTest::newRow("drive") << "C:game.exe" << false;
    QTest::newRow("line feed") << "a\nb" << false;
}

void ZipDirectoryTest::safePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(ZipDirectory::isSafeRelativePath(path), safe);
}

namespace {

// An archive written by Python's zipfile; `zip64` lowers its limits so that
// a small archive carries the ZIP64 end record and ZIP64 extra fields, as
// one past 4 GiB or 65535 entries does. A comment goes at its end.
const char pythonProgram[] = R"(
import sys, zipfile
path, zip64, comment = sys.argv[1], sys.argv[2] == "1", sys.argv[3].encode()
if zip64:
    zipfile.ZIP64_LIMIT = 10
    zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("game.exe", b"MZ" * 1000)
    z.writestr(zipfile.ZipInfo("data/"), b"")
    info = zipfile.ZipInfo("data/caf\u00e9.txt")
    info.compress_type = zipfile.ZIP_STORED
    z.writestr(info, b"x" * 5000)
    z.comment = comment
)";

// The comment passes through a command line and is encoded as UTF-8 by Python, so it should be
// ASCII for its bytes to arrive unchanged. With zip64 the limits drop to 10 bytes and 1 entry,
// which the files of 2000 and 5000 bytes and the count of 3 exceed.
QString pythonArchive(const QString& path, bool zip64, const QByteArray& comment = QByteArray())
{
    return runPython(QString::fromLatin1(pythonProgram),
                     {path, zip64 ? "1" : "0", QString::fromLatin1(comment)});
}

bool unzipAccepts(const QString& path)
{
    QProcess unzip;
    // The -t option unpacks the entries without writing them and checks their CRC. Warnings also
    // give an exit code other than 0 and so count as a refusal.
    unzip.start("unzip", {"-tq", path});
    unzip.waitForFinished(30000);
    return unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

// Makes an entry without an archive, for the functions that take just a list. The type follows
// from the slash at the end, so it never gives a link; pathsThroughLinks crafts a real archive for
// that.
ZipEntry named(const QString& path, qint64 size = 0)
{
    ZipEntry entry;
    entry.path = path;
    entry.uncompressedSize = size;
    entry.type = path.endsWith('/') ? ZipEntry::Type::Directory : ZipEntry::Type::File;
    return entry;
}

} // namespace

void ZipDirectoryTest::writtenByPython_data()
{
    QTest::addColumn<bool>("zip64");
    QTest::addColumn<QByteArray>("comment");
    QTest::newRow("plain") << false << QByteArray();
    QTest::newRow("with a comment") << false << QByteArray("release 2.1.4, built on the farm");
    QTest::newRow("ZIP64") << true << QByteArray();
    QTest::newRow("ZIP64 with a comment") << true << QByteArray("release notes follow");
}

// Compares with fixed values known from pythonProgram, not with a listing, so an error shared by
// two readers would still show. Method 8 is deflate and 0 is stored, which is why the third entry
// has the same size, 5000, packed and unpacked.
void ZipDirectoryTest::writtenByPython()
{
    QFETCH(bool, zip64);
    QFETCH(QByteArray, comment);
    TestWorkDir dir;
    const QString path = dir.filePath("client.zip");
    QCOMPARE(pythonArchive(path, zip64, comment), QString());
    QVERIFY(unzipAccepts(path)); // what is read is a real archive

    const ZipDirectory directory = ZipDirectory::readFile(path);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.end().zip64, zip64);
    const QVector<ZipEntry>& entries = directory.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].path, QString("game.exe"));
    QCOMPARE(entries[0].method, quint16(8));
    QCOMPARE(entries[0].uncompressedSize, qint64(2000));
    QVERIFY(entries[0].compressedSize < 2000);
    QCOMPARE(entries[0].localHeaderOffset, qint64(0));
    QCOMPARE(entries[0].crc32, quint32(0x119d0960)); // binascii.crc32(b"MZ" * 1000)
    QCOMPARE(entries[1].type, ZipEntry::Type::Directory);
    QCOMPARE(entries[2].path, QString::fromUtf8("data/caf\xc3\xa9.txt"));
    QCOMPARE(entries[2].method, quint16(0));
    QCOMPARE(entries[2].compressedSize, qint64(5000));
    QVERIFY(entries[2].localHeaderOffset > entries[1].localHeaderOffset);
    QVERIFY(!entries[2].isEncrypted());

    // The data of each entry lies where the directory says: a local header.
    const QByteArray bytes = readAll(path);
    // PK 03 04 starts a local header, while the records of the central directory start with PK 01
    // 02.
    for (const ZipEntry& entry : entries)
        QCOMPARE(bytes.mid(int(entry.localHeaderOffset), 4), QByteArray("PK\x03\x04"));
}

void ZipDirectoryTest::zip64RecordBeforeTheTail()
{
    // Too short a tail ends before the ZIP64 end record it points to; the
    // tail the launcher fetches always holds it.
    TestWorkDir dir;
    const QString path = dir.filePath("client.zip");
    QCOMPARE(pythonArchive(path, true), QString());
    const QByteArray bytes = readAll(path);
    // 22 + 20 bytes cover the end record and the ZIP64 locator, and the record the locator points
    // to ends just before them. The size of the file shows that there is more to fetch, so the
    // problem is Truncated and not a broken archive.
    const ZipEnd cut = ZipDirectory::readEnd(bytes.right(22 + 20), bytes.size());
    QCOMPARE(cut.problem.kind, ZipProblem::Kind::Truncated);
    const ZipEnd end =
        ZipDirectory::readEnd(bytes.right(int(ZipDirectory::TailSize)), bytes.size());
    QVERIFY2(end.problem.ok(), qPrintable(end.problem.reason));
    QVERIFY(end.zip64);
    QCOMPARE(end.entryCount, qint64(3));
    const ZipDirectory directory(bytes.mid(int(end.directoryOffset), int(end.directorySize)), end);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.entries()[2].uncompressedSize, qint64(5000));
}

void ZipDirectoryTest::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("plain") << "game.exe" << false;
    QTest::newRow("nested") << "data/maps/one.map" << false;
    QTest::newRow("dots inside a name") << "data/..hidden../x" << false;
    QTest::newRow("parent") << "../evil.txt" << true;
    QTest::newRow("parent deep inside") << "data/../../evil.txt" << true;
    QTest::newRow("backslash parent") << "..\\..\\evil.txt" << true;
    QTest::newRow("absolute") << "/etc/evil" << true;
    QTest::newRow("absolute, backslash") << "\\Windows\\evil.dll" << true;
    QTest::newRow("drive letter") << "C:evil.exe" << true;
    QTest::newRow("a lone parent") << ".." << true;
}

void ZipDirectoryTest::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    // The harmless first entry shows that only the offending names are returned, spelt as they
    // stand in the archive.
    const QStringList found = ZipDirectory::unsafeNames({named("ok.txt"), named(name)});
    QCOMPARE(found, unsafe ? QStringList{name} : QStringList());
}

void ZipDirectoryTest::pathsThroughLinks()
{
    // Read from a real archive, so the link is told by the reader itself.
    TestWorkDir dir;
    const QString archive = dir.filePath("client.zip");
    // The first entry has the link mode 0120777 and its content is the link's target, so anything
    // unpacked below "data" would land in "elsewhere". The backslash name must be caught as well,
    // since Windows takes it for a separator. "lib" is a file and not a link, so "lib/ok.dll" is
    // not listed here, and "database/ok" merely begins with the same letters as the link.
    QCOMPARE(craft(archive, {{"data", "elsewhere", QString::number(0120777)},
                             {"lib", "x"},
                             {"data/evil.txt", "1"},
                             {"data\\deeper\\x", "2"},
                             {"lib/ok.dll", "3"},
                             {"database/ok", "4"}}),
             QString());
    const ZipDirectory directory = ZipDirectory::readFile(archive);
    QVERIFY(directory.readable());
    QCOMPARE(directory.entries()[0].type, ZipEntry::Type::Symlink);
    QCOMPARE(directory.entries()[1].type, ZipEntry::Type::File);
    QCOMPARE(ZipDirectory::unsafeNames(directory.entries()),
             (QStringList{"data/evil.txt", "data\\deeper\\x"}));
    // Nor can such an archive be taken entry by entry.
    QVERIFY(!directory.ok());
}

void ZipDirectoryTest::unpackedSize()
{
    // Each entry takes whole disk blocks.
    QCOMPARE(ZipDirectory::unpackedSize({}), qint64(0));
    // One byte takes a block of 4096, a file of exactly 4096 takes one block and not two, and the
    // folder adds nothing: 4096 + 4096 + 0 = 8192.
    QCOMPARE(ZipDirectory::unpackedSize({named("a", 1), named("b", 4096), named("c/")}),
             qint64(8192));
    // 5 GiB is already a whole number of blocks and does not fit in 32 bits, so a sum kept in an
    // int would fail here. The ll suffix makes the shift itself 64 bits wide.
    QCOMPARE(ZipDirectory::unpackedSize({named("big", 5ll << 30)}), qint64(5ll << 30));
}

// Creates a QCoreApplication without a GUI, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ZipDirectoryTest)
#include "tst_zipdirectory.moc"
