/*
 * Checks the key, signing and verifying commands by starting the program and looking at its exit
 * code, its two outputs and the files it leaves. Exit code 0 means done, 1 that verify refused a
 * manifest, and 2 that the arguments or an input could not be used. Most tests begin with makeKey,
 * which leaves a key file in the folder and returns the public key. Keys and signatures are also
 * checked with Ed25519 inside the test, so the program is not its own sole witness.
 */
#include "ed25519.h"
#include "manifestwriter.h"
#include "publishfixture.h"

#include <QTemporaryDir>
#include <QtTest>

// keygen, sign and verify, through the real program.
class PublishTest : public QObject
{
    Q_OBJECT

private slots:
    void keygen();
    void keygenNeverOverwrites();
    void signAndVerify();
    void verifyRefuses_data();
    void verifyRefuses();
    void signRefusesWhatIsNoManifest();
    void wrongArguments_data();
    void wrongArguments();

private:
    QString makeKey(const QTemporaryDir& dir, const QString& name = QStringLiteral("key"));
    QTemporaryDir m_dir;
};

QString PublishTest::makeKey(const QTemporaryDir& dir, const QString& name)
{
    const PublishRun run = runPublish({"keygen", dir.filePath(name)});
    // An empty string means that keygen failed. The trimming takes off the line end, so the text
    // can go straight back in as an argument.
    return run.exitCode == 0 ? run.out.trimmed() : QString();
}

void PublishTest::keygen()
{
    QTemporaryDir dir;
    const PublishRun run = runPublish({"keygen", dir.filePath("publisher.key")});
    QCOMPARE(run.exitCode, 0);
    // One line on standard output: the public key, as the build value takes it.
    const QString publicKey = run.out.trimmed();
    // Exactly one line end, so a script can take the whole output as the key; the hints go to
    // standard error.
    QCOMPARE(run.out.count('\n'), 1);
    QCOMPARE(Ed25519::fromText(publicKey.toLatin1(), Ed25519::PublicKeyLength).size(), 32);
    QVERIFY(run.err.contains("KESTRUNE_MANIFEST_KEY"));

    const QFileInfo file(dir.filePath("publisher.key"));
    // Qt reports the rights of the current user beside those of the owner. They are masked out
    // here, which leaves mode 0600: nobody else may read the secret.
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // The seed in the file stands for the printed public key.
    const QByteArray seed = readFile(file.filePath()).split('\n').value(1);
    // The second line of the file holds the seed. Deriving the public key from it again shows that
    // the file and the printed key belong together.
    QCOMPARE(
        Ed25519::toText(Ed25519::fromSeed(Ed25519::fromText(seed, Ed25519::SeedLength)).publicKey),
        publicKey.toLatin1());
    // A second key must differ from the first, as it would not if the seed were fixed.
    QVERIFY(makeKey(dir, "other") != publicKey);
}

void PublishTest::keygenNeverOverwrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("key");
    QVERIFY(!makeKey(dir).isEmpty());
    // Kept to show that the refused run left the old key byte for byte, since losing it would end
    // signing under that public key.
    const QByteArray before = readFile(path);
    const PublishRun again = runPublish({"keygen", path});
    QCOMPARE(again.exitCode, 2);
    QVERIFY2(again.err.contains("never overwritten"), qPrintable(again.err));
    QCOMPARE(readFile(path), before);
    // Not through a link either.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("dangling")));
    // The link points at a file that does not exist. A check that follows links would call the
    // name free and then write the secret to "elsewhere".
    QCOMPARE(runPublish({"keygen", dir.filePath("dangling")}).exitCode, 2);
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere")));
}

void PublishTest::signAndVerify()
{
    QTemporaryDir dir;
    const QString publicKey = makeKey(dir);
    ManifestDocument document;
    // A serial other than 1, so that the 3 in the output of verify must come from the manifest.
    document.serial = 3;
    // Has no digest on purpose: sign has to warn about it and still succeed.
    document.clients << ClientInfo("1.0", "https://cdn.example/a.zip", "Official", "Aurora");
    const QString manifest = dir.filePath("launcher.xml");
    QVERIFY(writeFile(manifest, writeManifest(document)));

    const PublishRun sign = runPublish({"sign", dir.filePath("key"), manifest});
    QCOMPARE(sign.exitCode, 0);
    // Signed, and told that a launcher with the key will not offer the
    // client without a digest.
    QVERIFY2(sign.err.contains("Aurora Official: no sha256"), qPrintable(sign.err));
    // The signature lies beside the manifest under the same name plus ".sig", as text that decodes
    // to 64 bytes. It covers the bytes of the file as they stand.
    const QByteArray signature = readFile(manifest + ".sig");
    QVERIFY(Ed25519::verify(Ed25519::fromText(publicKey.toLatin1(), 32), readFile(manifest),
                            Ed25519::fromText(signature, 64)));

    const PublishRun verify = runPublish({"verify", publicKey, manifest});
    QCOMPARE(verify.exitCode, 0);
    QVERIFY2(verify.out.contains("signed by the key, serial 3"), qPrintable(verify.out));
    // The public key may come from a file too.
    QVERIFY(writeFile(dir.filePath("key.pub"), publicKey.toLatin1() + '\n'));
    // The file ends in a line end, which verify has to ignore.
    QCOMPARE(runPublish({"verify", dir.filePath("key.pub"), manifest}).exitCode, 0);
}

void PublishTest::verifyRefuses_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    // Exit code 1 is for a manifest that fails the check, 2 for a key argument that is no public
    // key. Scripts can tell the two apart.
    QTest::newRow("one byte of the manifest changed") << "tamper" << 1 << "does not match";
    QTest::newRow("no signature file") << "unsigned" << 1 << "no signature";
    QTest::newRow("a signature that is not base64") << "garbage" << 1 << "not a signature";
    QTest::newRow("signed by another key") << "stranger" << 1 << "does not match";
    QTest::newRow("expired") << "expired" << 1 << "expired at 2001-01-01T00:00:00Z";
    QTest::newRow("the secret key instead of the public one") << "secret" << 2 << "secret key";
    QTest::newRow("no key at all") << "nokey" << 2 << "not a public key";
}

void PublishTest::verifyRefuses()
{
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString publicKey = makeKey(dir);
    ManifestDocument document;
    // Set before signing, so the signature is good and the time alone leads to the refusal.
    if (change == "expired")
        document.expires = QDateTime::fromString("2001-01-01T00:00:00Z", Qt::ISODate);
    const QString manifest = dir.filePath("launcher.xml");
    QVERIFY(writeFile(manifest, writeManifest(document)));
    QString signer = QStringLiteral("key");
    // Signed with a second key but verified with the first: a sound signature by the wrong signer.
    if (change == "stranger") {
        QVERIFY(!makeKey(dir, "stranger").isEmpty());
        signer = QStringLiteral("stranger");
    }
    QCOMPARE(runPublish({"sign", dir.filePath(signer), manifest}).exitCode, 0);
    if (change == "tamper") {
        QByteArray bytes = readFile(manifest);
        // Swaps the first "v" of "version" for a "V" after signing. The length stays the same, so
        // just the content can give it away.
        bytes[bytes.indexOf("version")] = 'V';
        QVERIFY(writeFile(manifest, bytes));
    } else if (change == "unsigned") {
        QVERIFY(QFile::remove(manifest + ".sig"));
    } else if (change == "garbage") {
        // What a web server may answer in place of a missing signature file.
        QVERIFY(writeFile(manifest + ".sig", "<html>404</html>"));
    } else if (change == "secret") {
        // verify also takes a file as its key, so this path is read and has to be recognised as
        // the secret half.
        publicKey = dir.filePath("key");
    } else if (change == "nokey") {
        publicKey = "no-key";
    }
    const PublishRun run = runPublish({"verify", publicKey, manifest});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
}

void PublishTest::signRefusesWhatIsNoManifest()
{
    QTemporaryDir dir;
    QVERIFY(!makeKey(dir).isEmpty());
    // The open "br" and "p" tags make this page broken XML, so it cannot be read as a manifest.
    QVERIFY(writeFile(dir.filePath("page.html"), "<html><body><p>Bad gateway<br></body></html>"));
    const PublishRun run = runPublish({"sign", dir.filePath("key"), dir.filePath("page.html")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("does not read as a manifest"), qPrintable(run.err));
    // No signature may appear for a refused file, or the page could be published as signed.
    QVERIFY(!QFileInfo::exists(dir.filePath("page.html.sig")));
}

void PublishTest::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"publish"};
    QTest::newRow("keygen without a file") << QStringList{"keygen"};
    QTest::newRow("sign with one argument") << QStringList{"sign", "key"};
    // Too many arguments are refused as well, not silently dropped.
    QTest::newRow("verify with three") << QStringList{"verify", "a", "b", "c"};
    QTest::newRow("release without OUT") << QStringList{"release", "src"};
    QTest::newRow("release with an unknown option") << QStringList{"release", "a", "b", "--sign"};
    QTest::newRow("release with --key and no file") << QStringList{"release", "a", "b", "--key"};
    QTest::newRow("a secret key file that does not exist")
        << QStringList{"sign", "/nonexistent/key", "launcher.xml"};
}

void PublishTest::wrongArguments()
{
    QFETCH(QStringList, arguments);
    // Runs in an empty folder, so the relative names in the rows match no real file and anything
    // written by mistake lands there.
    const PublishRun run = runPublish(arguments, m_dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
    // Complaints go to standard error, so a script reading standard output never takes one for a
    // key.
    QVERIFY(run.out.isEmpty());
}

// Needs no display, as just a QCoreApplication is made.
QTEST_GUILESS_MAIN(PublishTest)
#include "tst_publish.moc"
