/*
 * Turns the bytes of an XML manifest into a catalogue of clients, news entries and the values the
 * trust checks need, and keeps an offline copy and its signature on disk. The text is first
 * scanned as a whole, then walked once by a streaming reader that hands start elements to a
 * handler chosen by name. The handlers fill one shared result and shared counters, so a reader
 * object serves a single document. Trouble has three grades: an unfit client entry is skipped, an
 * incomplete element or an XML fault ends the reading but keeps what came before, and a broken
 * document bound discards everything.
 */
#include "manifest.h"

#include "foldername.h"
#include "manifesttrust.h"
#include "markupscan.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLatin1String>
#include <QSaveFile>
#include <QTextCodec>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cctype>
#include <initializer_list>

namespace {

// Without a zero byte the whole array comes back; with one at index 0 the result is empty, which
// the XML reader later reports as a document that ends too early.
QByteArray upToFirstZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Tests presence, not content: an attribute written as version="" passes.
bool hasAll(const QXmlStreamAttributes& attributes, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!attributes.hasAttribute(QLatin1String(name)))
            return false;
    }
    return true;
}

QString text(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toString();
}

// A byte count: decimal digits only, no sign, no blanks.
bool readSize(const QString& value, qint64* size)
{
    // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the conversion
    // below cannot overflow and its outcome needs no check. The output is written only on success.
    if (value.isEmpty() || value.size() > 18)
        return false;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *size = value.toLongLong();
    return true;
}

// 64 hexadecimal digits, either case; kept in lower case.
bool readSha256(const QString& value, QString* digest)
{
    if (value.size() != 64)
        return false;
    for (const QChar c : value) {
        // isxdigit is defined only for unsigned char values and EOF, so a character beyond ASCII
        // is swapped for 'x', which is no hexadecimal digit and makes the test fail.
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    }
    *digest = value.toLower();
    return true;
}

// Text that is no number, such as "1.2", and a number too large for an int both give 0. A sign is
// accepted, so the result can be negative.
int decimalOrZero(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

// One pass over the document; each element handler returns false when the
// element ends the reading.
class ManifestReader
{
public:
    ManifestReader(const QString& accessCode, const ManifestReadRules& rules)
        : m_accessCode(accessCode), m_rules(rules)
    {
    }

    ManifestResult read(const QString& document);

private:
    bool element(const QString& name, const QXmlStreamAttributes& attributes);
    void launcher(const QXmlStreamAttributes& attributes);
    bool client(const QXmlStreamAttributes& attributes);
    bool homeNews(const QXmlStreamAttributes& attributes);
    bool news(const QXmlStreamAttributes& attributes);
    QString folderClash(const QString& server, const QString& name) const;
    bool hasRoomFor(const QString& server, const QString& name);
    QString boundBrokenBy(const QXmlStreamReader& xml) const;
    ManifestResult refused(const QString& reason);
    static bool isCompleteNews(const QXmlStreamAttributes& attributes);

    QString m_accessCode;
    ManifestReadRules m_rules;
    ManifestResult m_result;
    // Set by the first launcher element; serial and expiry are taken from that one alone.
    bool m_sawLauncher = false;
    // Counts slides and tiles together, including those past their slots that are not kept,
    // because the limit in read() is on elements seen and not on entries stored.
    int m_newsElements = 0;
    // Entries in the catalogue over all servers, kept as a running total so that hasRoomFor() need
    // not add up every server for each new client.
    int m_clients = 0;
    bool m_saidTooManyServers = false;
    bool m_saidTooManyClients = false;
    QHash<QString, QString> m_serverSpellings; // folder name key -> the server's name
};

// The text is empty only for a document that fits, and read() does not ask in that case.
QString scanReason(const MarkupScan& scan)
{
    switch (scan.verdict) {
    case MarkupScan::Verdict::Fits:
        break;
    case MarkupScan::Verdict::TooLong:
        return QStringLiteral("longer than %1 characters").arg(ManifestResult::MaxDocumentLength);
    case MarkupScan::Verdict::DeclaresDocumentType:
        return QStringLiteral("declares entities or a document type of its own (at character %1)")
            .arg(scan.position);
    case MarkupScan::Verdict::TooManyAttributes:
        return QStringLiteral("a tag with more than %1 attributes (at character %2)")
            .arg(ManifestResult::MaxAttributesPerElement)
            .arg(scan.position);
    }
    return QString();
}

ManifestResult ManifestReader::refused(const QString& reason)
{
    // Nothing of a refused manifest is applied, not even what came before.
    ManifestResult result;
    result.stop = ManifestResult::Stop::NotXml;
    result.errorLines << QStringLiteral("ERROR: MANIFEST: REFUSED: ") + reason;
    return result;
}

// The document bound that the current token breaks, or an empty text.
QString ManifestReader::boundBrokenBy(const QXmlStreamReader& xml) const
{
    // The markup scan refuses every internal subset first; this is the
    // reader's own word on it, should the two ever disagree.
    if (xml.tokenType() == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
        return QStringLiteral("declares entities");
    if (!xml.isStartElement())
        return QString();
    // Tested before read() appends the current name, so exactly MaxElements elements are accepted
    // and the next one refuses the manifest.
    if (m_result.elementNames.size() >= ManifestResult::MaxElements)
        return QStringLiteral("more than %1 elements").arg(ManifestResult::MaxElements);
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.size() > ManifestResult::MaxAttributesPerElement)
        return QStringLiteral("a tag with more than %1 attributes (line %2)")
            .arg(ManifestResult::MaxAttributesPerElement)
            .arg(xml.lineNumber());
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.value().size() > ManifestResult::MaxValueLength)
            return QStringLiteral("a value longer than %1 characters (line %2)")
                .arg(ManifestResult::MaxValueLength)
                .arg(xml.lineNumber());
    }
    return QString();
}

ManifestResult ManifestReader::read(const QString& document)
{
    // The scan has to come before the reader is given the text: the reader's work on one tag grows
    // with the square of its attributes, and boundBrokenBy() sees a tag only after that work is
    // done.
    const MarkupScan scan = MarkupScan::of(document, ManifestResult::MaxDocumentLength,
                                           ManifestResult::MaxAttributesPerElement);
    if (scan.verdict != MarkupScan::Verdict::Fits)
        return refused(scanReason(scan));
    QXmlStreamReader xml(document);
    xml.readNext();
    // Every pass consumes input or meets the end or an error, so this ends.
    for (;;) {
        if (xml.tokenType() == QXmlStreamReader::EndDocument) {
            m_result.stop = ManifestResult::Stop::EndOfDocument;
            break;
        }
        // Checked after the ninth news element has been handled and before the error test, so a
        // fault in the markup right behind that element still ends as NewsLimit. Nine slides in a
        // row leave three kept, six skipped and no tile read.
        if (m_newsElements >= ManifestResult::NewsElementLimit) {
            m_result.stop = ManifestResult::Stop::NewsLimit;
            break;
        }
        // After an error the end of the document is not reached, so without leaving here the loop
        // would run forever.
        if (xml.hasError()) {
            // What was read before the fault stays in force.
            m_result.stop = ManifestResult::Stop::NotXml;
            m_result.errorLines << QStringLiteral(
                                       "ERROR: MANIFEST: NOT WELL-FORMED XML (line %1: %2)")
                                       .arg(xml.lineNumber())
                                       .arg(xml.errorString());
            break;
        }
        const QString broken = boundBrokenBy(xml);
        if (!broken.isEmpty())
            return refused(broken);
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            m_result.elementNames << name;
            // A handler that returns false has already set the stop reason, so the loop only has
            // to leave.
            if (!element(name, xml.attributes()))
                break;
        }
        xml.readNext();
    }
    return m_result;
}

// Chooses by local name alone and ignores nesting, so a client counts at whatever depth it stands.
// Unknown elements are passed over, though they still count towards the element bound.
bool ManifestReader::element(const QString& name, const QXmlStreamAttributes& attributes)
{
    if (name == QLatin1String("launcher")) {
        launcher(attributes);
        return true;
    }
    if (name == QLatin1String("client"))
        return client(attributes);
    if (name == QLatin1String("homenews"))
        return homeNews(attributes);
    if (name == QLatin1String("news"))
        return news(attributes);
    return true;
}

// The version is the highest over all launcher elements: "12" followed by "9" gives 12. It starts
// at 0, so an unreadable or negative version changes nothing. Serial and expiry come from the
// first launcher element even when it lacks them; a later one cannot supply them.
void ManifestReader::launcher(const QXmlStreamAttributes& attributes)
{
    const int version = decimalOrZero(text(attributes, "version"));
    m_result.launcherVersion = qMax(m_result.launcherVersion, version);
    if (m_sawLauncher)
        return;
    m_sawLauncher = true;
    if (attributes.hasAttribute(QLatin1String("serial")))
        m_result.serialMalformed =
            !readManifestSerial(text(attributes, "serial"), &m_result.serial);
    if (attributes.hasAttribute(QLatin1String("expires")))
        m_result.expiresMalformed =
            !readManifestExpiry(text(attributes, "expires"), &m_result.expires);
}

// Returns false only when version or url is missing, which ends the whole reading. All other
// grounds for leaving an entry out return true, so the clients after it are still read.
bool ManifestReader::client(const QXmlStreamAttributes& attributes)
{
    if (!hasAll(attributes, {"version", "url"})) {
        m_result.stop = ManifestResult::Stop::BrokenClient;
        m_result.errorLines << QStringLiteral("ERROR: CLIENT: BROKEN XML FILE");
        return false;
    }
    const QString auth = text(attributes, "auth");
    // Comes before the checks that write error lines, so an entry the access code does not unlock
    // is dropped silently. An entry without the attribute is open to everyone.
    if (attributes.hasAttribute(QLatin1String("auth")) && !accessCodeUnlocks(auth, m_accessCode))
        return true;
    const QString server = text(attributes, "server");
    const QString name = text(attributes, "name");
    ClientInfo info(text(attributes, "version"), text(attributes, "url"), name, server, auth);
    // An archive that cannot be checked as the publisher asked is not offered.
    if (attributes.hasAttribute(QLatin1String("size")) &&
        !readSize(text(attributes, "size"), &info.size)) {
        m_result.errorLines
            << QStringLiteral("ERROR: CLIENT: %1 %2: size is not a byte count").arg(server, name);
        return true;
    }
    if (attributes.hasAttribute(QLatin1String("sha256")) &&
        !readSha256(text(attributes, "sha256"), &info.sha256)) {
        m_result.errorLines << QStringLiteral(
                                   "ERROR: CLIENT: %1 %2: sha256 is not 64 hexadecimal digits")
                                   .arg(server, name);
        return true;
    }
    if (attributes.hasAttribute(QLatin1String("files")) &&
        !readSha256(text(attributes, "files"), &info.filesSha256)) {
        m_result.errorLines << QStringLiteral(
                                   "ERROR: CLIENT: %1 %2: files is not 64 hexadecimal digits")
                                   .arg(server, name);
        return true;
    }
    // A malformed digest has already returned above, so an empty one here means that the attribute
    // was absent.
    if (m_rules.requireArchiveDigest && info.sha256.isEmpty()) {
        m_result.errorLines << QStringLiteral("ERROR: CLIENT: %1 %2: no sha256; a signed "
                                              "manifest offers only archives it can check")
                                   .arg(server, name);
        return true;
    }
    if (!hasRoomFor(server, name))
        return true;
    const QString clash = folderClash(server, name);
    if (!clash.isEmpty()) {
        m_result.errorLines << QStringLiteral("ERROR: CLIENT: %1 %2: shares its folder with %3, "
                                              "a name that differs only in case")
                                   .arg(server, name, clash);
        return true;
    }
    // Must run before the insertion below, which would make every name look known. A repeated
    // server and name replaces its entry and is not counted again.
    if (!m_result.catalogue.value(server).contains(name))
        ++m_clients;
    m_result.catalogue[server].insert(name, info);
    // folderClash() has let the entry through, so this key is either new or already holds the same
    // spelling; the first spelling of a server stays the reference.
    m_serverSpellings.insert(folderNameKey(server), server);
    return true;
}

// Whether one more entry fits the entry bounds; a later duplicate replaces its
// entry and always fits. Each bound is said once.
bool ManifestReader::hasRoomFor(const QString& server, const QString& name)
{
    const auto known = m_result.catalogue.constFind(server);
    if (known == m_result.catalogue.cend()) {
        if (m_result.catalogue.size() >= ManifestResult::MaxServers) {
            if (!m_saidTooManyServers)
                m_result.errorLines << QStringLiteral("ERROR: CLIENT: more than %1 servers; "
                                                      "the later ones are not offered")
                                           .arg(ManifestResult::MaxServers);
            m_saidTooManyServers = true;
            return false;
        }
    } else if (known->contains(name)) {
        return true;
    }
    if (m_clients >= ManifestResult::MaxClients) {
        if (!m_saidTooManyClients)
            m_result.errorLines << QStringLiteral("ERROR: CLIENT: more than %1 clients; "
                                                  "the later ones are not offered")
                                       .arg(ManifestResult::MaxClients);
        m_saidTooManyClients = true;
        return false;
    }
    return true;
}

// Names that differ only in case are one folder on Windows: an entry whose
// server or client would land in an earlier entry's folder is not offered.
// Gives the earlier name, or an empty text when there is no clash.
QString ManifestReader::folderClash(const QString& server, const QString& name) const
{
    // An unknown key falls back to the server's own name, so a new server never clashes. With
    // "Alpha" in the catalogue, a later "alpha" finds "Alpha" under the same key and is reported
    // against it.
    const QString knownServer = m_serverSpellings.value(folderNameKey(server), server);
    if (knownServer != server)
        return knownServer;
    const QHash<QString, ClientInfo> clients = m_result.catalogue.value(server);
    for (auto known = clients.cbegin(); known != clients.cend(); ++known) {
        // The same spelling is no clash but a duplicate, which client() lets replace the earlier
        // entry.
        if (known.key() != name && sameFolderName(known.key(), name))
            return server + QLatin1Char(' ') + known.key();
    }
    return QString();
}

bool ManifestReader::isCompleteNews(const QXmlStreamAttributes& attributes)
{
    return hasAll(attributes, {"id", "title", "description", "imageUrl", "clickUrl"});
}

// An incomplete slide ends the reading even when the slots are full, because completeness is
// tested first. Complete slides past the slots are counted and otherwise ignored.
bool ManifestReader::homeNews(const QXmlStreamAttributes& attributes)
{
    ++m_newsElements;
    if (!isCompleteNews(attributes)) {
        m_result.stop = ManifestResult::Stop::BrokenHomeNews;
        m_result.errorLines << QStringLiteral("ERROR: HOMENEWS: BROKEN XML FILE");
        return false;
    }
    if (m_result.homeNews.size() < ManifestResult::HomeNewsSlots) {
        m_result.homeNews.append(
            {trimLeadingQuestionMark(repairDoubleEncoding(text(attributes, "title"))),
             trimLeadingQuestionMark(repairDoubleEncoding(text(attributes, "description"))),
             text(attributes, "imageUrl"), text(attributes, "clickUrl")});
    }
    return true;
}

// Works like homeNews() with two differences: the texts are not passed through
// repairDoubleEncoding(), and an incomplete tile sets the stop reason without adding an error
// line.
bool ManifestReader::news(const QXmlStreamAttributes& attributes)
{
    ++m_newsElements;
    if (!isCompleteNews(attributes)) {
        m_result.stop = ManifestResult::Stop::BrokenNews;
        return false;
    }
    if (m_result.news.size() < ManifestResult::NewsSlots) {
        m_result.news.append({trimLeadingQuestionMark(text(attributes, "title")),
                              trimLeadingQuestionMark(text(attributes, "description")),
                              text(attributes, "imageUrl"), text(attributes, "clickUrl")});
    }
    return true;
}

} // namespace

QString decodeManifest(const QByteArray& data)
{
    return QString::fromUtf8(upToFirstZero(data));
}

// Builds a new reader for each call, since its counters and its result are not reset between
// documents.
ManifestResult readManifest(const QString& text, const QString& accessCode,
                            const ManifestReadRules& rules)
{
    return ManifestReader(accessCode, rules).read(text);
}

// Works by turning each character back into the byte it would have come from. In "CafÃ©" the last
// two characters are the bytes C3 A9, which are UTF-8 for "é".
QString repairDoubleEncoding(const QString& text)
{
    bool multiByte = false;
    for (const QChar c : text) {
        // A character above 0xff has no Latin-1 byte, so the text cannot be the product of a
        // byte-by-byte misreading.
        if (c.unicode() > 0xff)
            return text;
        multiByte = multiByte || c.unicode() >= 0x80;
    }
    // Pure ASCII reads the same in both encodings, so there is nothing to decode.
    if (!multiByte)
        return text;
    const QByteArray bytes = text.toLatin1();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    // 106 is the registered number of UTF-8. The state is passed for its counters: a lone "é" is
    // the byte E9, which opens a three-byte sequence, so it is counted as remaining at the end of
    // the text or as invalid before a plain letter.
    const QString decoded =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    // Latin-1 letters such as "é" alone are not UTF-8: the text was encoded once.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return text;
    return decoded;
}

QString trimLeadingQuestionMark(const QString& text)
{
    return text.startsWith(QLatin1Char('?')) ? text.mid(1) : text;
}

QString accessCodeDigest(const QString& accessCode)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(accessCode.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Only the letter case of auth is evened out; blanks around the digest make it fail.
bool accessCodeUnlocks(const QString& auth, const QString& accessCode)
{
    return accessCodeDigest(accessCode) == auth.toLower();
}

QString rememberedSelection(const Settings& settings, const ClientCatalogue& catalogue)
{
    if (!settings.rememberSettings || settings.server.isEmpty() || settings.client.isEmpty())
        return QString();
    // The lookup uses value(), which gives an empty set of clients for an unknown server and adds
    // nothing to the catalogue. An entry that the present access code no longer unlocks is absent
    // too, so its selection is not restored.
    if (!catalogue.value(settings.server).contains(settings.client))
        return QString();
    return settings.server + QLatin1Char('|') + settings.client;
}

// QSaveFile writes to a temporary file and puts it in place of the old one only in commit(), so
// leaving early keeps the earlier copy.
bool saveOfflineCopy(const QString& path, const QByteArray& manifest)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(manifest) != manifest.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray readOfflineCopy(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    // A file of exactly maxBytes is still accepted. The read below is capped as well, so a file
    // that grows after this test cannot bring in more than that.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return QByteArray();
    return file.read(maxBytes);
}

QString offlineSignaturePath(const QString& path)
{
    return path + QStringLiteral(".sig");
}

bool saveOfflineSignature(const QString& path, const QByteArray& signatureText)
{
    QSaveFile file(offlineSignaturePath(path));
    const QByteArray text = signatureText.trimmed() + '\n';
    // The order matters: commit() is reached only after the full text was written. If a step
    // fails, the QSaveFile is destroyed without a commit and drops its temporary file.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}
