/*
 * Builds a release in a staging folder and swaps it into OUT as the last step. ReleaseBuilder
 * works in a fixed order: it reads the release file, the client folders and the key, then the old
 * release, then stages archives, logos and pictures, and writes the manifest last, since that
 * describes what the earlier steps staged. The steps share m_document, which grows into the
 * manifest, m_written, the paths staged so far, and m_changed, set once a file differs from OUT. A
 * step that is not done ends the run with its own result, and until the swap files are written to
 * staged paths, not to OUT.
 */
#include "release.h"

#include "ed25519.h"
#include "fileplacing.h"
#include "manifest.h"
#include "manifesttrust.h"
#include "manifestwriter.h"
#include "releasefile.h"
#include "releasetree.h"
#include "secretkeyfile.h"
#include "sha256.h"
#include "weburl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace {

// Both lie at the root of OUT. previousRelease() knows a folder for a release by the manifest
// being there.
const QString ManifestName = QStringLiteral("launcher.xml");
const QString SignatureName = QStringLiteral("launcher.xml.sig");

// A missing, an unreadable and an empty file all come back as an empty array, and callers rely on
// that: place() refuses an empty picture, and previousRelease() takes an empty manifest for none.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSaveFile writes beside the target and renames on commit, so path ends up with the whole content
// or stays as it was. A folder that could not be made shows as the failed open.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

// Every file under folder, relative to it.
QSet<QString> filesUnder(const QString& folder)
{
    QSet<QString> files;
    const QDir root(folder);
    // Hidden and system files are listed too, so that a leftover dot file in OUT also counts when
    // manifest() compares the two releases.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(root.relativeFilePath(it.next()));
    return files;
}

// Takes one segment at a time, since a "/" would be encoded as well: "my client" becomes
// "my%20client", and the callers put the slashes between the encoded parts.
QString encoded(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// One run of the tool: each step fills the staging folder and remembers
// whether the release differs from the one in OUT.
class ReleaseBuilder
{
public:
    explicit ReleaseBuilder(const ReleaseRequest& request) : m_request(request) {}

    PublishResult run();

private:
    PublishResult prepare();
    PublishResult previousRelease();
    PublishResult client(const ReleaseTree::Client& client);
    PublishResult zipInto(const ReleaseTree::Client& client, const QString& code,
                          const QString& archive);
    PublishResult place(const QString& from, const QString& relative);
    PublishResult pictures(QVector<ManifestResult::NewsEntry>* entries,
                           const QVector<ReleaseFile::Story>& stories);
    PublishResult manifest();
    QByteArray manifestBytes(qint64 serial) const;
    PublishResult checkReadsBack(const QByteArray& bytes) const;

    // These lines reach the publisher only when the run succeeds; a failing step returns its own
    // result without them.
    void made(const QString& what) { m_lines << QStringLiteral("made  ") + what; }
    void kept(const QString& what) { m_lines << QStringLiteral("kept  ") + what; }
    QString staged(const QString& relative) const { return m_staging->filePath(relative); }
    QString previous(const QString& relative) const
    {
        return m_request.out + QLatin1Char('/') + relative;
    }

    ReleaseRequest m_request;
    ReleaseFile m_release;
    QVector<ReleaseTree::Client> m_clients;
    Ed25519::KeyPair m_key;
    // Set once prepare() has read a key; m_key means nothing before that.
    bool m_signed = false;
    // Stays 0 when OUT is missing or empty, which gives a first release serial 1.
    qint64 m_previousSerial = 0;
    // The raw bytes from OUT, empty if there was no manifest; manifest() compares them byte for
    // byte.
    QByteArray m_previousManifest;
    // Null until previousRelease() makes it, so staged() must not be called earlier. QTemporaryDir
    // deletes its folder when the builder is destroyed, which clears away what a failed run had
    // staged.
    QScopedPointer<QTemporaryDir> m_staging;
    QSet<QString> m_written; // every file of the new release, relative
    // Goes from false to true and not back: one new, altered or dropped file is enough to need a
    // new release.
    bool m_changed = false;
    // Holds everything but the serial, which manifestBytes() fills in on a copy.
    ManifestDocument m_document;
    QStringList m_lines;
    QStringList m_notes;
};

PublishResult ReleaseBuilder::run()
{
    // prepare() goes first so that a fault in the source, the release file or the key is reported
    // before any folder is made near OUT.
    for (auto step : {&ReleaseBuilder::prepare, &ReleaseBuilder::previousRelease}) {
        const PublishResult result = (this->*step)();
        if (!result.ok())
            return result;
    }
    for (const ReleaseTree::Client& each : m_clients) {
        const PublishResult result = client(each);
        if (!result.ok())
            return result;
    }
    // One logo serves all clients of a server, so a server with three clients is listed once, in
    // the order of the scan.
    QStringList servers;
    for (const ReleaseTree::Client& each : m_clients) {
        if (!servers.contains(each.server))
            servers << each.server;
    }
    for (const QString& server : servers) {
        const QString logo = m_request.source + QLatin1Char('/') + server + QStringLiteral(".png");
        if (!QFileInfo(logo).isFile()) {
            // A missing logo does not stop the release. If OUT still has the old one, it is not
            // staged, so manifest() finds it as a leftover and makes a new release without it.
            m_notes << QStringLiteral("warning: no logo %1; the panel shows %2 without one")
                           .arg(logo, server);
            continue;
        }
        const PublishResult placed = place(logo, server + QStringLiteral(".png"));
        if (!placed.ok())
            return placed;
    }
    // Slides become the home news and news tiles the news. A picture used in both lists is staged
    // once, because place() passes over names it has already written.
    for (const auto& stories : {qMakePair(&m_document.homeNews, &m_release.slides),
                                qMakePair(&m_document.news, &m_release.news)}) {
        const PublishResult result = pictures(stories.first, *stories.second);
        if (!result.ok())
            return result;
    }
    return manifest();
}

PublishResult ReleaseBuilder::prepare()
{
    const QString releasePath =
        m_request.source + QLatin1Char('/') + QLatin1String(ReleaseFile::FileName);
    PublishResult result = ReleaseFile::read(releasePath, &m_release);
    if (!result.ok())
        return result;
    // Must come before the check below, so that the address that is checked is the one the
    // manifest will use.
    if (!m_request.baseUrl.isEmpty())
        m_release.baseUrl = m_request.baseUrl;
    if (!isWebUrl(QUrl(m_release.baseUrl)))
        return PublishResult::badInput(
            QStringLiteral("the base URL \"%1\" is no http or https address (baseUrl in %2, or "
                           "--base-url)")
                .arg(m_release.baseUrl, releasePath));
    // client() and pictures() append their paths directly: a base ending in "/launcher" would
    // otherwise give "/launcherclients/...".
    if (!m_release.baseUrl.endsWith(QLatin1Char('/')))
        m_release.baseUrl += QLatin1Char('/');
    m_document.launcherVersion = m_release.launcherVersion;
    m_document.expires = m_release.expires;

    result = ReleaseTree::scan(m_request.source, &m_clients);
    if (!result.ok())
        return result;
    // A guard that matches no client stops the run; a misspelt name would otherwise leave the
    // client it was meant for without a code and its archive unencrypted. Names are compared
    // exactly here, case included.
    for (const ReleaseFile::Guard& guard : m_release.guarded) {
        const bool found = std::any_of(m_clients.cbegin(), m_clients.cend(), [&](const auto& c) {
            return c.server == guard.server && c.client == guard.client;
        });
        if (!found)
            return PublishResult::badInput(
                QStringLiteral("%1 guards %2/%3, which is not in %4")
                    .arg(releasePath, guard.server, guard.client, m_request.source));
    }
    if (!m_request.keyFile.isEmpty()) {
        result = SecretKeyFile::read(m_request.keyFile, &m_key);
        if (!result.ok())
            return result;
        // Warnings from reading the key are kept until the end, where manifest() hands them over
        // with the final result.
        m_notes << result.notes;
        m_signed = true;
    }
    return PublishResult::done();
}

PublishResult ReleaseBuilder::previousRelease()
{
    const QFileInfo out(m_request.out);
    if (out.exists() && !out.isDir())
        return PublishResult::badInput(QStringLiteral("%1 is not a folder").arg(m_request.out));
    if (out.exists()) {
        m_previousManifest = contentOf(previous(ManifestName));
        // Hidden and system entries count as content, so a folder with nothing but a dot file in
        // it is not taken for an empty one.
        const bool empty =
            QDir(m_request.out)
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // OUT is replaced whole: never a folder that holds something else.
        if (m_previousManifest.isEmpty() && !empty)
            return PublishResult::badInput(
                QStringLiteral("%1 holds files but no %2: it is no release, and is left alone")
                    .arg(m_request.out, ManifestName));
        if (!m_previousManifest.isEmpty()) {
            // No access code is needed, as only the serial is taken from the old manifest.
            const ManifestResult old = readManifest(decodeManifest(m_previousManifest), QString());
            // Without the old serial there is nothing to count up from, and starting again at 1
            // could put out a lower serial than the release being replaced has.
            if (old.serialMalformed)
                return PublishResult::badInput(
                    QStringLiteral("%1 has no readable serial").arg(previous(ManifestName)));
            m_previousSerial = old.serial;
        }
    }
    // OUT is made absolute first, so that a bare name such as "www" gets the current folder as its
    // parent. The staging path becomes absolute this way too, which zipInto() depends on.
    const QString parent = QFileInfo(out.absoluteFilePath()).absolutePath();
    if (!QDir().mkpath(parent))
        return PublishResult::badInput(QStringLiteral("cannot make the folder %1").arg(parent));
    // Beside OUT, so that the swap at the end is a rename on one file system.
    m_staging.reset(new QTemporaryDir(parent + QStringLiteral("/.") + out.fileName() +
                                      QStringLiteral(".staging-XXXXXX")));
    if (!m_staging->isValid())
        return PublishResult::badInput(QStringLiteral("cannot make a staging folder in %1: %2")
                                           .arg(parent, m_staging->errorString()));
    return PublishResult::done();
}

// Reuses the archive in OUT or makes a new one, then adds the client to the manifest. The body,
// built from the access code's digest and the entries, stands for the tree: a changed file, mode,
// name or code alters it, while a file whose time alone changed does not.
PublishResult ReleaseBuilder::client(const ReleaseTree::Client& client)
{
    QVector<ReleaseTree::Entry> entries;
    PublishResult result = ReleaseTree::entries(client.folder, &entries);
    if (!result.ok())
        return result;
    const QString code = m_release.accessCodeOf(client.server, client.client);
    const QString auth = code.isEmpty() ? QString() : accessCodeDigest(code);
    const QString body = ReleaseTree::body(auth, entries);
    // The arg() with several texts fills all places in one pass, so a client name that itself
    // holds "%3" is not filled in again.
    const QString stem =
        QStringLiteral("clients/%1/%2/%3").arg(client.server, client.client, client.version);
    const QString archive = stem + QStringLiteral(".zip");
    const QString list = stem + QStringLiteral(".files");

    QString sha256;
    qint64 size = 0;
    QString oldBody;
    // The three values are set only if the list could be read, so the test below asks for listed
    // first. It hashes the whole old archive last, once body and size have matched.
    const bool listed = ReleaseTree::readList(QString::fromUtf8(contentOf(previous(list))), &sha256,
                                              &size, &oldBody);
    // The same tree under the same code: the archive in OUT serves, if it
    // still is what its list says.
    if (listed && oldBody == body && QFileInfo(previous(archive)).size() == size &&
        Sha256::hexOfFile(previous(archive)) == sha256) {
        if (!FilePlacing::linkOrCopy(previous(archive), staged(archive)) ||
            !FilePlacing::linkOrCopy(previous(list), staged(list)))
            return PublishResult::badInput(QStringLiteral("cannot stage %1").arg(archive));
        kept(archive);
    } else {
        result = zipInto(client, code, staged(archive));
        if (!result.ok())
            return result;
        // Hash and size are taken from the finished archive, so this has to follow zipInto(). The
        // list records them for the next run's check.
        sha256 = Sha256::hexOfFile(staged(archive));
        size = QFileInfo(staged(archive)).size();
        if (!writeFile(staged(list), ReleaseTree::listText(sha256, size, body).toUtf8()))
            return PublishResult::badInput(QStringLiteral("cannot write %1").arg(staged(list)));
        made(QStringLiteral("%1 (%2 bytes%3)")
                 .arg(archive)
                 .arg(size)
                 .arg(code.isEmpty() ? QString() : QStringLiteral(", encrypted")));
        m_changed = true;
    }
    // Needed for kept and new files alike: a path missing here would look like a leftover to
    // manifest() and force a new release.
    m_written << archive << list;

    ClientInfo info(client.version,
                    m_release.baseUrl + QStringLiteral("clients/%1/%2/%3.zip")
                                            .arg(encoded(client.server), encoded(client.client),
                                                 encoded(client.version)),
                    client.client, client.server, auth);
    info.size = size;
    info.sha256 = sha256;
    // Taken from the staged list, whichever branch put it there, so the manifest vouches for the
    // list as well as for the archive.
    info.filesSha256 = Sha256::hexOfFile(staged(list));
    m_document.clients << info;
    return PublishResult::done();
}

// Runs zip inside the version folder on ".", so that the paths in the archive start there and not
// at the server or client. As zip resolves the archive's name from that folder, archive must be an
// absolute path.
PublishResult ReleaseBuilder::zipInto(const ReleaseTree::Client& client, const QString& code,
                                      const QString& archive)
{
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // -r takes in subfolders, -X leaves out extra file attributes such as owner ids, and -q keeps
    // the output short enough to quote in an error.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X")};
    if (!code.isEmpty())
        arguments << QStringLiteral("-P") << code;
    arguments << archive << QStringLiteral(".");
    QProcess zip;
    zip.setWorkingDirectory(client.folder);
    // With no input to read, zip cannot sit waiting for an answer at a terminal.
    zip.setStandardInputFile(QProcess::nullDevice());
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start(QStringLiteral("zip"), arguments);
    if (!zip.waitForStarted())
        return PublishResult::badInput(QStringLiteral("cannot run zip (Info-ZIP zip, on PATH)"));
    // -1 waits without limit; the default of 30 seconds could cut off a large client.
    zip.waitForFinished(-1);
    // The exit code has a meaning only after a normal exit, so a crash is tested for separately.
    if (zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        return PublishResult::badInput(QStringLiteral("zip failed on %1 (exit %2): %3")
                                           .arg(client.folder)
                                           .arg(zip.exitCode())
                                           .arg(QString::fromLocal8Bit(zip.readAll()).trimmed()));
    return PublishResult::done();
}

// A logo or picture into the release: the file in OUT when it holds the same
// bytes, else a fresh copy.
PublishResult ReleaseBuilder::place(const QString& from, const QString& relative)
{
    // Several stories may name the same picture; the later ones find it staged already and add no
    // second line to the report.
    if (m_written.contains(relative))
        return PublishResult::done();
    const QByteArray content = contentOf(from);
    if (content.isEmpty())
        return PublishResult::badInput(QStringLiteral("cannot read %1, or it is empty").arg(from));
    // A file missing from OUT reads as empty and cannot match, because content is known not to be
    // empty here.
    const bool same = contentOf(previous(relative)) == content;
    const QString source = same ? previous(relative) : from;
    if (!FilePlacing::linkOrCopy(source, staged(relative)))
        return PublishResult::badInput(QStringLiteral("cannot stage %1").arg(relative));
    if (same) {
        kept(relative);
    } else {
        made(relative);
        m_changed = true;
    }
    m_written << relative;
    return PublishResult::done();
}

PublishResult ReleaseBuilder::pictures(QVector<ManifestResult::NewsEntry>* entries,
                                       const QVector<ReleaseFile::Story>& stories)
{
    for (const ReleaseFile::Story& story : stories) {
        QString imageUrl = story.picture;
        // A web address goes into the manifest unchanged and nothing is staged for it.
        if (!isWebUrl(QUrl(story.picture))) {
            const QString relative = QStringLiteral("news/") + story.picture;
            const PublishResult placed =
                place(m_request.source + QLatin1Char('/') + story.picture, relative);
            if (!placed.ok())
                return placed;
            // Only the address is encoded: "new map.png" is staged as "news/new map.png" and
            // linked as "news/new%20map.png".
            imageUrl = m_release.baseUrl + QStringLiteral("news/") + encoded(story.picture);
        }
        entries->append({story.title, story.description, imageUrl, story.link});
    }
    return PublishResult::done();
}

// Sets the serial on a copy, so that manifest() can write the same document under the old serial
// to compare and under the next one to publish.
QByteArray ReleaseBuilder::manifestBytes(qint64 serial) const
{
    ManifestDocument document = m_document;
    document.serial = serial;
    return writeManifest(document);
}

// What the launcher will make of it: under each access code, every client
// that code unlocks and every story.
PublishResult ReleaseBuilder::checkReadsBack(const QByteArray& bytes) const
{
    // The empty text stands for a launcher without a code. Guards that share a code are checked
    // once.
    QSet<QString> codes{QString()};
    for (const ReleaseFile::Guard& guard : m_release.guarded)
        codes.insert(guard.accessCode);
    for (const QString& code : codes) {
        const ManifestResult read = readManifest(decodeManifest(bytes), code,
                                                 ManifestTrust(QStringLiteral("x")).readRules());
        if (!read.errorLines.isEmpty())
            return PublishResult::badInput(
                QStringLiteral("the manifest would not read as written: ") +
                read.errorLines.first());
        int offered = 0;
        for (const auto& server : read.catalogue)
            offered += server.size();
        // With one open client and two guarded by different codes, 1 is expected without a code
        // and 2 under either code.
        const int expected = int(std::count_if(
            m_document.clients.cbegin(), m_document.clients.cend(), [&](const ClientInfo& info) {
                return info.auth.isEmpty() ||
                       (!code.isEmpty() && info.auth == accessCodeDigest(code));
            }));
        if (offered != expected || read.homeNews.size() != m_document.homeNews.size() ||
            read.news.size() != m_document.news.size())
            return PublishResult::badInput(
                QStringLiteral("the manifest would not read as written"));
    }
    return PublishResult::done();
}

PublishResult ReleaseBuilder::manifest()
{
    // Files of the old release that the new one no longer has make it a change.
    if (QFileInfo(m_request.out).isDir()) {
        for (const QString& file : filesUnder(m_request.out)) {
            // The manifest and its signature are not in m_written, so they are left out here and
            // compared on their own below.
            if (file != ManifestName && file != SignatureName && !m_written.contains(file))
                m_changed = true;
        }
    }
    // Written under the old serial first, as a higher one would differ from the old manifest every
    // time. This also catches changes that leave m_changed alone, such as a new title, expiry or
    // base URL.
    QByteArray bytes = manifestBytes(m_previousSerial);
    const QByteArray oldSignature = contentOf(previous(SignatureName));
    // Ed25519 gives the same signature for the same key and bytes, so a different text means
    // another key or other content. In an unsigned run, a signature still lying in OUT counts as a
    // difference.
    const bool sameSignature =
        m_signed ? oldSignature == Ed25519::toText(Ed25519::sign(m_key.seed, bytes)) + '\n'
                 : !QFileInfo::exists(previous(SignatureName));
    // Returns before the swap, so OUT is left as it is and the staging folder goes away with the
    // builder.
    if (!m_changed && !m_previousManifest.isEmpty() && bytes == m_previousManifest &&
        sameSignature) {
        PublishResult result = PublishResult::done(m_lines);
        result.lines << QStringLiteral("nothing changed: %1 holds release serial %2, untouched")
                            .arg(m_request.out)
                            .arg(m_previousSerial);
        result.notes = m_notes;
        return result;
    }

    // After serial 7 comes 8, even if nothing but the signature changed.
    const qint64 serial = m_previousSerial + 1;
    bytes = manifestBytes(serial);
    // Has to pass before the swap, so that a manifest that reads back differently does not replace
    // the old release.
    PublishResult result = checkReadsBack(bytes);
    if (!result.ok())
        return result;
    if (!writeFile(staged(ManifestName), bytes))
        return PublishResult::badInput(QStringLiteral("cannot write %1").arg(ManifestName));
    // Signs the very bytes written above. The closing newline must match the one in the comparison
    // further up, or an unchanged release would look changed on each run.
    if (m_signed &&
        !writeFile(staged(SignatureName), Ed25519::toText(Ed25519::sign(m_key.seed, bytes)) + '\n'))
        return PublishResult::badInput(QStringLiteral("cannot write %1").arg(SignatureName));
    made(QStringLiteral("%1 (serial %2, %3)")
             .arg(ManifestName)
             .arg(serial)
             .arg(m_signed ? QStringLiteral("signed: %1").arg(SignatureName)
                           : QStringLiteral("unsigned")));
    if (!m_signed)
        m_notes << QStringLiteral("warning: unsigned; a launcher built with a manifest key "
                                  "refuses this release");

    QString error;
    // Comes last, when the staging folder holds the whole release, manifest and signature
    // included.
    if (!FilePlacing::swapInto(m_staging->path(), m_request.out, &error))
        return PublishResult::badInput(error);
    result = PublishResult::done(m_lines);
    result.lines << QStringLiteral("release serial %1 is in %2").arg(serial).arg(m_request.out);
    result.notes = m_notes;
    return result;
}

} // namespace

// A builder serves one run, since its lists and flags are not reset.
PublishResult makeRelease(const ReleaseRequest& request)
{
    return ReleaseBuilder(request).run();
}
