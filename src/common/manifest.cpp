#include "manifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLatin1String>
#include <QSaveFile>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cctype>
#include <initializer_list>

namespace {

QByteArray upToFirstZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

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
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    }
    *digest = value.toLower();
    return true;
}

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
    ManifestReader(const QString& accessCode) : m_accessCode(accessCode) {}

    ManifestResult read(const QString& document);

private:
    bool element(const QString& name, const QXmlStreamAttributes& attributes);
    void launcher(const QXmlStreamAttributes& attributes);
    bool client(const QXmlStreamAttributes& attributes);
    bool homeNews(const QXmlStreamAttributes& attributes);
    bool news(const QXmlStreamAttributes& attributes);
    static bool isCompleteNews(const QXmlStreamAttributes& attributes);

    QString m_accessCode;
    ManifestResult m_result;
    int m_newsElements = 0;
};

ManifestResult ManifestReader::read(const QString& document)
{
    QXmlStreamReader xml(document);
    xml.readNext();
    // Every pass consumes input or meets the end or an error, so this ends.
    for (;;) {
        if (xml.tokenType() == QXmlStreamReader::EndDocument) {
            m_result.stop = ManifestResult::Stop::EndOfDocument;
            break;
        }
        if (m_newsElements >= ManifestResult::NewsElementLimit) {
            m_result.stop = ManifestResult::Stop::NewsLimit;
            break;
        }
        if (xml.hasError()) {
            // What was read before the fault stays in force.
            m_result.stop = ManifestResult::Stop::NotXml;
            m_result.errorLines << QStringLiteral(
                                       "ERROR: MANIFEST: NOT WELL-FORMED XML (line %1: %2)")
                                       .arg(xml.lineNumber())
                                       .arg(xml.errorString());
            break;
        }
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            m_result.elementNames << name;
            if (!element(name, xml.attributes()))
                break;
        }
        xml.readNext();
    }
    return m_result;
}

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

void ManifestReader::launcher(const QXmlStreamAttributes& attributes)
{
    const int version = decimalOrZero(text(attributes, "version"));
    m_result.launcherVersion = qMax(m_result.launcherVersion, version);
}

bool ManifestReader::client(const QXmlStreamAttributes& attributes)
{
    if (!hasAll(attributes, {"version", "url"})) {
        m_result.stop = ManifestResult::Stop::BrokenClient;
        m_result.errorLines << QStringLiteral("ERROR: CLIENT: BROKEN XML FILE");
        return false;
    }
    const QString auth = text(attributes, "auth");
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
    m_result.catalogue[server].insert(name, info);
    return true;
}

bool ManifestReader::isCompleteNews(const QXmlStreamAttributes& attributes)
{
    return hasAll(attributes, {"id", "title", "description", "imageUrl", "clickUrl"});
}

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
            {trimLeadingQuestionMark(narrowThroughLatin1(text(attributes, "title"))),
             trimLeadingQuestionMark(narrowThroughLatin1(text(attributes, "description"))),
             text(attributes, "imageUrl"), text(attributes, "clickUrl")});
    }
    return true;
}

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

ManifestResult readManifest(const QString& text, const QString& accessCode)
{
    return ManifestReader(accessCode).read(text);
}

QString narrowThroughLatin1(const QString& text)
{
    return QString::fromUtf8(upToFirstZero(text.toLatin1()));
}

QString trimLeadingQuestionMark(const QString& text)
{
    return text.startsWith(QLatin1Char('?')) ? text.mid(1) : text;
}

bool accessCodeUnlocks(const QString& auth, const QString& accessCode)
{
    const QByteArray digest =
        QCryptographicHash::hash(accessCode.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest).toLower() == auth.toLower();
}

QString rememberedSelection(const Settings& settings, const ClientCatalogue& catalogue)
{
    if (!settings.rememberSettings || settings.server.isEmpty() || settings.client.isEmpty())
        return QString();
    if (!catalogue.value(settings.server).contains(settings.client))
        return QString();
    return settings.server + QLatin1Char('|') + settings.client;
}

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
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return QByteArray();
    return file.read(maxBytes);
}
