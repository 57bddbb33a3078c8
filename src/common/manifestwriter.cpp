/*
 * Turns a ManifestDocument into indented XML in memory, streaming the elements out one after
 * another. Both news lists go through the same helper and share one run of ids. Serial, expiry,
 * size, the two digests and the access code are left out when unset, while the other attributes
 * are written even when empty.
 */
#include "manifestwriter.h"

#include "manifesttrust.h"

#include <QXmlStreamWriter>

namespace {

QString keptThroughReading(const QString& text)
{
    return text.startsWith(QLatin1Char('?')) ? QLatin1Char('?') + text : text;
}

void writeClient(QXmlStreamWriter& xml, const ClientInfo& info)
{
    xml.writeEmptyElement(QStringLiteral("client"));
    xml.writeAttribute(QStringLiteral("server"), info.server);
    xml.writeAttribute(QStringLiteral("name"), info.client);
    xml.writeAttribute(QStringLiteral("version"), info.version);
    xml.writeAttribute(QStringLiteral("url"), info.url);
    // A negative size leaves the attribute out, while 0 is written as "0".
    if (info.size >= 0)
        xml.writeAttribute(QStringLiteral("size"), QString::number(info.size));
    if (!info.sha256.isEmpty())
        xml.writeAttribute(QStringLiteral("sha256"), info.sha256);
    if (!info.filesSha256.isEmpty())
        xml.writeAttribute(QStringLiteral("files"), info.filesSha256);
    if (!info.auth.isEmpty())
        xml.writeAttribute(QStringLiteral("auth"), info.auth);
}

void writeNews(QXmlStreamWriter& xml, const QString& element, int id,
               const ManifestResult::NewsEntry& entry)
{
    xml.writeEmptyElement(element);
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    // Only the title and the description get the extra question mark; the two addresses go out as
    // they are.
    xml.writeAttribute(QStringLiteral("title"), keptThroughReading(entry.title));
    xml.writeAttribute(QStringLiteral("description"), keptThroughReading(entry.description));
    xml.writeAttribute(QStringLiteral("imageUrl"), entry.imageUrl);
    xml.writeAttribute(QStringLiteral("clickUrl"), entry.clickUrl);
}

} // namespace

QByteArray writeManifest(const ManifestDocument& document)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("launcher"));
    xml.writeAttribute(QStringLiteral("version"), QString::number(document.launcherVersion));
    if (document.serial >= 0)
        xml.writeAttribute(QStringLiteral("serial"), QString::number(document.serial));
    if (document.expires.isValid())
        xml.writeAttribute(QStringLiteral("expires"), manifestExpiryText(document.expires));
    for (const ClientInfo& info : document.clients)
        writeClient(xml, info);
    // Raised before each use and not reset between the loops: two home entries get 1 and 2, and
    // the news after them starts at 3.
    int id = 0;
    for (const ManifestResult::NewsEntry& entry : document.homeNews)
        writeNews(xml, QStringLiteral("homenews"), ++id, entry);
    for (const ManifestResult::NewsEntry& entry : document.news)
        writeNews(xml, QStringLiteral("news"), ++id, entry);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
