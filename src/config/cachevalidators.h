#ifndef CACHEVALIDATORS_H
#define CACHEVALIDATORS_H

#include <QByteArray>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// What a server said to identify the copy the launcher keeps of one address
// (its ETag and Last-Modified), so that the next request for it can ask
// "only if it changed" and a CDN answers 304 without a body.
//
// They are kept in a small file beside the copy ("offline.txt.validators",
// "Aurora.png.validators"), with the address they were given for: a cache
// file is named after a label or a server, and a manifest may point the same
// label at another address, whose validators would mean nothing for it.
class CacheValidators
{
public:
    QString url;
    QByteArray etag;
    QByteArray lastModified;

    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    // Validators given for `address`, of which a request can make use.
    bool appliesTo(const QString& address) const { return !isEmpty() && url == address; }

    // The answer's validators, for the reply's own address.
    static CacheValidators fromReply(const QNetworkReply& reply);
    // If-None-Match and If-Modified-Since from these validators.
    void applyTo(QNetworkRequest& request) const;

    // The file's text, and back; a text that is not one gives no validators.
    QByteArray serialize() const;
    static CacheValidators parse(const QByteArray& text);

    // The file beside `cacheFile`.
    static QString sidecarPath(const QString& cacheFile);
    // Validators kept beside `cacheFile`; none when the copy itself is gone,
    // since a 304 would then point at nothing.
    static CacheValidators load(const QString& cacheFile);
    // Replaces (or, for empty validators, removes) the file beside `cacheFile`.
    static bool save(const QString& cacheFile, const CacheValidators& validators);
    static void remove(const QString& cacheFile);
};

#endif // CACHEVALIDATORS_H
