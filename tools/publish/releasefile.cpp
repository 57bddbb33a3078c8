/*
 * Turns the release file's JSON into a checked ReleaseFile. read() parses the text and takes out
 * the top members, while readGuards and readStories do the same for each list entry, all through
 * Members, which fetches values by name and type. The readers share one fault text in which the
 * first fault stays, so reading carries on with fallback values and is judged once at the end. On
 * bad input the release may therefore be partly filled, and callers must look at the result before
 * using it.
 */
#include "releasefile.h"

#include "foldername.h"
#include "manifestresult.h"
#include "manifesttrust.h"
#include "weburl.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Reads one JSON object's members into typed values, remembering the first
// fault with where it stands.
class Members
{
public:
    // A member that is not known is a fault, so that a misspelt optional one, say "expire", is
    // reported and not passed over. This runs before any value is fetched, so it is reported ahead
    // of a missing member.
    Members(const QJsonObject& object, const QString& where, QStringList known, QString* fault)
        : m_object(object), m_where(where), m_fault(fault)
    {
        for (const QString& key : object.keys()) {
            if (!known.contains(key))
                failed(QStringLiteral("unknown member \"%1\"").arg(key));
        }
    }

    // Gives an empty text whenever there is no text to return. A missing member is a fault only if
    // required, but one of another type, null included, is a fault in either case.
    QString text(const QString& key, bool required)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined()) {
            if (required)
                failed(QStringLiteral("\"%1\" is missing").arg(key));
            return QString();
        }
        if (!value.isString())
            failed(QStringLiteral("\"%1\" must be a text").arg(key));
        return value.toString();
    }

    int number(const QString& key, int fallback)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            return fallback;
        const double number = value.toDouble(-1);
        // The default of -1 makes anything that is not a number fail. 2.5 fails because int()
        // makes it 2, while 0 and 1000000000 still pass.
        if (!value.isDouble() || number < 0 || number > 1e9 || number != int(number))
            failed(QStringLiteral("\"%1\" must be a whole number").arg(key));
        return int(number);
    }

    // A missing list reads like an empty one, so callers need no case of their own for it.
    QJsonArray list(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isUndefined() && !value.isArray())
            failed(QStringLiteral("\"%1\" must be a list").arg(key));
        return value.toArray();
    }

    // Later faults are dropped, since they often follow from the first. The message begins with
    // the place, as in "guarded[1]: "accessCode" must not be empty".
    void failed(const QString& what)
    {
        if (m_fault->isEmpty())
            *m_fault = m_where + QStringLiteral(": ") + what;
    }

private:
    QJsonObject m_object;
    QString m_where;
    QString* m_fault;
};

// The name is used as it stands in both the source folder and news/, and may not begin with a dot.
bool isPictureName(const QString& picture)
{
    return isUsableFolderName(picture) && !picture.startsWith(QLatin1Char('.'));
}

QVector<ReleaseFile::Story> readStories(Members& top, const QString& key, int limit, QString* fault)
{
    QVector<ReleaseFile::Story> stories;
    const QJsonArray list = top.list(key);
    // Too many entries are a fault and not cut short, so the publisher learns that some would not
    // be shown.
    if (list.size() > limit)
        top.failed(QStringLiteral("\"%1\" holds %2 entries; the launcher shows %3")
                       .arg(key)
                       .arg(list.size())
                       .arg(limit));
    for (int i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!list.at(i).isObject()) {
            top.failed(where + QStringLiteral(" must be an object"));
            // Skipped because there are no members to read; the fault is already noted and will
            // fail the whole file.
            continue;
        }
        Members story(list.at(i).toObject(), where, {"title", "description", "picture", "link"},
                      fault);
        // Braces evaluate from left to right, so with several members missing the first in this
        // order is the one reported.
        ReleaseFile::Story entry{story.text("title", true), story.text("description", true),
                                 story.text("picture", true), story.text("link", true)};
        if (!isWebUrl(QUrl(entry.link)))
            story.failed(QStringLiteral("\"link\" must be an http or https address"));
        if (!isWebUrl(QUrl(entry.picture)) && !isPictureName(entry.picture))
            story.failed(QStringLiteral("\"picture\" must be a file name beside the release "
                                        "file, or an http or https address"));
        stories << entry;
    }
    return stories;
}

QVector<ReleaseFile::Guard> readGuards(Members& top, QString* fault)
{
    QVector<ReleaseFile::Guard> guards;
    QSet<QString> seen;
    const QJsonArray list = top.list(QStringLiteral("guarded"));
    for (int i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("guarded[%1]").arg(i);
        if (!list.at(i).isObject()) {
            top.failed(where + QStringLiteral(" must be an object"));
            continue;
        }
        Members guard(list.at(i).toObject(), where, {"server", "client", "accessCode"}, fault);
        ReleaseFile::Guard entry{guard.text("server", true), guard.text("client", true),
                                 guard.text("accessCode", true)};
        if (entry.accessCode.isEmpty())
            guard.failed(QStringLiteral("\"accessCode\" must not be empty"));
        // Built from the folded names, so "North/Main" and "north/main" count as the same client.
        // Two guards could carry two codes, of which accessCodeOf() would find only the first.
        const QString key =
            folderNameKey(entry.server) + QLatin1Char('/') + folderNameKey(entry.client);
        if (seen.contains(key))
            guard.failed(QStringLiteral("%1/%2 is guarded twice").arg(entry.server, entry.client));
        seen.insert(key);
        guards << entry;
    }
    return guards;
}

} // namespace

PublishResult ReleaseFile::read(const QString& path, ReleaseFile* release)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PublishResult::badInput(
            QStringLiteral("cannot read the release file %1: %2").arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return PublishResult::badInput(QStringLiteral("%1: not JSON at character %2: %3")
                                           .arg(path)
                                           .arg(parseError.offset)
                                           .arg(parseError.errorString()));
    if (!json.isObject())
        return PublishResult::badInput(QStringLiteral("%1: must hold one object").arg(path));

    QString fault;
    Members top(json.object(), path,
                {"baseUrl", "launcherVersion", "expires", "guarded", "slides", "news"}, &fault);
    *release = ReleaseFile();
    // Not required here, because the address may come with the request instead;
    // ReleaseBuilder::prepare() checks the one that is used in the end.
    release->baseUrl = top.text(QStringLiteral("baseUrl"), false);
    release->launcherVersion = top.number(QStringLiteral("launcherVersion"), 1);
    const QString expires = top.text(QStringLiteral("expires"), false);
    // Without an expiry, release->expires stays an invalid time, which stands for a manifest that
    // does not expire.
    if (!expires.isEmpty() && !readManifestExpiry(expires, &release->expires))
        top.failed(QStringLiteral("\"expires\" must be a UTC time like 2031-01-31T12:00:00Z"));
    release->guarded = readGuards(top, &fault);
    release->slides =
        readStories(top, QStringLiteral("slides"), ManifestResult::HomeNewsSlots, &fault);
    release->news = readStories(top, QStringLiteral("news"), ManifestResult::NewsSlots, &fault);
    if (!fault.isEmpty())
        return PublishResult::badInput(fault);
    return PublishResult::done();
}

// An empty text can only mean that the client is unguarded, since readGuards() refuses empty
// codes.
QString ReleaseFile::accessCodeOf(const QString& server, const QString& client) const
{
    for (const Guard& guard : guarded) {
        if (sameFolderName(guard.server, server) && sameFolderName(guard.client, client))
            return guard.accessCode;
    }
    return QString();
}
