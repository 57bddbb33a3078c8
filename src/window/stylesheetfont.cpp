#include "stylesheetfont.h"

bool styleSheetFontSize(const QString& styleSheet, int* px)
{
    const int i = styleSheet.indexOf(QLatin1String("font:"));
    if (i < 0)
        return false;
    const int p = styleSheet.indexOf(QLatin1String("px"));
    // Past "font:" and the one blank that the form puts before the number.
    const int start = i + 6;
    const int length = p - i - 6;
    bool ok = false;
    const int size = length > 0 ? styleSheet.mid(start, length).toInt(&ok) : 0;
    *px = ok ? size : 0;
    return true;
}
