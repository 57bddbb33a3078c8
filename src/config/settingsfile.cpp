/*
 * Moves one text file whole between disk and a string through the locale's codec, so both sides
 * must run under the same locale to agree on non-ASCII letters.
 */
#include "settingsfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

namespace SettingsFile {

bool read(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForLocale());
    *text = in.readAll();
    return true;
}

bool write(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QTextStream out(&file);
        out.setCodec(QTextCodec::codecForLocale());
        out.setGenerateByteOrderMark(false);
        out << text;
        // The stream buffers, so its status means little before this flush; without commit(),
        // QSaveFile drops its temporary file.
        out.flush();
        if (out.status() == QTextStream::Ok && file.commit())
            return true;
    }
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace SettingsFile
