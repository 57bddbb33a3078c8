#ifndef APPFONTS_H
#define APPFONTS_H

#include <QString>

// Registers the bundled faces so that the style sheets' "Lato" and
// "Lato Bold" resolve on machines that do not have Lato installed. They cover
// Latin, Latin-1, Latin Extended-A, general punctuation and the euro sign;
// texts in other scripts fall back to a system font. Safe to call again.
void registerBundledFonts();

// The family name of the bundled faces.
QString bundledFamily();

#endif // APPFONTS_H
