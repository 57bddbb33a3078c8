#include "appfonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void registerBundledFonts()
{
    for (const char* file :
         {":/fonts/Lato-Regular.ttf", ":/fonts/Lato-Bold.ttf", ":/fonts/Lato-Heavy.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // No face is called "Lato Bold", which the slide titles ask for: the bold
    // face registers as family "Lato", style Bold, and the style sheet's font
    // shorthand resets the weight to normal, so a substitution onto "Lato"
    // would show the regular face. "Lato Heavy" is a family of its own whose
    // normal face is heavy, so the titles stay bold.
    QFont::insertSubstitution(QStringLiteral("Lato Bold"), QStringLiteral("Lato Heavy"));
}
