/*
 * Judges folder names by string tests alone, without a look at the file system. isUsableFolderName
 * goes through the characters and the ending, then leaves the last word to isWindowsDeviceName,
 * which brings the stem to upper case with folderNameKey. sameFolderName compares through the same
 * key, so both ignore case in the same way.
 */
#include "foldername.h"

#include <QLatin1String>
#include <QStringList>
#include <QVector>

namespace {

bool isForbiddenCharacter(QChar c)
{
    if (c.unicode() < 0x20)
        return true;
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

// "COM1", "lpt²": a three-letter stem and one digit, the superscripts included.
bool isNumberedDevice(const QString& stem)
{
    if (stem.size() != 4)
        return false;
    // The stem must already be in upper case, as isWindowsDeviceName passes it; "com1" would not
    // match.
    const QString letters = stem.left(3);
    if (letters != QLatin1String("COM") && letters != QLatin1String("LPT"))
        return false;
    const ushort digit = stem.at(3).unicode();
    return (digit >= '0' && digit <= '9') || digit == 0x00b9 || digit == 0x00b2 || digit == 0x00b3;
}

} // namespace

// Without a dot indexOf gives -1, and left(-1) returns the whole name. "nul .txt" is cut to "nul
// ", then "nul", and is looked up as "NUL".
bool isWindowsDeviceName(const QString& name)
{
    // The part before the first dot decides, blanks at its end dropped.
    QString stem = name.left(name.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = folderNameKey(stem);
    static const QStringList plain{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                   QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
                                   QStringLiteral("CLOCK$")};
    return plain.contains(stem) || isNumberedDevice(stem);
}

bool isUsableFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (isForbiddenCharacter(c))
            return false;
    }
    // Windows drops them, so "2.0 " would be the folder 2.0 and "..." the parent.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isWindowsDeviceName(name);
}

QString folderNameKey(const QString& name)
{
    // Works on code points, so letters stored as two UTF-16 units are folded too. The mapping is
    // one to one: "ß" stays as it is and does not become "SS".
    QVector<uint> characters = name.toUcs4();
    for (uint& c : characters)
        c = QChar::toUpper(c);
    return QString::fromUcs4(characters.constData(), characters.size());
}

bool sameFolderName(const QString& a, const QString& b)
{
    return folderNameKey(a) == folderNameKey(b);
}
