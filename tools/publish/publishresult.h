#ifndef PUBLISHRESULT_H
#define PUBLISHRESULT_H

#include <QString>
#include <QStringList>

// What one step of the release tool comes to: done, refused for a reason the
// publisher can act on, or failed on bad input. Carries the lines it has to
// say on the way.
class PublishResult
{
public:
    enum class Kind {
        Done,
        Refused, // verify: the manifest does not check out
        BadInput // anything the publisher must fix: arguments, files, release file
    };

    static PublishResult done(const QStringList& lines = QStringList())
    {
        return PublishResult(Kind::Done, QString(), lines);
    }
    static PublishResult refused(const QString& reason)
    {
        return PublishResult(Kind::Refused, reason);
    }
    static PublishResult badInput(const QString& reason)
    {
        return PublishResult(Kind::BadInput, reason);
    }

    bool ok() const { return kind == Kind::Done; }
    // 0 when done, 1 when refused, 2 on bad input.
    int exitCode() const { return kind == Kind::Done ? 0 : kind == Kind::Refused ? 1 : 2; }

    Kind kind = Kind::Done;
    QString reason;    // why it was not done, for standard error
    QStringList lines; // what it made or found, for standard output
    QStringList notes; // warnings, for standard error

private:
    PublishResult(Kind kind, const QString& reason, const QStringList& lines = QStringList())
        : kind(kind), reason(reason), lines(lines)
    {
    }
};

#endif // PUBLISHRESULT_H
