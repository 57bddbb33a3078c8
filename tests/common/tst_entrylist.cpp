/*
 * Writes entry lists with EntryList::body() and EntryList::text(), reads them back with
 * EntryList::read(), and checks that damaged ones are refused with a reason. The body holds the
 * auth line and one line per entry; text() puts the heading and the archive's digest and size in
 * front of it. someEntries() feeds the round trip, while broken_data() starts from one good head
 * and one good line and spoils them row by row. unixMode() is tested apart from the list, on Qt's
 * permission flags.
 */
#include "entrylist.h"

#include <QtTest>

// The entry list beside each archive of a release: what the release tool
// writes reads back whole, and anything else is no list.
class EntryListTest : public QObject
{
    Q_OBJECT

private slots:
    void readsBackAsWritten();
    void broken_data();
    void broken();
    void unixMode();
};

namespace {

// 16 characters four times over make the 64 hexadecimal digits of a SHA-256 digest.
const QString digest = QStringLiteral("0123456789abcdef").repeated(4);

// The three entries cover a folder, marked by its final slash and without digest; a path with
// blanks and a size of 5 GiB, which 32 bits would cut to 1 GiB; and a name beyond ASCII whose size
// keeps its default.
QVector<EntryList::Entry> someEntries()
{
    EntryList::Entry folder;
    folder.path = "data/";
    folder.mode = 0750;
    EntryList::Entry file;
    file.path = "data/with blanks.pak";
    file.size = 5368709120;
    file.mode = 0644;
    file.sha256 = digest;
    EntryList::Entry program;
    program.path = QString::fromUtf8("caf\xc3\xa9.exe");
    program.mode = 0755;
    program.sha256 = QString(64, 'f');
    return {folder, file, program};
}

} // namespace

void EntryListTest::readsBackAsWritten()
{
    const QVector<EntryList::Entry> entries = someEntries();
    const QString text =
        EntryList::text(QString(64, 'a'), 1234, EntryList::body(QString(40, 'b'), entries));
    // This pins the written form itself, which a round trip alone would not: a folder's line has
    // "-" for the digest, 0 for the size and the mode as four octal digits.
    QVERIFY(text.startsWith("kestrune-publish entries 1\narchive " + QString(64, 'a') +
                            " 1234\nauth " + QString(40, 'b') + "\n- 0 0750 data/\n"));
    EntryList::List list;
    QString why;
    QVERIFY2(EntryList::read(text, &list, &why), qPrintable(why));
    QCOMPARE(list.archiveSha256, QString(64, 'a'));
    QCOMPARE(list.archiveSize, qint64(1234));
    QCOMPARE(list.authDigest, QString(40, 'b'));
    QCOMPARE(list.entries.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list.entries[i].path, entries[i].path);
        QCOMPARE(list.entries[i].size, entries[i].size);
        QCOMPARE(list.entries[i].mode, entries[i].mode);
        QCOMPARE(list.entries[i].sha256, entries[i].sha256);
    }
    QVERIFY(list.entries[0].isFolder());
    // Writing what was read must give the same body byte for byte.
    QCOMPARE(EntryList::body(list.authDigest, list.entries),
             EntryList::body(QString(40, 'b'), entries));
    // Unguarded.
    QVERIFY(EntryList::read(EntryList::text(QString(64, 'a'), 1, EntryList::body(QString(), {})),
                            &list));
    // A list without auth digest and without entries is still a valid list, not a failure. The
    // call also shows that the reason argument may be left out.
    QVERIFY(list.authDigest.isEmpty());
    QVERIFY(list.entries.isEmpty());
}

void EntryListTest::broken_data()
{
    QTest::addColumn<QString>("text");
    // "auth -" stands for no auth digest; the "good" row proves that this head reads.
    const QString head = "kestrune-publish entries 1\narchive " + digest + " 10\nauth -\n";
    const QString line = digest + " 3 0644 a.txt\n";
    QTest::newRow("good") << head + line; // the one that reads, as a control
    QTest::newRow("empty") << "";
    QTest::newRow("another heading") << head.mid(1) + line;
    // Dropping only the final line end must be enough for a refusal, since a list cut off in
    // transit can look just like this.
    QTest::newRow("no last line end") << head + line.chopped(1);
    QTest::newRow("no archive line") << "kestrune-publish entries 1\nauth -\n" + line;
    // The replacement works on a copy, so the rows after it still use the whole head. The digest
    // is left with 63 digits.
    QTest::newRow("short archive digest")
        << QString(head).replace(digest + " 10", digest.mid(1) + " 10");
    QTest::newRow("no auth line") << head.left(head.indexOf("auth")) + line;
    QTest::newRow("upper-case digest") << head + line.toUpper();
    QTest::newRow("no path") << head + digest + " 3 0644 \n";
    // 9 and 8 are no octal digits, so 0948 cannot be a mode.
    QTest::newRow("mode not octal") << head + digest + " 3 0948 a.txt\n";
    QTest::newRow("negative size") << head + digest + " -3 0644 a.txt\n";
    // This row and the next hold the two halves of one rule: a path ending in a slash has "-" for
    // its digest, any other path must have a real one.
    QTest::newRow("folder with a digest") << head + digest + " 0 0755 d/\n";
    QTest::newRow("file without one") << head + "- 3 0644 a.txt\n";
    QTest::newRow("twice") << head + line + line;
}

void EntryListTest::broken()
{
    QFETCH(QString, text);
    EntryList::List list;
    QString why;
    // The row's name decides what is expected, so renaming the "good" row would turn its check
    // round.
    const bool good = QString(QTest::currentDataTag()) == "good";
    QCOMPARE(EntryList::read(text, &list, &why), good);
    // A reason is given exactly when the list is refused.
    QCOMPARE(why.isEmpty(), good);
}

void EntryListTest::unixMode()
{
    // Owner 4 + 2, group 4 and others 4 give 0644.
    QCOMPARE(EntryList::unixMode(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ReadOther),
             0644);
    // Owner 4 + 1, group 1 and others 1 give 0511. The two User flags describe the current user's
    // access, not the file's mode, and must add nothing.
    QCOMPARE(EntryList::unixMode(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ExeGroup | QFileDevice::ExeOther |
                                 QFileDevice::ReadUser | QFileDevice::WriteUser),
             0511);
}

QTEST_GUILESS_MAIN(EntryListTest)
#include "tst_entrylist.moc"
