#ifndef APPFONTS_H
#define APPFONTS_H

// Registers the bundled Lato faces so that the style sheets' "Lato" and
// "Lato Bold" resolve on machines that do not have them installed.
void registerBundledFonts();

#endif // APPFONTS_H
