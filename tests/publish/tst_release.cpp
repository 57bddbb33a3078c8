/*
 * Checks whole releases made from a source folder: what lands in the output folder, whether the
 * launcher's own trust check accepts it, and what a second, changed or failed run touches. init()
 * gives a test a new source, key and output path. Some tests call makeRelease through release(),
 * which shows the result in detail; others start the program and read its exit code and output.
 * Runs are compared by content with treeOf and by inode and time with identities(). The tests need
 * a POSIX stat, and zip and unzip on the PATH.
 */
#include "ed25519.h"
#include "entrylist.h"
#include "manifest.h"
#include "manifesttrust.h"
#include "publishfixture.h"
#include "release.h"
#include "releasetree.h"
#include "sha256.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Must equal the accessCode of Aurora Beta in ReleaseJson, as the archive is encrypted with that
// one.
const QString BetaCode = QStringLiteral("kestrune-beta");

// Inode and modification time of every file: what a rewrite would change.
QMap<QString, QString> identities(const QString& folder)
{
    QMap<QString, QString> identity;
    for (const QString& file : treeOf(folder).keys()) {
        struct stat info;
        const QByteArray path = QFile::encodeName(folder + '/' + file);
        // The nanoseconds matter: two runs can fall into the same second. A file that cannot be
        // looked up is left out, so a comparison of the maps still shows it.
        if (::stat(path.constData(), &info) == 0)
            identity.insert(file, QStringLiteral("%1 %2.%3")
                                      .arg(info.st_ino)
                                      .arg(info.st_mtim.tv_sec)
                                      .arg(info.st_mtim.tv_nsec));
    }
    return identity;
}

// Looks in the folder that holds the output folder, hidden names included. A run must leave
// nothing there, whether it succeeded or not.
QStringList leftovers(const QString& parent)
{
    return QDir(parent).entryList({"*staging*"}, QDir::AllEntries | QDir::Hidden);
}

// Unpacks an archive with the real unzip, as the launcher does.
bool unzipInto(const QString& archive, const QString& folder, const QString& password = {})
{
    QDir().mkpath(folder); // unzip makes only the last level
    QStringList arguments;
    // Without a password the option is left out altogether, so an archive that turns out to be
    // encrypted fails to unpack.
    if (!password.isEmpty())
        arguments << "-P" << password;
    arguments << archive << "-d" << folder;
    QProcess unzip;
    unzip.setStandardInputFile(QProcess::nullDevice());
    unzip.start("unzip", arguments);
    // unzip reports mere warnings with a code other than 0 too, so an archive it finds odd counts
    // as a failure.
    return unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit &&
           unzip.exitCode() == 0;
}

// Takes the first line of the key file and returns what follows the first ": ", so "some label:
// abc" gives "abc". An unreadable file gives an empty string.
QString publicKeyOf(const QString& keyFile)
{
    return QString::fromLatin1(readFile(keyFile).split('\n').value(0)).section(": ", 1).trimmed();
}

} // namespace

class ReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // changes of another.
    void init();
    void roundTrip();
    void tamperedReleaseRefused_data();
    void tamperedReleaseRefused();
    void secondRunRewritesNothing();
    void changesMakeOnlyWhatChanged();
    void badInputLeavesThePreviousRelease_data();
    void badInputLeavesThePreviousRelease();
    void failedZipLeavesThePreviousRelease();
    void outThatIsNoReleaseIsLeftAlone();
    void demoRelease();

private:
    PublishResult release(bool withKey = true);

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_source;
    QString m_out;
    QString m_key;
};

void ReleaseTest::init()
{
    // Replacing the pointer deletes the previous temporary folder with everything in it.
    m_dir.reset(new QTemporaryDir);
    m_source = m_dir->filePath("source");
    // Lies in a folder "site" that does not exist yet, so the release has to make it. Nothing but
    // the release writes there, which lets leftovers() search it.
    m_out = m_dir->filePath("site/out");
    m_key = m_dir->filePath("publisher.key");
    QVERIFY(makeSource(m_source));
    QCOMPARE(runPublish({"keygen", m_key}).exitCode, 0);
}

// Makes a release inside the test process, with the base URL from release.json. Without the key
// the release is unsigned. Since no other process is involved, a changed PATH takes effect on it
// too.
PublishResult ReleaseTest::release(bool withKey)
{
    ReleaseRequest request;
    request.source = m_source;
    request.out = m_out;
    if (withKey)
        request.keyFile = m_key;
    return makeRelease(request);
}

// keygen, release, verify, and the launcher's own checks take it: every
// client offered under its code, its archive what the manifest says and
// what the source holds.
void ReleaseTest::roundTrip()
{
    // The base URL here replaces the one in release.json and has no slash at its end. The
    // addresses checked below, such as .../base/news/slide1.png, show that one is put in.
    const PublishRun made = runPublish(
        {"release", m_source, m_out, "--key", m_key, "--base-url", "http://127.0.0.1:9/base"});
    QCOMPARE(made.exitCode, 0);
    QVERIFY2(made.out.contains("made  clients/Aurora/Beta/2.2.0.zip"), qPrintable(made.out));
    QVERIFY2(made.out.contains("launcher.xml (serial 1, signed"), qPrintable(made.out));
    // The complete list, in the sorted order of the map. release.json stays out of it, and so does
    // big.png, which is a full address in the news and no file of the source.
    QCOMPARE(treeOf(m_out).keys(),
             QStringList({"Aurora.png", "Ember.png", "clients/Aurora/Beta/2.2.0.files",
                          "clients/Aurora/Beta/2.2.0.zip", "clients/Aurora/Official/2.1.4.files",
                          "clients/Aurora/Official/2.1.4.zip", "clients/Ember/Official/1.0.3.files",
                          "clients/Ember/Official/1.0.3.zip", "launcher.xml", "launcher.xml.sig",
                          "news/slide1.png"}));
    const PublishRun verified = runPublish({"verify", publicKeyOf(m_key), m_out + "/launcher.xml"});
    QCOMPARE(verified.exitCode, 0);

    const QByteArray bytes = readFile(m_out + "/launcher.xml");
    ManifestResult reading;
    // The code is passed along so that the guarded Beta client is part of the reading; the loop
    // below looks it up.
    const TrustVerdict verdict = ManifestTrust(publicKeyOf(m_key))
                                     .judge(bytes, readFile(m_out + "/launcher.xml.sig"), true,
                                            BetaCode, 0, QDateTime::currentDateTimeUtc(), &reading);
    QVERIFY2(verdict.counts(), qPrintable(verdict.reason));
    QVERIFY2(reading.errorLines.isEmpty(), qPrintable(reading.errorLines.join('\n')));
    QCOMPARE(reading.serial, qint64(1));
    QCOMPARE(reading.launcherVersion, 1);
    QCOMPARE(reading.homeNews.value(0).title, QString::fromUtf8("Caf\xc3\xa9 opens"));
    // The leading question mark is part of the text and must come through unchanged.
    QCOMPARE(reading.homeNews.value(0).description, QStringLiteral("?Come in"));
    QCOMPARE(reading.homeNews.value(0).imageUrl,
             QStringLiteral("http://127.0.0.1:9/base/news/slide1.png"));
    // A picture given as a full address is passed on as it is, not moved below the base URL.
    QCOMPARE(reading.news.value(0).imageUrl, QStringLiteral("https://cdn.example/big.png"));
    // Read without a code, the same manifest shows just the Official client of Aurora, so the
    // guarded one stays out of sight.
    QCOMPARE(readManifest(decodeManifest(bytes), QString()).catalogue.value("Aurora").keys(),
             QStringList{"Official"});

    for (const QString& name :
         {"Aurora/Official/2.1.4", "Aurora/Beta/2.2.0", "Ember/Official/1.0.3"}) {
        // Splits into server, client and version: "Aurora/Beta/2.2.0" gives the catalogue keys
        // "Aurora" and "Beta" and the expected version "2.2.0".
        const QStringList parts = name.split('/');
        const ClientInfo info = reading.catalogue.value(parts[0]).value(parts[1]);
        QCOMPARE(info.version, parts[2]);
        QCOMPARE(info.url, "http://127.0.0.1:9/base/clients/" + name + ".zip");
        const QString archive = m_out + "/clients/" + name + ".zip";
        // Size and digest are taken from the archive on disk, so the manifest must describe the
        // file that is really served.
        QCOMPARE(info.size, QFileInfo(archive).size());
        QCOMPARE(info.sha256, Sha256::hexOfFile(archive));
        // The entry list beside it, which the signed manifest vouches for,
        // names the archive and every file in it.
        const QString listPath = m_out + "/clients/" + name + ".files";
        // The manifest holds the digest of the list, and the list those of the files. The
        // signature on the manifest thus covers the single files too.
        QCOMPARE(info.filesSha256, Sha256::hexOfFile(listPath));
        QFile listFile(listPath);
        QVERIFY(listFile.open(QIODevice::ReadOnly));
        EntryList::List list;
        QVERIFY(EntryList::read(QString::fromUtf8(listFile.readAll()), &list));
        QCOMPARE(list.archiveSha256, info.sha256);
        QCOMPARE(list.archiveSize, info.size);
        // Entry paths are relative to the client's folder, just like the keys of treeOf, so a path
        // from the list finds its source file directly.
        const QMap<QString, QByteArray> files = treeOf(m_source + '/' + name);
        int listedFiles = 0;
        for (const EntryList::Entry& entry : list.entries) {
            // treeOf knows no folders, so folder entries must not enter the count compared below.
            if (entry.isFolder())
                continue;
            ++listedFiles;
            QCOMPARE(entry.sha256, Sha256::hexOf(files.value(entry.path)));
        }
        // The loop checks the files that are listed; the count finds a source file missing from
        // the list.
        QCOMPARE(listedFiles, files.size());
        // Guarded clients need their code, and their digest is that code's.
        const bool guarded = parts[1] == "Beta";
        // The manifest carries a digest of the code and not the code itself, since anyone can read
        // the manifest.
        QCOMPARE(info.auth, guarded ? accessCodeDigest(BetaCode) : QString());
        const QString unpacked = m_dir->filePath("unpacked/" + name);
        // A wrong code must fail. It unpacks into a folder of its own, so whatever unzip leaves
        // there cannot mix with the tree compared below.
        if (guarded)
            QVERIFY(!unzipInto(archive, m_dir->filePath("wrong/" + name), "not-the-code"));
        QVERIFY(unzipInto(archive, unpacked, guarded ? BetaCode : QString()));
        // Entries at the archive's root, modes kept.
        QCOMPARE(treeOf(unpacked), treeOf(m_source + '/' + name));
        // Without the execute permission in the archive the client would unpack complete and still
        // not start.
        QVERIFY(
            QFileInfo(unpacked + (guarded ? "/kestrune_dx.exe" : "/kestrune.exe")).isExecutable());
    }
    QVERIFY(leftovers(m_dir->filePath("site")).isEmpty());
}

void ReleaseTest::tamperedReleaseRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<TrustVerdict::Kind>("kind");
    using Kind = TrustVerdict::Kind;
    // Puts a 0 in front of the first digest. The manifest stays well formed, so it is the
    // signature that has to catch it.
    QTest::newRow("another archive digest") << "launcher.xml"
                                            << "sha256=\""
                                            << "sha256=\"0" << Kind::SignatureWrong;
    QTest::newRow("another archive address") << "launcher.xml"
                                             << "127.0.0.1:9"
                                             << "127.0.0.1:8" << Kind::SignatureWrong;
    // Means the same to an XML reader, yet the signature covers bytes, not meaning. The manifest
    // must therefore be served exactly as it was signed.
    QTest::newRow("one more space") << "launcher.xml"
                                    << "<launcher "
                                    << "<launcher  " << Kind::SignatureWrong;
    // 64 bytes make 88 base64 characters ending in "==". Taking out the first "=" leaves 87, which
    // is no complete base64, so the signature is malformed rather than wrong.
    QTest::newRow("the signature cut short") << "launcher.xml.sig"
                                             << "="
                                             << "" << Kind::SignatureMalformed;
}

Q_DECLARE_METATYPE(TrustVerdict::Kind)

void ReleaseTest::tamperedReleaseRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(TrustVerdict::Kind, kind);
    QVERIFY(release().ok());
    QByteArray content = readFile(m_out + '/' + file);
    const int at = content.indexOf(find.toUtf8());
    // Without this a text that is not in the file would leave the release intact, and the row
    // would test something else.
    QVERIFY(at >= 0);
    // Changes just the first place where the text occurs.
    content.replace(at, find.size(), replace.toUtf8());
    QVERIFY(writeFile(m_out + '/' + file, content));

    const PublishRun verified = runPublish({"verify", publicKeyOf(m_key), m_out + "/launcher.xml"});
    // The program and the launcher's check in the test both have to refuse; code 1 says that the
    // manifest failed, not the call.
    QCOMPARE(verified.exitCode, 1);
    ManifestResult reading;
    const TrustVerdict verdict =
        ManifestTrust(publicKeyOf(m_key))
            .judge(readFile(m_out + "/launcher.xml"), readFile(m_out + "/launcher.xml.sig"), true,
                   QString(), 0, QDateTime::currentDateTimeUtc(), &reading);
    QCOMPARE(verdict.kind, kind);
    // A refused manifest must not hand over any client, even when it can still be read.
    QVERIFY(reading.catalogue.isEmpty());
}

void ReleaseTest::secondRunRewritesNothing()
{
    QVERIFY(release().ok());
    const QMap<QString, QByteArray> before = treeOf(m_out);
    // Taken between the two runs: equal contents alone would not show that the second run wrote
    // the same bytes again.
    const QMap<QString, QString> identity = identities(m_out);
    const PublishRun again = runPublish({"release", m_source, m_out, "--key", m_key});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains("nothing changed"), qPrintable(again.out));
    // The "made " with its blank is how a run reports a new archive, as in the lines checked in
    // roundTrip.
    QVERIFY(!again.out.contains("made "));
    QCOMPARE(treeOf(m_out), before);
    // Covers launcher.xml and its signature as well, so a run without changes does not count the
    // serial up either.
    QCOMPARE(identities(m_out), identity);
    QVERIFY(leftovers(m_dir->filePath("site")).isEmpty());
}

// Each change makes what it changes and keeps the rest; each release counts
// one serial up.
void ReleaseTest::changesMakeOnlyWhatChanged()
{
    QVERIFY(release().ok());
    QMap<QString, QString> identity = identities(m_out);
    // Reads the manifest from disk on each call, so it gives the serial of the latest release.
    auto serial = [&] {
        return readManifest(decodeManifest(readFile(m_out + "/launcher.xml")), QString()).serial;
    };
    QCOMPARE(serial(), qint64(1));

    // New content under the same version number: the files decide whether an archive is made
    // again, not the name of the version folder.
    QVERIFY(
        writeFile(m_source + "/Ember/Official/1.0.3/kestrune.exe", "ember, patched", Executable));
    PublishResult result = release();
    QVERIFY(result.ok());
    // The size in the line is that of the archive now in the output folder, so it is read after
    // the run.
    QVERIFY(result.lines.contains(
        "made  clients/Ember/Official/1.0.3.zip (" +
        QString::number(QFileInfo(m_out + "/clients/Ember/Official/1.0.3.zip").size()) +
        " bytes)"));
    QVERIFY(result.lines.contains("kept  clients/Aurora/Beta/2.2.0.zip"));
    QCOMPARE(serial(), qint64(2));
    QMap<QString, QString> now = identities(m_out);
    // The same inode and time mean that the kept archive is the very file of the last release and
    // not a copy of it.
    QCOMPARE(now.value("clients/Aurora/Beta/2.2.0.zip"),
             identity.value("clients/Aurora/Beta/2.2.0.zip"));
    QCOMPARE(now.value("Aurora.png"), identity.value("Aurora.png"));
    // The identity has to change here, which also shows that identities() notices a new archive at
    // all.
    QVERIFY(now.value("clients/Ember/Official/1.0.3.zip") !=
            identity.value("clients/Ember/Official/1.0.3.zip"));

    // A new access code makes the guarded archive again, encrypted with it.
    QByteArray json = readFile(m_source + "/release.json");
    // replace() changes json in place and returns it, so the new text is what gets written. The
    // files of Beta stay as they were; the code alone differs.
    QVERIFY(writeFile(m_source + "/release.json", json.replace("kestrune-beta", "new-code")));
    result = release();
    QVERIFY(result.lines.contains(
        "made  clients/Aurora/Beta/2.2.0.zip (" +
        QString::number(QFileInfo(m_out + "/clients/Aurora/Beta/2.2.0.zip").size()) +
        " bytes, encrypted)"));
    // Ember was patched before the previous run, not before this one, so it counts as unchanged
    // again.
    QVERIFY(result.lines.contains("kept  clients/Ember/Official/1.0.3.zip"));
    QCOMPARE(serial(), qint64(3));
    // Opening it with the new code shows that the archive was really encrypted again and not just
    // reported so.
    QVERIFY(
        unzipInto(m_out + "/clients/Aurora/Beta/2.2.0.zip", m_dir->filePath("beta"), "new-code"));

    // A new version and a client gone: their files come and go with them.
    QVERIFY(QDir(m_source + "/Aurora/Official/2.1.4").removeRecursively());
    // The old version folder had to go first, as a client may have exactly one version folder.
    QVERIFY(writeFile(m_source + "/Aurora/Official/2.1.5/kestrune.exe", "2.1.5", Executable));
    QVERIFY(QDir(m_source + "/Ember").removeRecursively());
    QVERIFY(QFile::remove(m_source + "/Ember.png"));
    // Without the key the release is unsigned, but its serial still follows the last one, from 3
    // to 4.
    QVERIFY(release(false).ok());
    QCOMPARE(serial(), qint64(4));
    // Nothing of Ember or of version 2.1.4 may remain, since a release lists what the source holds
    // now and is not added to the old one.
    QCOMPARE(treeOf(m_out).keys(),
             QStringList({"Aurora.png", "clients/Aurora/Beta/2.2.0.files",
                          "clients/Aurora/Beta/2.2.0.zip", "clients/Aurora/Official/2.1.5.files",
                          "clients/Aurora/Official/2.1.5.zip", "launcher.xml", "news/slide1.png"}));
    // Signed no longer: the old signature does not stay behind.
    QVERIFY(!QFileInfo::exists(m_out + "/launcher.xml.sig"));
    QVERIFY(leftovers(m_dir->filePath("site")).isEmpty());
}

// The content column also holds markers that the test acts on: "-" and "-empty" remove the file,
// "@link" puts a link there. Other content is written as it is.
void ReleaseTest::badInputLeavesThePreviousRelease_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // A path relative to the source, and what to put there ("-" removes it).
    QTest::newRow("no release file")
        << "release.json" << QByteArray("-") << "cannot read the release file";
    QTest::newRow("not JSON") << "release.json" << QByteArray("{\"baseUrl\": ") << "not JSON";
    // An unknown name is refused and not skipped, so a slip such as "slide" for "slides" cannot
    // silently lose the slides.
    QTest::newRow("an unknown member")
        << "release.json" << QByteArray("{\"baseUrl\": \"http://a.example/\", \"slide\": []}")
        << "unknown member \"slide\"";
    QTest::newRow("no base URL") << "release.json" << QByteArray("{}") << "base URL";
    QTest::newRow("a base URL of a file")
        << "release.json" << QByteArray("{\"baseUrl\": \"file:///srv/\"}") << "base URL";
    // The object with its comma is repeated four times and chopped(1) takes off the last comma, so
    // the JSON is valid and the count of 4 against 3 is what gets refused.
    QTest::newRow("four slides")
        << "release.json"
        << QByteArray("{\"baseUrl\": \"http://a.example/\", \"slides\": [" +
                      QByteArray("{\"title\": \"t\", \"description\": \"d\", \"picture\": "
                                 "\"slide1.png\", \"link\": \"https://a.example/\"},")
                          .repeated(4)
                          .chopped(1) +
                      "]}")
        << "the launcher shows 3";
    QTest::newRow("a link that is no web page")
        << "release.json"
        << QByteArray("{\"baseUrl\": \"http://a.example/\", \"news\": [{\"title\": \"t\", "
                      "\"description\": \"d\", \"picture\": \"slide1.png\", \"link\": "
                      "\"file:///etc/passwd\"}]}")
        << "\"link\" must be an http or https address";
    QTest::newRow("a picture that is not there")
        << "release.json"
        << QByteArray("{\"baseUrl\": \"http://a.example/\", \"news\": [{\"title\": \"t\", "
                      "\"description\": \"d\", \"picture\": \"missing.png\", \"link\": "
                      "\"https://a.example/\"}]}")
        << "missing.png";
    QTest::newRow("a guard of no client")
        << "release.json"
        << QByteArray("{\"baseUrl\": \"http://a.example/\", \"guarded\": [{\"server\": \"Aurora\", "
                      "\"client\": \"Gamma\", \"accessCode\": \"x\"}]}")
        << "guards Aurora/Gamma";
    QTest::newRow("an expiry that is no time")
        << "release.json"
        << QByteArray("{\"baseUrl\": \"http://a.example/\", \"expires\": \"soon\"}")
        << "\"expires\" must be a UTC time";
    // Joins the 1.0.3 of the source, which makes two versions and leaves no way to tell which to
    // offer.
    QTest::newRow("two versions of one client")
        << "Ember/Official/1.0.4/kestrune.exe" << QByteArray("x")
        << "exactly one version folder, not 2";
    QTest::newRow("a device name")
        << "CON/Official/1.0/kestrune.exe" << QByteArray("x") << "\"CON\" cannot be a folder name";
    // Windows drops a dot at the end of a name, so this folder would become "Official" there.
    QTest::newRow("a trailing dot") << "Aurora/Official./1.0/kestrune.exe" << QByteArray("x")
                                    << "\"Official.\" cannot be a folder name";
    // Windows takes "aurora" and "Aurora" for the same folder. This row needs a file system that
    // keeps them apart.
    QTest::newRow("servers differing only in case")
        << "aurora/Official/1.0/kestrune.exe" << QByteArray("x") << "only in case";
    QTest::newRow("files differing only in case")
        << "Ember/Official/1.0.3/KESTRUNE.EXE" << QByteArray("x") << "only in case";
    // A device name stays reserved with an extension, so Windows could not create this file while
    // unpacking.
    QTest::newRow("a file name Windows cannot unpack")
        << "Ember/Official/1.0.3/aux.dll" << QByteArray("x") << "\"aux.dll\" cannot be";
    // In a web address # starts the fragment and % an escape, so the logo's address would point
    // elsewhere.
    QTest::newRow("a server name that breaks its logo address")
        << "Ember#2/Official/1.0/kestrune.exe" << QByteArray("x") << "cannot hold # or %";
    QTest::newRow("a link inside a client")
        << "Ember/Official/1.0.3/link" << QByteArray("@link") << "is a link";
    // Takes away the one file of this client, so its version folder stays but holds nothing to
    // pack.
    QTest::newRow("an empty client")
        << "Ember/Official/1.0.3/kestrune.exe" << QByteArray("-empty") << "is empty";
}

void ReleaseTest::badInputLeavesThePreviousRelease()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    // A good release comes first, so there is something that the failing run could damage.
    QVERIFY(release().ok());
    const QMap<QString, QByteArray> before = treeOf(m_out);
    const QMap<QString, QString> identity = identities(m_out);
    const QString target = m_source + '/' + path;
    if (content == "-") {
        QVERIFY(QFile::remove(target));
    } else if (content == "-empty") {
        QVERIFY(QFile::remove(target));
    } else if (content == "@link") {
        // Links to a file that exists, so the refusal must come from its being a link and not from
        // a missing target. Followed, it would pack the secret key into an archive.
        QVERIFY(QFile::link(m_dir->filePath("publisher.key"), target));
    } else {
        // Makes missing folders on the way, so a row can bring in a new server or version with a
        // single path.
        QVERIFY(writeFile(target, content));
    }
    const PublishRun run = runPublish({"release", m_source, m_out, "--key", m_key});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(treeOf(m_out), before);
    // The failed run may not even write the same bytes again: the previous release has to stay
    // untouched, not be restored.
    QCOMPARE(identities(m_out), identity);
    QVERIFY(leftovers(m_dir->filePath("site")).isEmpty());
}

void ReleaseTest::failedZipLeavesThePreviousRelease()
{
    QVERIFY(release().ok());
    const QMap<QString, QByteArray> before = treeOf(m_out);
    // Without a change the archive would be kept and zip not needed, so the run would succeed.
    QVERIFY(writeFile(m_source + "/Ember/Official/1.0.3/kestrune.exe", "changed", Executable));
    const QByteArray path = qgetenv("PATH");
    // Points to a folder that does not exist, so zip cannot be found. It works because release()
    // runs in this process.
    qputenv("PATH", m_dir->filePath("no-programs-here").toLocal8Bit());
    const PublishResult result = release();
    // Put back before the checks, because a failing check returns from the function and would
    // leave later tests without a usable PATH.
    qputenv("PATH", path);
    QCOMPARE(result.kind, PublishResult::Kind::BadInput);
    QVERIFY2(result.reason.contains("cannot run zip"), qPrintable(result.reason));
    QCOMPARE(treeOf(m_out), before);
    QVERIFY(leftovers(m_dir->filePath("site")).isEmpty());
}

void ReleaseTest::outThatIsNoReleaseIsLeftAlone()
{
    // The folder holds a file but no release. Replacing the folder would lose that file, so the
    // run must refuse.
    QVERIFY(writeFile(m_out + "/holiday-photos.zip", "mine"));
    const PublishRun run = runPublish({"release", m_source, m_out});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("it is no release"), qPrintable(run.err));
    QCOMPARE(treeOf(m_out).keys(), QStringList{"holiday-photos.zip"});
    // An output folder inside the source would become part of the input of the next run.
    QCOMPARE(runPublish({"release", m_source, m_source + "/out"}).exitCode, 2);
}

// The demo's release must read the way the demo promises: three servers, the
// Beta client behind the demo access code, every slot filled.
void ReleaseTest::demoRelease()
{
    const QString demo = QFINDTESTDATA("../../demo/release/release.json");
    QVERIFY(!demo.isEmpty());
    ReleaseRequest request;
    // The source is the folder in which the release file lies.
    request.source = QFileInfo(demo).absolutePath();
    request.out = m_out;
    request.keyFile = m_key;
    // Replaces the address in the demo's file, so the picture addresses below have a known
    // beginning.
    request.baseUrl = QStringLiteral("http://127.0.0.1:1/");
    const PublishResult made = makeRelease(request);
    QVERIFY2(made.ok(), qPrintable(made.reason));
    // The demo must not even give a note, which is stricter than being accepted.
    QVERIFY2(made.notes.isEmpty(), qPrintable(made.notes.join('\n')));

    ManifestResult result;
    QVERIFY(ManifestTrust(publicKeyOf(m_key))
                .judge(readFile(m_out + "/launcher.xml"), readFile(m_out + "/launcher.xml.sig"),
                       true, BetaCode, 0, QDateTime::currentDateTimeUtc(), &result)
                .counts());
    QStringList entries;
    for (const auto& server : result.catalogue) {
        for (const ClientInfo& info : server) {
            // Gives texts such as "Aurora/Beta 2.2.0"; sorted, they can be compared with one list.
            entries << info.server + '/' + info.client + ' ' + info.version;
            QVERIFY(QFileInfo(m_out + "/clients/" + info.server + '/' + info.client + '/' +
                              info.version + ".zip")
                        .isFile());
        }
    }
    entries.sort();
    // Four clients on three servers. "Beta/Official" belongs to a server named Beta and has
    // nothing to do with the guarded client of Aurora.
    QCOMPARE(entries, QStringList({"Aurora/Beta 2.2.0", "Aurora/Official 2.1.4",
                                   "Beta/Official 0.9.0", "Ember/Official 1.0.3"}));
    QCOMPARE(readManifest(decodeManifest(readFile(m_out + "/launcher.xml")), QString())
                 .catalogue.value("Aurora")
                 .keys(),
             QStringList{"Official"});
    // The reader stopped because its news places were full, so the demo has at least as many items
    // as the launcher shows.
    QCOMPARE(result.stop, ManifestResult::Stop::NewsLimit);
    QVERIFY(result.errorLines.isEmpty());
    QCOMPARE(result.homeNews.size(), int(ManifestResult::HomeNewsSlots));
    QCOMPARE(result.news.size(), int(ManifestResult::NewsSlots));
    // Goes through pointers to the two lists, so one loop serves both and neither is copied.
    for (const auto* items : {&result.homeNews, &result.news}) {
        for (const ManifestResult::NewsEntry& item : *items) {
            QVERIFY(!item.title.isEmpty() && !item.description.isEmpty());
            QVERIFY2(item.imageUrl.startsWith("http://127.0.0.1:1/news/"),
                     qPrintable(item.imageUrl));
            // The part after the last slash is the file name: ".../news/a.png" gives "a.png",
            // which has to lie in the news folder.
            QVERIFY(QFileInfo(m_out + "/news/" + item.imageUrl.section('/', -1)).isFile());
            // The ending .example is reserved for documentation, so the demo's links lead to
            // nobody's real site.
            QVERIFY2(QUrl(item.clickUrl).host().endsWith(".example"), qPrintable(item.clickUrl));
        }
    }
    // The logos lie at the top of the release under the server's name, one for each of the three
    // servers.
    for (const QString& logo : {"Aurora.png", "Ember.png", "Beta.png"})
        QVERIFY(QFileInfo(m_out + '/' + logo).isFile());
}

QTEST_GUILESS_MAIN(ReleaseTest)
#include "tst_release.moc"
