/*
 * Runs ManifestFetch against a local server or a closed port and looks at what it delivers and
 * what it leaves on disk. Each test puts the launcher's earlier state in a TestWorkDir, sets the
 * trust, starts the fetch and waits for its signal. Background work is then allowed to finish
 * before files and serials are compared. The Arrival carried by the signal tells whether the
 * server or the offline copy supplied the manifest, and why a transfer was refused.
 */
#include "../config/messagecatcher.h"
#include "acceptedserial.h"
#include "backgroundwork.h"
#include "ed25519.h"
#include "launcherserver.h"
#include "manifest.h"
#include "manifestfetch.h"
#include "manifestwriter.h"
#include "testworkdir.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A launcher with the publisher's key against a server that sends manifests
// signed, tampered, replayed, expired, unsigned, or with a signature that is
// not one: what arrives, what the offline copy and its signature hold after,
// and which serial the launcher keeps.

namespace {

// An Ed25519 pair follows entirely from its seed, so a fixed seed gives the same keys and
// signatures in every run. The pair is built on the first call and shared after that.
const Ed25519::KeyPair& publisher()
{
    static const Ed25519::KeyPair pair = Ed25519::fromSeed(QByteArray(32, '\x31'));
    return pair;
}

// A different seed gives a pair that is just as valid but that the launcher is not told to trust.
const Ed25519::KeyPair& stranger()
{
    static const Ed25519::KeyPair pair = Ed25519::fromSeed(QByteArray(32, '\x32'));
    return pair;
}

QString publisherKey()
{
    return QString::fromLatin1(Ed25519::toText(publisher().publicKey));
}

// A manifest of one client on `server`, with the given serial and expiry.
QByteArray manifest(const QString& server, qint64 serial, const QString& expires = QString())
{
    ManifestDocument document;
    document.serial = serial;
    // Without an expiry text the field is left alone, so the manifest carries no date that could
    // get it refused.
    if (!expires.isEmpty())
        document.expires = QDateTime::fromString(expires, Qt::ISODate);
    // The server name appears in the entry itself, which lets a test tell from the catalogue which
    // manifest it was given.
    ClientInfo info("1.0", "http://127.0.0.1:9/" + server + ".zip", "Official", server);
    info.size = 10;
    // 64 characters, the length of a SHA-256 sum in hex.
    info.sha256 = QString(64, 'a');
    document.clients << info;
    return writeManifest(document);
}

QByteArray signatureOf(const QByteArray& bytes, const Ed25519::KeyPair& key = publisher())
{
    // The signature covers the exact bytes, so a single changed byte makes it invalid. The line
    // feed is part of the file format and not of what is signed.
    return Ed25519::toText(Ed25519::sign(key.seed, bytes)) + '\n';
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure too, so a test never goes on with half a file.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copy a launcher keeps from its last start: serial 5, signed.
const QByteArray Kept = manifest("Keptville", 5);

} // namespace

class SignedManifestTest : public QObject
{
    Q_OBJECT

private slots:
    void served_data();
    void served();
    void offlineCopyCheckedWhenReadBack_data();
    void offlineCopyCheckedWhenReadBack();
    void entitiesLeaveTheCopy();
};

void SignedManifestTest::served_data()
{
    // In each row the launcher has already accepted serial 5. The last column is therefore 6 only
    // where a newer manifest is accepted, and 5 everywhere else.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("signature"); // "-" serves none
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("serialAfter");

    const QString key = publisherKey();
    const QByteArray fresh = manifest("Aurora", 6, "2099-01-01T00:00:00Z");
    QByteArray tampered = fresh;
    // Turns "Aurora" into "AUrora". The length stays the same, and the row sends the signature
    // made for the unchanged bytes.
    tampered[tampered.indexOf("Aurora") + 1] = 'U';
    QTest::newRow("signed, a higher serial")
        << key << fresh << signatureOf(fresh) << true << "" << qint64(6);
    // An equal serial is accepted: only a lower one is refused, so the server may send the same
    // manifest again at each start.
    QTest::newRow("signed, the same serial")
        << key << manifest("Aurora", 5) << signatureOf(manifest("Aurora", 5)) << true << ""
        << qint64(5);
    QTest::newRow("tampered: one byte changed")
        << key << tampered << signatureOf(fresh) << false
        << "the publisher did not sign (its signature does not match it)" << qint64(5);
    // The signature is right, so the serial alone causes the refusal: 4 is below 5.
    QTest::newRow("replayed: a lower serial")
        << key << manifest("Aurora", 4) << signatureOf(manifest("Aurora", 4)) << false
        << "serial 4 is older than serial 5" << qint64(5);
    // Signature and serial would both pass, which leaves the date as the only cause. The refused
    // serial 6 must not be remembered, or a valid manifest with serial 5 would be turned away
    // later.
    QTest::newRow("expired") << key << manifest("Aurora", 6, "2001-01-01T00:00:00Z")
                             << signatureOf(manifest("Aurora", 6, "2001-01-01T00:00:00Z")) << false
                             << "it expired at 2001-01-01T00:00:00Z" << qint64(5);
    QTest::newRow("unsigned") << key << fresh << QByteArray("-") << false
                              << "the publisher did not sign (no signature came with it)"
                              << qint64(5);
    // Text that cannot be decoded has its own reason, distinct from a proper signature that does
    // not match.
    QTest::newRow("a signature that is not base64")
        << key << fresh << QByteArray("%%% not base64 %%%") << false
        << "the publisher did not sign (its signature is not a signature)" << qint64(5);
    // This signature is well formed and made over the right bytes, but with the other key, so it
    // fails in the same way as a tampered manifest.
    QTest::newRow("signed by another key")
        << key << fresh << signatureOf(fresh, stranger()) << false
        << "its signature does not match it" << qint64(5);
    // Without a key, as it always was: unsigned and low serials count.
    QTest::newRow("no key: unsigned counts")
        << QString() << manifest("Aurora", 1) << QByteArray("-") << true << "" << qint64(5);
}

void SignedManifestTest::served()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, signature);
    QFETCH(bool, counts);
    QFETCH(QString, reason);
    QFETCH(qint64, serialAfter);

    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("launcher.xml"), bytes));
    // The signature is served under the manifest's name plus ".sig". Leaving the file out makes
    // the server answer without one.
    if (signature != "-")
        QVERIFY(writeFile(root.filePath("launcher.xml.sig"), signature));
    LauncherServer server(root.path());
    QVERIFY(server.isRunning());

    TestWorkDir dir;
    // State from an earlier start: a signed copy with serial 5, and 5 as the highest serial
    // accepted.
    QVERIFY(dir.write("offline.txt", Kept));
    QVERIFY(dir.write("offline.txt.sig", signatureOf(Kept)));
    QVERIFY(AcceptedSerial().raiseTo(5));

    MessageCatcher messages;
    ManifestFetch fetch(server.url("launcher.xml"), "offline.txt");
    // The trust has to be in place before start(), since it decides how the answer is judged.
    fetch.setTrust(ManifestTrust(key));
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    QSignalSpy failed(&fetch, &ManifestFetch::failed);
    fetch.start();
    // Either signal ends the wait, so a failed fetch is reported by the next check at once and not
    // after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(arrived.count() + failed.count() == 1, 20000);
    BackgroundWork::waitForDone();

    QCOMPARE(arrived.count(), 1);
    const auto arrival = arrived.at(0).at(0).value<ManifestFetch::Arrival>();
    // In the row without a key, serial 1 is accepted but the highest stays 5: the mark never moves
    // down.
    QCOMPARE(AcceptedSerial().highest(), serialAfter);
    if (counts) {
        QCOMPARE(arrival.source, ManifestFetch::Source::Server);
        QVERIFY(arrival.manifest.read.catalogue.contains("Aurora"));
        // The copy must hold the served bytes unchanged, because a signature over them would not
        // match a rewritten manifest.
        QTRY_COMPARE(dir.read("offline.txt"), bytes);
        // Without a key no signature is written, so the file from the earlier start is still there
        // untouched. With a key, the served signature is stored with exactly one line feed at its
        // end.
        if (key.isEmpty())
            QCOMPARE(dir.read("offline.txt.sig"), signatureOf(Kept));
        else
            QCOMPARE(dir.read("offline.txt.sig"), signature.trimmed() + '\n');
        return;
    }
    // Refused: as if the server could not be reached, and said why.
    QCOMPARE(arrival.source, ManifestFetch::Source::OfflineCopy);
    // A refusal still ends in arrived() and not in failed(), because the offline copy can stand
    // in. The transfer part of the arrival keeps the cause.
    QCOMPARE(arrival.transfer.kind, TransferResult::Kind::Untrusted);
    QVERIFY2(arrival.transfer.reason.contains(reason), qPrintable(arrival.transfer.reason));
    QVERIFY(arrival.manifest.read.catalogue.contains("Keptville"));
    QCOMPARE(dir.read("offline.txt"), Kept);
    QCOMPARE(dir.read("offline.txt.sig"), signatureOf(Kept));
    QVERIFY2(!messages.containing(reason).isEmpty(), qPrintable(messages.messages().join('\n')));
    // A new attempt is planned, as after a lost connection, so a corrected manifest can be picked
    // up later.
    QVERIFY(fetch.nextRetryMs() > 0);
}

void SignedManifestTest::offlineCopyCheckedWhenReadBack_data()
{
    // Here the copy on disk is what varies, and highest is the serial accepted before the fetch
    // starts.
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QByteArray>("signature"); // "-": none beside it
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<bool>("played");

    QByteArray tampered = Kept;
    // Turns "Keptville" into "Leptville", while the signature beside it still belongs to the
    // original bytes.
    tampered[tampered.indexOf("Keptville")] = 'L';
    const QByteArray expired = manifest("Keptville", 5, "2001-01-01T00:00:00Z");
    QTest::newRow("signed") << Kept << signatureOf(Kept) << qint64(5) << true;
    QTest::newRow("tampered on disk") << tampered << signatureOf(Kept) << qint64(5) << false;
    QTest::newRow("no signature beside it") << Kept << QByteArray("-") << qint64(5) << false;
    // Correctly signed, but its serial 5 is below the 9 accepted since. Without this rule, an old
    // copy put back on disk would bring an old manifest back.
    QTest::newRow("older than one accepted since")
        << Kept << signatureOf(Kept) << qint64(9) << false;
    // It only plays what is installed: an expiry does not keep the player out.
    QTest::newRow("expired") << expired << signatureOf(expired) << qint64(5) << true;
}

// With the server down, the copy stands in only when it checks out again.
void SignedManifestTest::offlineCopyCheckedWhenReadBack()
{
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, signature);
    QFETCH(qint64, highest);
    QFETCH(bool, played);

    TestWorkDir dir;
    QVERIFY(dir.write("offline.txt", copy));
    if (signature != "-")
        QVERIFY(dir.write("offline.txt.sig", signature));
    QVERIFY(AcceptedSerial().raiseTo(highest));
    // Nothing listens on this port, so the transfer fails and only the copy can supply a manifest.
    ManifestFetch fetch(
        QUrl(QStringLiteral("http://127.0.0.1:%1/launcher.xml").arg(closedLoopbackPort())),
        "offline.txt");
    fetch.setTrust(ManifestTrust(publisherKey()));
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    QSignalSpy failed(&fetch, &ManifestFetch::failed);
    fetch.start();
    QTRY_VERIFY_WITH_TIMEOUT(arrived.count() + failed.count() == 1, 20000);
    BackgroundWork::waitForDone();
    // Exactly one signal has come by now, so no arrival means that failed() was sent.
    QCOMPARE(arrived.count(), played ? 1 : 0);
    if (played) {
        const auto arrival = arrived.at(0).at(0).value<ManifestFetch::Arrival>();
        QCOMPARE(arrival.source, ManifestFetch::Source::OfflineCopy);
        QVERIFY(arrival.manifest.read.catalogue.contains("Keptville"));
    }
    // A refused copy is neither deleted nor rewritten, and reading a copy does not move the
    // highest serial.
    QCOMPARE(dir.read("offline.txt"), copy);
    QCOMPARE(AcceptedSerial().highest(), highest);
}

// A manifest that declares entities is no manifest: the copy of the last one
// stays byte for byte, and the copy stands in.
void SignedManifestTest::entitiesLeaveTheCopy()
{
    QTemporaryDir root;
    // Entity b stands for a three times, and a for ten letters, so the server name would grow to
    // 30 letters if it were expanded. The fetch must refuse the document instead.
    QVERIFY(writeFile(root.filePath("launcher.xml"),
                      "<!DOCTYPE launcher [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                      "<launcher><client server=\"&b;\" name=\"Official\" version=\"1\" "
                      "url=\"http://127.0.0.1:9/a.zip\"/></launcher>"));
    LauncherServer server(root.path());
    TestWorkDir dir;
    // Serial 0 and no signature are enough here, since the trust set below has no key. The outcome
    // then depends only on how the served document is read.
    const QByteArray previous = manifest("Keptville", 0);
    QVERIFY(dir.write("offline.txt", previous));
    ManifestFetch fetch(server.url("launcher.xml"), "offline.txt");
    fetch.setTrust(ManifestTrust());
    QSignalSpy arrived(&fetch, &ManifestFetch::arrived);
    fetch.start();
    // Only arrived() is awaited, so a fetch that ends in failed() shows up as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 20000);
    BackgroundWork::waitForDone();
    const auto arrival = arrived.at(0).at(0).value<ManifestFetch::Arrival>();
    QCOMPARE(arrival.source, ManifestFetch::Source::OfflineCopy);
    QVERIFY2(arrival.transfer.reason.contains("not well-formed"),
             qPrintable(arrival.transfer.reason));
    QCOMPARE(dir.read("offline.txt"), previous);
}

// The application object without a GUI supplies the event loop that the network transfer and the
// signal waits rely on.
QTEST_GUILESS_MAIN(SignedManifestTest)
#include "tst_signedmanifest.moc"
