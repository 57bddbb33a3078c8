/*
 * Checks how a helper program's path is resolved against the launcher's folder, and how the
 * version number and the manifest key are read from environment variables. The environment is
 * shared by the whole process, so the latter two tests set or unset their variable before each
 * call and unset it afterwards.
 */
#include "buildconfig.h"

#include <QtTest>

// Build values: compiled-in defaults, overridden by the environment.
class BuildConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void besideProgram_data();
    void besideProgram();
    void launcherVersion_data();
    void launcherVersion();
    void manifestKey_data();
    void manifestKey();
};

void BuildConfigTest::besideProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("result");
    // The leading "./" is dropped in the joining, so the result has no "/./" in it.
    QTest::newRow("Windows default: beside the launcher")
        << "./unzip.exe"
        << "C:/Program Files/Kestrune Online Launcher"
        << "C:/Program Files/Kestrune Online Launcher/unzip.exe";
    // The slash inside is what separates this relative path from the bare name below, which is not
    // joined.
    QTest::newRow("a folder below the launcher's") << "tools/unzip"
                                                   << "/opt/k"
                                                   << "/opt/k/tools/unzip";
    QTest::newRow("bare name: looked up on PATH") << "unzip"
                                                  << "/opt/k"
                                                  << "unzip";
    QTest::newRow("absolute path kept") << "/usr/bin/unzip"
                                        << "/opt/k"
                                        << "/usr/bin/unzip";
    // Joining with an empty folder would give "/unzip.exe", a path at the root, so the program
    // stays as it was.
    QTest::newRow("no program folder known") << "./unzip.exe"
                                             << ""
                                             << "./unzip.exe";
}

void BuildConfigTest::besideProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, result);
    QCOMPARE(BuildConfig::besideProgram(program, folder), result);
}

void BuildConfigTest::launcherVersion_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<int>("version");
    // A null QByteArray stands for an unset variable, as opposed to one set to empty text.
    QTest::newRow("not set: the built-in 1") << QByteArray() << 1;
    QTest::newRow("a newer launcher") << QByteArray("3") << 3;
    QTest::newRow("blank space around") << QByteArray(" 4\n") << 4;
    QTest::newRow("not a number: the built-in 1") << QByteArray("two") << 1;
}

void BuildConfigTest::launcherVersion()
{
    QFETCH(QByteArray, environment);
    QFETCH(int, version);
    // Each row has to establish its own starting state, because a failing QCOMPARE returns before
    // the unset at the end.
    if (environment.isNull())
        qunsetenv("KESTRUNE_LAUNCHER_VERSION");
    else
        qputenv("KESTRUNE_LAUNCHER_VERSION", environment);
    QCOMPARE(BuildConfig::launcherVersion(), version);
    qunsetenv("KESTRUNE_LAUNCHER_VERSION");
}

void BuildConfigTest::manifestKey_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("key");
    // 32 bytes make 44 base64 characters, the last one "=" as padding.
    const QByteArray key = QByteArray(32, 'k').toBase64();
    QTest::newRow("not set: no key, nothing checked") << QByteArray() << "";
    QTest::newRow("a key") << key << QString::fromLatin1(key);
    // Only the space and line break around the key go; the base64 text itself must come back
    // unchanged.
    QTest::newRow("blank space around") << " " + key + "\n" << QString::fromLatin1(key);
}

void BuildConfigTest::manifestKey()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, key);
    if (environment.isNull())
        qunsetenv("KESTRUNE_MANIFEST_KEY");
    else
        qputenv("KESTRUNE_MANIFEST_KEY", environment);
    // The key is compared as base64 text, not as the 32 bytes it encodes.
    QCOMPARE(BuildConfig::manifestKey(), key);
    qunsetenv("KESTRUNE_MANIFEST_KEY");
}

QTEST_APPLESS_MAIN(BuildConfigTest)
#include "tst_buildconfig.moc"
