/*
 * Checks ZipDirectory against archives that Python writes, damaged copies of them, and entries
 * built by hand. readFile takes a whole file; parseEnd and parseEntries work in two steps on
 * pieces, where parseEnd may first ask for an earlier start through needFrom. unsafeNames and
 * unpackedSize need just a list of entries, so their tests touch no disk. The expected sizes,
 * names and order come from the script in makeArchive; a change there must be carried into the
 * tests.
 */
#include "archives.h"
#include "testworkdir.h"
#include "zipdirectory.h"

#include <QProcess>
#include <QtTest>

// Reading a ZIP archive's central directory, as the unpacking checks do
// before unzip runs, and as a delta update will from the end of an archive
// fetched with range requests.
class ZipDirectoryTest : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatZipWrote_data();
    void readsWhatZipWrote();
    void endRecordInPieces();
    void damaged_data();
    void damaged();
    void unsafeNames_data();
    void unsafeNames();
    void pathsThroughLinks();
    void unpackedSize();
};

namespace {

using Entry = ZipDirectory::Entry;

// An archive written by Python's zipfile; `zip64` lowers its limits so that
// a small archive carries the ZIP64 end record and ZIP64 extra fields, as
// one past 4 GiB or 65535 entries does. A comment goes at its end.
bool makeArchive(const QString& path, bool zip64, const QByteArray& comment)
{
    static const char script[] = R"(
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
    QProcess python;
    python.start("/usr/bin/python3", {"-c", QString::fromLatin1(script), path, zip64 ? "1" : "0",
                                      QString::fromLatin1(comment)});
    python.waitForFinished(30000);
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

bool unzipAccepts(const QString& path)
{
    QProcess unzip;
    // -t tests the entries without unpacking them. Exit code 1, which unzip gives for mere
    // warnings, counts as a refusal too.
    unzip.start("unzip", {"-tq", path});
    unzip.waitForFinished(30000);
    return unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Entry named(const QString& name, quint64 size = 0)
{
    Entry entry;
    entry.name = name;
    entry.uncompressedSize = size;
    return entry;
}

} // namespace

void ZipDirectoryTest::readsWhatZipWrote_data()
{
    QTest::addColumn<bool>("zip64");
    QTest::addColumn<QByteArray>("comment");
    QTest::newRow("plain") << false << QByteArray();
    // A comment follows the fixed 22 bytes of the end record, so the record cannot be found by
    // just counting back from the end of the file.
    QTest::newRow("with a comment") << false << QByteArray("release 2.1.4, built on the farm");
    QTest::newRow("ZIP64") << true << QByteArray();
    QTest::newRow("ZIP64 with a comment") << true << QByteArray("release notes follow");
}

void ZipDirectoryTest::readsWhatZipWrote()
{
    QFETCH(bool, zip64);
    QFETCH(QByteArray, comment);
    TestWorkDir dir;
    const QString path = dir.filePath("client.zip");
    QVERIFY(makeArchive(path, zip64, comment));
    QVERIFY(unzipAccepts(path)); // what is read is a real archive

    QVector<Entry> entries;
    QString error;
    QVERIFY2(ZipDirectory::readFile(path, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].name, QString("game.exe"));
    QCOMPARE(entries[0].method, quint16(8));
    // The same numbers must come out for the ZIP64 rows, where the 32-bit size fields hold a
    // marker and the real sizes stand in the extra field.
    QCOMPARE(entries[0].uncompressedSize, quint64(2000));
    QVERIFY(entries[0].compressedSize < 2000);
    QCOMPARE(entries[0].localHeaderOffset, quint64(0));
    QCOMPARE(entries[0].crc32, quint32(0x119d0960)); // binascii.crc32(b"MZ" * 1000)
    QVERIFY(entries[1].isDirectory());
    QCOMPARE(entries[2].name, QString::fromUtf8("data/caf\xc3\xa9.txt"));
    QCOMPARE(entries[2].method, quint16(0));
    QCOMPARE(entries[2].compressedSize, quint64(5000));
    QVERIFY(entries[2].localHeaderOffset > entries[1].localHeaderOffset);
    QVERIFY(!entries[2].isEncrypted());

    // The data of each entry lies where the directory says: a local header.
    const QByteArray bytes = fileBytes(path);
    for (const Entry& entry : entries)
        QCOMPARE(bytes.mid(int(entry.localHeaderOffset), 4), QByteArray("PK\x03\x04"));
}

void ZipDirectoryTest::endRecordInPieces()
{
    // A delta update fetches the end first; the ZIP64 record may lie before it.
    TestWorkDir dir;
    const QString path = dir.filePath("client.zip");
    QVERIFY(makeArchive(path, true, QByteArray()));
    const QByteArray bytes = fileBytes(path);
    const quint64 size = quint64(bytes.size());

    ZipDirectory::End end;
    QString error;
    // 42 bytes hold the end record of 22 and the ZIP64 locator of 20, but not the ZIP64 record
    // that the locator points to. That counts as success: needFrom then gives the file offset to
    // read from.
    QVERIFY2(ZipDirectory::parseEnd(bytes.right(22 + 20), size, &end, &error), qPrintable(error));
    QVERIFY(end.needFrom > 0);
    QVERIFY(end.needFrom < qint64(size) - 42);
    const QByteArray longer = bytes.mid(int(end.needFrom));
    // The size passed stays that of the whole file, as the offsets in the archive count from its
    // start, not from that of the piece.
    QVERIFY2(ZipDirectory::parseEnd(longer, size, &end, &error), qPrintable(error));
    QCOMPARE(end.needFrom, qint64(-1));
    QVERIFY(end.zip64);
    QCOMPARE(end.entryCount, quint64(3));

    QVector<Entry> entries;
    QVERIFY2(ZipDirectory::parseEntries(bytes.mid(int(end.directoryOffset), int(end.directorySize)),
                                        end, &entries, &error),
             qPrintable(error));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[2].uncompressedSize, quint64(5000));
}

void ZipDirectoryTest::damaged_data()
{
    QTest::addColumn<QString>("how");
    // The word picks the change made in damaged(); one without a branch there would leave the
    // archive whole and fail the test.
    QTest::newRow("cut in half") << "half";
    QTest::newRow("not a ZIP") << "page";
    QTest::newRow("empty") << "empty";
    QTest::newRow("directory offset past the end") << "offset";
    QTest::newRow("more entries than the directory can hold") << "count";
    QTest::newRow("entry signature spoilt") << "entry";
}

void ZipDirectoryTest::damaged()
{
    QFETCH(QString, how);
    TestWorkDir dir;
    const QString path = dir.filePath("client.zip");
    QVERIFY(makeArchive(path, false, QByteArray()));
    QByteArray bytes = fileBytes(path);
    const int endAt = bytes.lastIndexOf("PK\x05\x06");
    const int directoryAt = bytes.indexOf("PK\x01\x02");
    QVERIFY(endAt > 0 && directoryAt > 0);
    // Numbers in a ZIP are little-endian, so the high byte comes last. Byte 19 of the end record
    // tops the directory offset: 0x7f makes it at least 0x7f000000, about 2 GB. Bytes 9 and 11 top
    // the two entry counts, changed alike so that they agree: 3 becomes 0x7003 = 28675, at 46
    // bytes or more each. Byte 3 of the first directory header ends its signature.
    if (how == "half")
        bytes = bytes.left(bytes.size() / 2);
    else if (how == "page")
        bytes = "<html><body>Maintenance</body></html>";
    else if (how == "empty")
        bytes.clear();
    else if (how == "offset")
        bytes[endAt + 19] = char(0x7f);
    else if (how == "count")
        bytes[endAt + 11] = bytes[endAt + 9] = char(0x70);
    else if (how == "entry")
        bytes[directoryAt + 3] = 0;
    QVERIFY(dir.write("client.zip", bytes));

    QVector<Entry> entries;
    QString error;
    QVERIFY(!ZipDirectory::readFile(path, &entries, &error));
    QVERIFY(!error.isEmpty());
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
    // ok.txt must stay out of the list, and an unsafe name comes back as written, backslashes
    // included.
    const QStringList found = ZipDirectory::unsafeNames({named("ok.txt"), named(name)});
    QCOMPARE(found, unsafe ? QStringList{name} : QStringList());
}

void ZipDirectoryTest::pathsThroughLinks()
{
    Entry link = named("data");
    link.madeBy = 3 << 8;                     // Unix
    // The upper 16 bits hold the Unix mode: octal 0120000 is the type of a link, 0100000 that of a
    // regular file.
    link.externalAttributes = 0120777u << 16; // a link
    Entry regular = named("lib");
    regular.madeBy = 3 << 8;
    regular.externalAttributes = 0100644u << 16;
    // Names below the link are reported, with either separator. The link itself is not, nor is
    // database/ok, which merely begins with the same letters.
    const QStringList found =
        ZipDirectory::unsafeNames({link, regular, named("data/evil.txt"), named("data\\deeper\\x"),
                                   named("lib/ok.dll"), named("database/ok")});
    QCOMPARE(found, (QStringList{"data/evil.txt", "data\\deeper\\x"}));
    QVERIFY(link.isSymbolicLink());
    QVERIFY(!regular.isSymbolicLink());
}

void ZipDirectoryTest::unpackedSize()
{
    // Each entry takes whole disk blocks.
    QCOMPARE(ZipDirectory::unpackedSize({}), quint64(0));
    // 1 byte takes a block of 4096, 4096 bytes take exactly one and the folder none: 8192.
    QCOMPARE(ZipDirectory::unpackedSize({named("a", 1), named("b", 4096), named("c/")}),
             quint64(8192));
    // 5 GiB does not fit into 32 bits, and is a whole number of blocks already.
    QCOMPARE(ZipDirectory::unpackedSize({named("big", 5ull << 30)}), quint64(5ull << 30));
}

QTEST_GUILESS_MAIN(ZipDirectoryTest)
#include "tst_zipdirectory.moc"
