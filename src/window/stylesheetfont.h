#ifndef STYLESHEETFONT_H
#define STYLESHEETFONT_H

#include <QString>

// The design font size of a style sheet: the number just past "font: " up to
// the sheet's first "px". Returns false (and leaves *px alone) when the sheet
// has no "font:" part; a part that is not a number reads as 0.
bool styleSheetFontSize(const QString& styleSheet, int* px);

#endif // STYLESHEETFONT_H
