/*
 * Checks that settings text reaches the disk in the locale's encoding, reads back with plain line
 * ends, and outlives a failed write. The tests create a TestWorkDir first and then use the bare
 * name settings.txt, so that object must exist before the first read or write. The locale codec is
 * shared by the whole process, which is why cleanup() puts it back after each test function and
 * data row.
 */
#include "settingsfile.h"
#include "testworkdir.h"

#include <QDir>
#include <QTextCodec>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void writeEncoding_data();
    void writeEncoding();
    void readTranslatesLineEnds();
    void readMissingFile();
    void failedWriteKeepsPreviousFile();
};

void SettingsFileTest::cleanup()
{
    // A null codec makes Qt pick the locale's own codec again. This runs even when a check has
    // ended the test early, so a failed Latin-1 row cannot affect the next one.
    QTextCodec::setCodecForLocale(nullptr);
}

void SettingsFileTest::writeEncoding_data()
{
    QTest::addColumn<QByteArray>("localeCodec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("plain") << QByteArray("UTF-8") << "ServerA|Official|true|"
                           << QByteArray("ServerA|Official|true|");
    // É is the two bytes c3 89 in UTF-8 but the single byte c9 in Latin-1, so the same text tells
    // the two encodings apart.
    QTest::newRow("utf-8 locale") << QByteArray("UTF-8") << "Été|Bêta|false|"
                                  << QByteArray("\xc3\x89t\xc3\xa9|B\xc3\xaata|false|");
    QTest::newRow("latin-1 locale")
        << QByteArray("ISO-8859-1") << "Été|Bêta|false|" << QByteArray("\xc9t\xe9|B\xeata|false|");
}

void SettingsFileTest::writeEncoding()
{
    QFETCH(QByteArray, localeCodec);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QTextCodec* codec = QTextCodec::codecForName(localeCodec);
    // An unknown codec name gives null, and setting that would quietly test the machine's own
    // locale instead.
    QVERIFY(codec);
    QTextCodec::setCodecForLocale(codec);
    TestWorkDir dir;
    QVERIFY(SettingsFile::write("settings.txt", text));
    // No byte-order mark, no line end: exactly the text in the locale's encoding.
    QCOMPARE(dir.read("settings.txt"), bytes);
    QString back;
    QVERIFY(SettingsFile::read("settings.txt", &back));
    QCOMPARE(back, text);
}

void SettingsFileTest::readTranslatesLineEnds()
{
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true\r\n"));
    QString text;
    QVERIFY(SettingsFile::read("settings.txt", &text));
    QCOMPARE(text, QStringLiteral("ServerA|Official|true\n"));
}

void SettingsFileTest::readMissingFile()
{
    TestWorkDir dir;
    QString text = QStringLiteral("untouched");
    QVERIFY(!SettingsFile::read("settings.txt", &text));
    // "." exists but is a directory, so opening it as a file has to fail too, and a failed read
    // must leave the output string as it was.
    QVERIFY(!SettingsFile::read(".", &text));
    QCOMPARE(text, QStringLiteral("untouched"));
}

void SettingsFileTest::failedWriteKeepsPreviousFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make the disk look full");
#else
    TestWorkDir dir;
    const QByteArray previous("ServerA|Official|true|");
    QVERIFY(dir.write("settings.txt", previous));

    // A file size limit fails the write part way, as a full disk would.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit tight = saved;
    // The new text is 41 bytes long, so 8 bytes are used up before it is complete.
    tight.rlim_cur = 8;
    // By default SIGXFSZ ends the process. When it is ignored, the write call returns an error
    // instead, which is what the test needs.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString error;
    const bool written =
        SettingsFile::write("settings.txt", "A much longer server name|Official|false|", &error);
    // Limit and handler are restored before any check, because a failing check returns at once and
    // would leave the rest of the run under the 8-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY(error.contains("settings.txt"));
    QCOMPARE(dir.read("settings.txt"), previous);
    // Hidden files are listed as well, so a temporary file left behind by the failed write would
    // show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.txt"});

    // Nothing is stuck: the next write goes through.
    QVERIFY(SettingsFile::write("settings.txt", "ServerB|Beta|false|"));
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerB|Beta|false|"));
#endif
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
