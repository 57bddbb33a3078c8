/*
 * Implements the commands of the release tool, each taking its arguments without the command's
 * name and handing back a PublishResult instead of printing. The run function picks the command;
 * sign and verify share the reading of the manifest file and work on its raw bytes, since the
 * signature covers those and not the decoded text. Failures return early with a reason, while
 * lesser findings travel as notes beside a successful result.
 */
#include "publishcommands.h"

#include "ed25519.h"
#include "manifest.h"
#include "manifesttrust.h"
#include "release.h"
#include "secretkeyfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PublishCommands {

namespace {

PublishResult wrongArguments(const char* command)
{
    return PublishResult::badInput(QStringLiteral("%1: wrong arguments\n").arg(command) + usage());
}

// Fills bytes only when the file opens; otherwise they stay as they were and the result carries
// the system's reason.
PublishResult readManifestFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PublishResult::badInput(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    *bytes = file.readAll();
    return PublishResult::done();
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "usage:\n"
        "  kestrune-publish keygen KEYFILE\n"
        "      a new secret key in KEYFILE (mode 0600, never overwritten); prints the public\n"
        "      key, the value of KESTRUNE_MANIFEST_KEY\n"
        "  kestrune-publish sign KEYFILE MANIFEST\n"
        "      writes MANIFEST.sig beside MANIFEST\n"
        "  kestrune-publish verify PUBLICKEY MANIFEST\n"
        "      checks MANIFEST.sig, the serial and the expiry: exit 0, or 1 with the reason;\n"
        "      PUBLICKEY is the key's text or a file holding it\n"
        "  kestrune-publish release SOURCE OUT [--key KEYFILE] [--base-url URL]\n"
        "      makes the release in SOURCE (client trees and release.json) into OUT");
}

PublishResult keygen(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return wrongArguments("keygen");
    Ed25519::KeyPair pair;
    PublishResult result = SecretKeyFile::create(arguments.first(), &pair);
    // The advice is a note and not a line, so it stays apart from the command's real output.
    if (result.ok())
        result.notes << QStringLiteral("secret key written to %1; keep it private. Build the "
                                       "launcher with this public key as KESTRUNE_MANIFEST_KEY:")
                            .arg(arguments.first());
    return result;
}

PublishResult sign(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return wrongArguments("sign");
    Ed25519::KeyPair pair;
    PublishResult key = SecretKeyFile::read(arguments[0], &pair);
    if (!key.ok())
        return key;
    QByteArray bytes;
    PublishResult result = readManifestFile(arguments[1], &bytes);
    if (!result.ok())
        return result;
    // Only what a launcher would read as a manifest gets the publisher's word.
    const ManifestResult reading = readManifest(decodeManifest(bytes), QString());
    // Only text that is not XML stops the signing. Other reading errors do not block it; those
    // found under a keyed launcher's rules come back as warnings further down.
    if (reading.stop == ManifestResult::Stop::NotXml)
        return PublishResult::badInput(QStringLiteral("%1 does not read as a manifest: %2")
                                           .arg(arguments[1], reading.errorLines.value(0)));
    const QString signaturePath = arguments[1] + QStringLiteral(".sig");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier signature as it was.
    QSaveFile file(signaturePath);
    const QByteArray text = Ed25519::toText(Ed25519::sign(pair.seed, bytes)) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return PublishResult::badInput(QStringLiteral("cannot write %1").arg(signaturePath));
    result =
        PublishResult::done({QStringLiteral("signed %1: %2").arg(arguments[1], signaturePath)});
    // The result was just replaced by a new one, so the notes from reading the key are carried
    // over by hand.
    result.notes = key.notes;
    // Reads the manifest again under the rules of a launcher that has a key. The text x is no real
    // key and nothing is verified with it; it only makes the trust object hand out those rules.
    // The signature is already written, so errors here are warnings.
    const ManifestResult signedReading = readManifest(
        decodeManifest(bytes), QString(), ManifestTrust(QStringLiteral("x")).readRules());
    for (const QString& line : signedReading.errorLines)
        result.notes << QStringLiteral("warning: a launcher with the key will say: ") + line;
    return result;
}

PublishResult verify(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return wrongArguments("verify");
    QByteArray publicKey;
    PublishResult result = SecretKeyFile::readPublicKey(arguments[0], &publicKey);
    if (!result.ok())
        return result;
    QByteArray bytes;
    result = readManifestFile(arguments[1], &bytes);
    if (!result.ok())
        return result;
    QFile signatureFile(arguments[1] + QStringLiteral(".sig"));
    // Kept apart from the contents, so that a missing signature file can be told from an empty
    // one.
    const bool present = signatureFile.open(QIODevice::ReadOnly);
    const QByteArray signature = present ? signatureFile.readAll() : QByteArray();

    const ManifestTrust trust(QString::fromLatin1(Ed25519::toText(publicKey)));
    // Filled by the judging below, which also gets an accepted serial of 0; the serial and expiry
    // printed at the end come from it.
    ManifestResult reading;
    // A launcher that has taken nothing yet, now.
    const TrustVerdict verdict = trust.judge(bytes, signature, present, QString(), 0,
                                             QDateTime::currentDateTimeUtc(), &reading);
    // A manifest that does not count is refused, which is a different outcome from the bad input
    // reported for files that cannot be read.
    if (!verdict.counts())
        return PublishResult::refused(QStringLiteral("%1: %2").arg(arguments[1], verdict.reason));
    QString line =
        QStringLiteral("%1: signed by the key, serial %2").arg(arguments[1]).arg(reading.serial);
    // The expiry is optional, so the line names it only when the manifest has one.
    if (reading.expires.isValid())
        line += QStringLiteral(", expires %1").arg(manifestExpiryText(reading.expires));
    result = PublishResult::done({line});
    for (const QString& error : reading.errorLines)
        result.notes << QStringLiteral("warning: ") + error;
    return result;
}

PublishResult release(const QStringList& arguments)
{
    ReleaseRequest request;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Options may stand before, between or after the two folders, and a repeated one takes its
        // last value. An option at the very end has no value, so it falls through to the next
        // branch and counts as wrong arguments.
        if ((argument == QLatin1String("--key") || argument == QLatin1String("--base-url")) &&
            i + 1 < arguments.size()) {
            (argument == QLatin1String("--key") ? request.keyFile : request.baseUrl) =
                arguments[++i];
        } else if (argument.startsWith(QLatin1String("--"))) {
            return wrongArguments("release");
        } else {
            positional << argument;
        }
    }
    if (positional.size() != 2)
        return wrongArguments("release");
    request.source = QFileInfo(positional[0]).absoluteFilePath();
    request.out = QFileInfo(positional[1]).absoluteFilePath();
    // Neither folder may lie inside the other. The added slash keeps mere name prefixes apart:
    // /a/rel and /a/release are separate folders, /a/rel and /a/rel/out are not.
    if (request.out == request.source || request.out.startsWith(request.source + '/') ||
        request.source.startsWith(request.out + '/'))
        return PublishResult::badInput(
            QStringLiteral("SOURCE and OUT must be two separate folders"));
    return makeRelease(request);
}

PublishResult run(const QStringList& arguments)
{
    // Without arguments value(0) gives an empty string, which matches no command and ends in the
    // usage text.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("keygen"))
        return keygen(rest);
    if (command == QLatin1String("sign"))
        return sign(rest);
    if (command == QLatin1String("verify"))
        return verify(rest);
    if (command == QLatin1String("release"))
        return release(rest);
    return PublishResult::badInput(usage());
}

} // namespace PublishCommands
