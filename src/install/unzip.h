#ifndef UNZIP_H
#define UNZIP_H

#include "transferresult.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QObject;

// The external unzip program (Info-ZIP's unzip, or one that takes the same
// arguments and exit codes).
class Unzip
{
public:
    // Set from another thread to end a running unpack: the program is killed.
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    static CancelFlag makeCancelFlag();

    // "-P" and the password only when there is one, then the archive, "-d"
    // and the folder.
    static QStringList arguments(const QString& archive, const QString& folder,
                                 const QString& password = QString());

    // Unpacks the archive into the folder (created when missing) and waits
    // for the program without a time limit, or until `cancel` is set. Ok
    // only when it started and ended normally with exit code 0: Info-ZIP
    // also exits 1 when it skipped entries for a wrong password or stripped
    // "../" from a name. Never prints the password.
    static TransferResult unpack(const QString& archive, const QString& folder,
                                 const QString& password = QString(),
                                 const CancelFlag& cancel = CancelFlag());

    // The same as a plain yes or no. The process gets `parent` as its Qt
    // parent when that lives on the calling thread.
    static bool run(const QString& archive, const QString& folder,
                    const QString& password = QString(), QObject* parent = nullptr);

    // What an exit code of Info-ZIP's unzip means for the player.
    static TransferResult resultOf(int exitCode, bool withPassword);
    // The same for the diagnostic line.
    static QString describeExitCode(int code);
};

#endif // UNZIP_H
