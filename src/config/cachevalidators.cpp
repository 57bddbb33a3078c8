/*
 * Carries a reply's ETag and Last-Modified from one request to the next through a small text file
 * beside the cached copy. fromReply() collects them, save() writes them by way of serialize(), and
 * load() reads them back through parse() for applyTo() to put into a request. An empty object
 * stands for "no validators" all along, so a bad or missing file leads to a plain request.
 */
#include "cachevalidators.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace {

// Must match the first line in full, so a changed text here makes files already written count as
// none.
const QByteArray kMagic = QByteArrayLiteral("validators 1");

// A header value goes back into a request verbatim: it must stay one line.
bool isOneLine(const QByteArray& value)
{
    return !value.contains('\n') && !value.contains('\r');
}

} // namespace

CacheValidators CacheValidators::fromReply(const QNetworkReply& reply)
{
    CacheValidators validators;
    validators.url = reply.url().toString();
    validators.etag = reply.rawHeader("ETag");
    validators.lastModified = reply.rawHeader("Last-Modified");
    return validators;
}

void CacheValidators::applyTo(QNetworkRequest& request) const
{
    if (!etag.isEmpty())
        request.setRawHeader("If-None-Match", etag);
    if (!lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", lastModified);
}

QByteArray CacheValidators::serialize() const
{
    const QByteArray address = url.toUtf8();
    // Each value takes one line, so a line break within one would shift the rest; such a set gives
    // no text.
    if (isEmpty() || !isOneLine(address) || !isOneLine(etag) || !isOneLine(lastModified))
        return QByteArray();
    return kMagic + '\n' + address + '\n' + etag + '\n' + lastModified + '\n';
}

CacheValidators CacheValidators::parse(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    // The magic line, three values, and what follows the last line end.
    if (lines.size() != 5 || lines[0] != kMagic || !lines[4].isEmpty())
        return CacheValidators();
    CacheValidators validators;
    validators.url = QString::fromUtf8(lines[1]);
    validators.etag = lines[2];
    validators.lastModified = lines[3];
    return validators;
}

QString CacheValidators::sidecarPath(const QString& cacheFile)
{
    return cacheFile + QStringLiteral(".validators");
}

CacheValidators CacheValidators::load(const QString& cacheFile)
{
    if (cacheFile.isEmpty() || !QFileInfo(cacheFile).isFile())
        return CacheValidators();
    QFile file(sidecarPath(cacheFile));
    // A few hundred bytes at most; anything larger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024)
        return CacheValidators();
    return parse(file.readAll());
}

bool CacheValidators::save(const QString& cacheFile, const CacheValidators& validators)
{
    const QByteArray text = validators.serialize();
    if (text.isEmpty()) {
        remove(cacheFile);
        // Empty validators are saved by having no file, hence true; validators that could not be
        // put into lines return false, with the old file removed as well.
        return validators.isEmpty();
    }
    QSaveFile file(sidecarPath(cacheFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void CacheValidators::remove(const QString& cacheFile)
{
    if (!cacheFile.isEmpty())
        QFile::remove(sidecarPath(cacheFile));
}
