#ifndef ACCEPTEDSERIAL_H
#define ACCEPTEDSERIAL_H

#include <QString>

// The highest manifest serial this launcher has accepted, kept in its own
// folder, so that an older signed manifest replayed by a server (one that
// brings back a client with a known flaw, say) is refused after a restart too.
class AcceptedSerial
{
public:
    static constexpr const char* FileName = "manifest-serial.txt";

    explicit AcceptedSerial(const QString& path = QString::fromLatin1(FileName)) : m_path(path) {}

    // 0 when none was accepted yet, or when the file holds no serial.
    qint64 highest() const;

    // Records serial when it is higher than the highest so far, atomically:
    // the file always holds a whole serial. False when it cannot be written.
    bool raiseTo(qint64 serial) const;

private:
    QString m_path;
};

#endif // ACCEPTEDSERIAL_H
