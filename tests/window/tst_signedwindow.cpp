/*
 * Runs the whole path from publishing to the window: a fresh key signs a demo release, a local
 * server hands it out, and a testform fetches and judges it. The base address and the public key
 * reach the window through environment variables, which have to be set before it is built.
 * Fetching goes on in the background, so the tests wait for its first visible effect and then
 * check the rest.
 */
#include "../config/messagecatcher.h"
#include "acceptedserial.h"
#include "backgroundwork.h"
#include "demorelease.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The window of a launcher built with the publisher's key, against the demo
// release made and signed by kestrune-publish: the release counts, and the
// same release with one byte changed does not, which the window says.
class SignedWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void signedReleaseCounts();
    void tamperedReleaseIsSaidSo();

private:
    bool serveRelease(QTemporaryDir& folder, QString* publicKey);
};

void SignedWindowTest::initTestCase()
{
    initLauncherResources();
}

// Qt Test calls this after each test, failed ones too, so a key does not carry over to the next.
// Background work is waited for before the environment changes.
void SignedWindowTest::cleanup()
{
    BackgroundWork::waitForDone();
    qunsetenv("KESTRUNE_MANIFEST_KEY");
}

// Makes only the key and the empty site folder. Starting the server and publishing are left to the
// caller, because the release needs the server's address.
bool SignedWindowTest::serveRelease(QTemporaryDir& folder, QString* publicKey)
{
    *publicKey = makePublisherKey(folder.filePath("publisher.key"));
    return !publicKey->isEmpty() && QDir().mkpath(folder.filePath("site"));
}

void SignedWindowTest::signedReleaseCounts()
{
    QTemporaryDir folder;
    QString publicKey;
    QVERIFY(serveRelease(folder, &publicKey));
    LauncherServer server(folder.filePath("site"));
    QVERIFY(publishDemoRelease(folder.filePath("site"), server.url(), {},
                               folder.filePath("publisher.key")));
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    qputenv("KESTRUNE_MANIFEST_KEY", publicKey.toLatin1());

    TestWorkDir dir;
    testform w;
    QTRY_VERIFY_WITH_TIMEOUT(w.manifestsApplied == 1, 20000);
    QVERIFY(!w.offline);
    QVERIFY(!w.offlineLine || w.offlineLine->isHidden());
    QCOMPARE(w.clientInfos.keys().size(), 3);
    QVERIFY(w.clientInfos.value("Aurora").value("Official").sha256.size() == 64);
    QCOMPARE(AcceptedSerial().highest(), qint64(1));
    // The signature file may be written after the manifest is applied, so this check waits too.
    QTRY_VERIFY(QFileInfo::exists(dir.filePath("offline.txt.sig")));
}

void SignedWindowTest::tamperedReleaseIsSaidSo()
{
    QTemporaryDir folder;
    QString publicKey;
    QVERIFY(serveRelease(folder, &publicKey));
    LauncherServer server(folder.filePath("site"));
    QVERIFY(publishDemoRelease(folder.filePath("site"), server.url(), {},
                               folder.filePath("publisher.key")));
    // Someone between the publisher and the players points an archive elsewhere.
    QFile served(folder.filePath("site/launcher.xml"));
    QVERIFY(served.open(QIODevice::ReadWrite));
    QByteArray bytes = served.readAll();
    // One digit changes and the length stays the same, so writing from the start overwrites the
    // file exactly, with no old bytes left at its end. The signature file still belongs to the
    // former bytes.
    bytes.replace("clients/Aurora/Official/2.1.4.zip", "clients/Aurora/Official/2.1.5.zip");
    QVERIFY(served.seek(0) && served.write(bytes) == bytes.size());
    served.close();
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());
    qputenv("KESTRUNE_MANIFEST_KEY", publicKey.toLatin1());

    MessageCatcher messages;
    TestWorkDir dir;
    testform w;
    // Keeps a second try from changing the label while it is being checked.
    w.manifestFetch->setRetrySchedule({60000});
    const QString said = "The server sent a manifest the publisher did not sign "
                         "(its signature does not match it).";
    QTRY_COMPARE_WITH_TIMEOUT(w.ui->labelConnecting->text(), said, 20000);
    QVERIFY(!w.ui->labelConnecting->isHidden());
    QVERIFY(w.offlineLine && !w.offlineLine->isHidden());
    QCOMPARE(w.offlineLine->text(), "Offline: " + said + " Click here to try again.");
    QVERIFY(w.clientInfos.isEmpty());
    QVERIFY(!messages.containing(said).isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("offline.txt")));
    // A refused manifest must not raise the accepted serial; 0 means that none has been taken yet.
    QCOMPARE(AcceptedSerial().highest(), qint64(0));
}

QTEST_MAIN(SignedWindowTest)
#include "tst_signedwindow.moc"
