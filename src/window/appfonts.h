#ifndef APPFONTS_H
#define APPFONTS_H

#include <QString>

// Reads the system's font configuration on a thread of its own, started
// before the application object so that it overlaps the connection to the
// display; wait() (or the destructor) joins it. Without fontconfig it does
// nothing.
class SystemFontsReader
{
public:
    SystemFontsReader();
    ~SystemFontsReader();
    SystemFontsReader(const SystemFontsReader&) = delete;
    SystemFontsReader& operator=(const SystemFontsReader&) = delete;

    void wait();
};

// Registers the bundled faces so that the style sheets' "Lato" and
// "Lato Bold" resolve on machines that do not have Lato installed. They cover
// Latin, Latin-1, Latin Extended-A, general punctuation and the euro sign;
// texts in other scripts fall back to a system font. Safe to call again.
void registerBundledFonts();

// The family name of the bundled faces.
QString bundledFamily();

#endif // APPFONTS_H
