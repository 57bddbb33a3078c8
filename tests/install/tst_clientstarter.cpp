/*
 * Checks how ClientStarter picks an executable from a version folder by wildcard, and how it
 * launches a given path. Picking is tested on real files in a TestWorkDir. Launching is tested
 * with a replacement starter that only notes the path and, except on Windows, with a shell script
 * that really runs.
 */
#include "clientstarter.h"
#include "testworkdir.h"

#include <QtTest>

// Finding and starting an installed client's executable.
class ClientStarterTest : public QObject
{
    Q_OBJECT

private slots:
    void firstMatch_data();
    void firstMatch();
    void replacedStarterSeesThePath();
#ifndef Q_OS_WIN
    void startsDetachedInItsFolder();
#endif
};

void ClientStarterTest::firstMatch_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen");
    // Plain character order would put "B.exe" first, since capitals sort before small letters.
    QTest::newRow("name order ignores case") << QStringList{"B.exe", "a.exe"} << "*.exe"
                                             << "a.exe";
    QTest::newRow("wildcard ignores case") << QStringList{"readme.txt", "GAME.EXE"} << "*.exe"
                                           << "GAME.EXE";
    QTest::newRow("DirectX") << QStringList{"game_gl.exe", "game_dx.exe", "a.exe"} << "*_dx.exe"
                             << "game_dx.exe";
    QTest::newRow("OpenGL") << QStringList{"game_gl.exe", "game_dx.exe", "a.exe"} << "*_gl.exe"
                            << "game_gl.exe";
    QTest::newRow("nothing matches") << QStringList{"game.bin"} << "*.exe"
                                     << "";
}

void ClientStarterTest::firstMatch()
{
    QFETCH(QStringList, files);
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    TestWorkDir dir;
    for (const QString& file : files)
        QVERIFY(dir.write("S/C/1.0/" + file, "MZ"));
    QCOMPARE(ClientStarter::firstMatch("S/C/1.0", filter),
             chosen.isEmpty() ? QString() : "S/C/1.0/" + chosen);
}

void ClientStarterTest::replacedStarterSeesThePath()
{
    QStringList started;
    // setStarter() returns the starter it replaces. That one has to be put back, because the
    // replacement refers to a local list that ends with this test.
    const ClientStarter::Starter previous = ClientStarter::setStarter([&](const QString& path) {
        started << path;
        return true;
    });
    QVERIFY(ClientStarter::start("/games/S/C/1.0/a.exe"));
    ClientStarter::setStarter(previous);
    QCOMPARE(started, QStringList{"/games/S/C/1.0/a.exe"});
}

#ifndef Q_OS_WIN
void ClientStarterTest::startsDetachedInItsFolder()
{
    TestWorkDir dir;
    // A stand-in client that tells where it was started.
    QVERIFY(dir.write("S/C/1.0/client.exe", "#!/bin/sh\npwd > started-in.txt\n"));
    // Without the owner's execute permission the system would refuse to run the script.
    QVERIFY(QFile::setPermissions("S/C/1.0/client.exe",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(ClientStarter::start("S/C/1.0/client.exe"));
    // The script runs on its own after start() returns, hence the retry. The expected path is
    // canonical because the temporary folder may be reached through a link.
    QTRY_COMPARE(dir.read("S/C/1.0/started-in.txt").trimmed(),
                 QFileInfo("S/C/1.0").canonicalFilePath().toUtf8());
}
#endif

QTEST_GUILESS_MAIN(ClientStarterTest)
#include "tst_clientstarter.moc"
