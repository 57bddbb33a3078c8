/*
 * Keeps a serial in a small text file and rewrites it only to raise it.
 */
#include "acceptedserial.h"

#include "manifesttrust.h"

#include <QFile>
#include <QSaveFile>

qint64 AcceptedSerial::highest() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 serial = 0;
    return readManifestSerial(QString::fromLatin1(file.read(64).trimmed()), &serial) ? serial : 0;
}

bool AcceptedSerial::raiseTo(qint64 serial) const
{
    // An equal or lower serial is a success without a write; a missing file counts as 0.
    if (serial <= highest())
        return true;
    QSaveFile file(m_path);
    const QByteArray text = QByteArray::number(serial) + '\n';
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}
