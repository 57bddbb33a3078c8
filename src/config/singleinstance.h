#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QLocalServer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcInstance)

// One launcher per folder: two sharing a folder would delete each other's
// archives and overwrite each other's settings. The first start serves a
// local socket named after the folder; a later start finds it, asks the
// running launcher to come to the front, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First,       // this launcher runs; it listens for later starts
        AnotherRuns, // a launcher of this folder runs and was asked to show itself
        Failed       // neither could be told; the launcher runs unguarded
    };

    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    // The socket's name for a folder: the same for every spelling of one
    // folder, different for different folders, and free of characters a
    // socket or pipe name cannot hold.
    static QString serverName(const QString& folder);

    Claim claim(QString* error = nullptr);
    QString name() const { return m_name; }

signals:
    // A later start of the same folder asked this launcher to come forward.
    void shown();

private:
    bool askRunningToShow() const;
    bool listen();
    void answer();

    QString m_name;
    // A child, so that it moves with this object to another thread.
    QLocalServer m_server{this};
};

#endif // SINGLEINSTANCE_H
