#include "testworkdir.h"
#include "zipdirectory.h"
#include "ziptree.h"

#include <QJsonObject>
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(ZipProblem::Kind)

// The central directory of archives made by Info-ZIP's zip, read the way the
// launcher reads it over Range requests, against Python's zipfile reading the
// same file; and every kind of archive the reader must refuse.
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
};

namespace {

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
    if (big) // past the tail read first, so the directory needs a read of its own
        items << treeFile("data/big.pak", noise(200000, 3));
    return items;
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

void put16(QByteArray& bytes, qint64 at, quint16 value)
{
    bytes[int(at)] = char(value & 0xFF);
    bytes[int(at + 1)] = char(value >> 8);
}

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
    const ZipDirectory directory = ZipDirectory::readFile(path);
    qint64 at = directory.end().directoryOffset;
    for (int i = 0; i < n; ++i)
        at += directory.entries().at(i).record.size();
    return at;
}

} // namespace

void ZipDirectoryTest::matchesAnotherReader_data()
{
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
        put16(bytes, bytes.size() - 2, quint16(comment.size()));
        QVERIFY(writeAll(archive, bytes + comment));
    }
    QCOMPARE(QFileInfo(archive).size() > ZipDirectory::TailSize, big);

    const ZipDirectory directory = ZipDirectory::readFile(archive);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.end().zip64, zip64);

    QVERIFY(!expected.isEmpty());
    const qint64 startDir =
        qint64(expected.takeAt(expected.size() - 1).toObject()["startDir"].toDouble());
    QCOMPARE(directory.end().directoryOffset, startDir);
    QCOMPARE(directory.entries().size(), expected.size());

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
        QCOMPARE(double(entry.crc32), want["crc"].toDouble());
        QCOMPARE(double(entry.compressedSize), want["compressedSize"].toDouble());
        QCOMPARE(double(entry.uncompressedSize), want["size"].toDouble());
        QCOMPARE(double(entry.localHeaderOffset), want["offset"].toDouble());
        QCOMPARE(double(entry.externalAttributes), want["attributes"].toDouble());
        QCOMPARE(entry.madeOnUnix(), want["system"].toInt() == 3);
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
        for (int b = (entry.offsetIs64 ? 8 : 4) - 1; b >= 0; --b)
            stored = (stored << 8) | uchar(entry.record[entry.offsetFieldAt + b]);
        QCOMPARE(stored, entry.localHeaderOffset);
    }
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
    const ZipEnd end =
        ZipDirectory::readEnd(bytes.right(int(ZipDirectory::TailSize)), bytes.size());
    QVERIFY2(end.problem.ok(), qPrintable(end.problem.reason));
    QVERIFY(end.zip64);
    QCOMPARE(end.fileSize, qint64(bytes.size()));
    const ZipDirectory directory(bytes.mid(int(end.directoryOffset), int(end.directorySize)), end);
    QVERIFY2(directory.ok(), qPrintable(directory.problem().reason));
    QCOMPARE(directory.entries().size(), int(end.entryCount));
    QCOMPARE(directory.entries().size(), pythonListing(archive).size() - 1);
}

void ZipDirectoryTest::zip64Everywhere()
{
    // Offsets kept in ZIP64 fields, which a copy of an entry must move there.
    TestWorkDir dir;
    const QString archive = dir.filePath("client.zip");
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
    QTest::addColumn<QString>("how");
    QTest::addColumn<ZipProblem::Kind>("kind");
    QTest::newRow("random bytes") << "random" << ZipProblem::Kind::NotZip;
    QTest::newRow("two bytes") << "short" << ZipProblem::Kind::NotZip;
    QTest::newRow("bytes after the end record") << "trailing" << ZipProblem::Kind::NotZip;
    QTest::newRow("a program before the archive") << "prefix" << ZipProblem::Kind::Inconsistent;
    QTest::newRow("second disk") << "disk" << ZipProblem::Kind::MultiDisk;
    QTest::newRow("one entry more counted than written")
        << "count" << ZipProblem::Kind::Inconsistent;
    QTest::newRow("entry over the next one") << "overlap" << ZipProblem::Kind::Inconsistent;
    QTest::newRow("ZIP64 record out of place") << "zip64 locator" << ZipProblem::Kind::Unsupported;
    QTest::newRow("bzip2") << "bzip2" << ZipProblem::Kind::Unsupported;
    QTest::newRow("strong encryption flag") << "strong" << ZipProblem::Kind::Unsupported;
    QTest::newRow("a pipe") << "fifo" << ZipProblem::Kind::Unsupported;
    QTest::newRow("a folder with data") << "folder data" << ZipProblem::Kind::Unsupported;
    QTest::newRow("a name that is not UTF-8") << "latin1" << ZipProblem::Kind::Unsupported;
    QTest::newRow("another name in the Unicode path field")
        << "unicode other" << ZipProblem::Kind::Unsupported;
    QTest::newRow("../ in a name") << "dotdot" << ZipProblem::Kind::UnsafePath;
    QTest::newRow("absolute name") << "absolute" << ZipProblem::Kind::UnsafePath;
    QTest::newRow("backslash") << "backslash" << ZipProblem::Kind::UnsafePath;
    QTest::newRow("drive letter") << "drive" << ZipProblem::Kind::UnsafePath;
    QTest::newRow("same name twice") << "twice" << ZipProblem::Kind::DuplicatePath;
    QTest::newRow("names that differ in case") << "case" << ZipProblem::Kind::DuplicatePath;
    QTest::newRow("a file that is also a folder")
        << "file folder" << ZipProblem::Kind::DuplicatePath;
}

void ZipDirectoryTest::refused()
{
    QFETCH(QString, how);
    QFETCH(ZipProblem::Kind, kind);

    TestWorkDir dir;
    const QString archive = dir.filePath("client.zip");
    const QString tree = dir.filePath("tree");
    QVERIFY(writeTree(tree, clientTree(false)));
    auto zipped = [&](const QStringList& options = {}) { return zipTree(tree, archive, options); };
    QByteArray bytes;
    if (how == "random") {
        QVERIFY(writeAll(archive, noise(70000, 9)));
    } else if (how == "short") {
        QVERIFY(writeAll(archive, "PK"));
    } else if (how == "bzip2") {
        QCOMPARE(zipped({"-Z", "bzip2"}), QString());
    } else if (how == "fifo") {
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
        QCOMPARE(
            craft(archive, {{"a.txt", "1", "33188", "a.txt"}, {"b.txt", "2", "33188", "../b.txt"}}),
            QString());
    } else if (how == "twice") {
        QCOMPARE(craft(archive, {{"a.txt", "1"}, {"a.txt", "2"}}), QString());
    } else if (how == "case") {
        QCOMPARE(craft(archive, {{"Data/A.txt", "1"}, {"data/a.TXT", "2"}}), QString());
    } else if (how == "file folder") {
        QCOMPARE(craft(archive, {{"a", "1"}, {"a/b", "2"}}), QString());
    } else if (how == "latin1") {
        QCOMPARE(craft(archive, {{"Qname.txt", "1"}}), QString());
        QVERIFY(writeAll(archive, readAll(archive).replace("Qname", "\xe9name")));
    } else if (how == "zip64 locator") {
        QCOMPARE(zipped({"-fz"}), QString());
        bytes = readAll(archive);
        const int locator = bytes.size() - 22 - 20;
        put32(bytes, locator + 8, quint32(bytes.size() - 22 - 20 - 56 - 8));
        QVERIFY(writeAll(archive, bytes));
    } else {
        QCOMPARE(zipped(), QString());
        bytes = readAll(archive);
        const int end = bytes.size() - 22;
        if (how == "trailing") {
            bytes += "junk!";
        } else if (how == "prefix") {
            bytes.prepend(noise(100, 4));
        } else if (how == "disk") {
            put16(bytes, end + 4, 1);
            put16(bytes, end + 6, 1);
        } else if (how == "count") {
            put16(bytes, end + 8, quint16(uchar(bytes[end + 8]) + 1));
            put16(bytes, end + 10, quint16(uchar(bytes[end + 10]) + 1));
        } else if (how == "overlap") {
            put32(bytes, recordAt(archive, 1) + 42, 0);
        } else if (how == "strong") {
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
    QVERIFY(directory.entries().isEmpty());
}

void ZipDirectoryTest::shortDirectory()
{
    TestWorkDir dir;
    QVERIFY(writeTree(dir.filePath("tree"), clientTree(false)));
    const QString archive = dir.filePath("client.zip");
    QCOMPARE(zipTree(dir.filePath("tree"), archive), QString());
    const QByteArray bytes = readAll(archive);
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
    const QByteArray bytes = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    const ZipEnd end = ZipDirectory::readEnd(bytes, bytes.size());
    QVERIFY(end.problem.ok());
    const ZipDirectory directory(QByteArray(), end);
    QVERIFY(directory.ok());
    QVERIFY(directory.entries().isEmpty());
}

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

QTEST_GUILESS_MAIN(ZipDirectoryTest)
#include "tst_zipdirectory.moc"
