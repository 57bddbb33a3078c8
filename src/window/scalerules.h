#ifndef SCALERULES_H
#define SCALERULES_H

#include <QSize>
#include <QString>

// The proportional scaling of the form. Every scaled value is computed from
// its design value with one factor, in single precision, so that repeated
// rescales never accumulate rounding.
//
// Every input is kept in range here, at the boundary, so that no value, not
// even one that no real window produces, can overflow a result.

// No window is 64 times smaller or larger than its design.
constexpr float MinScaleFactor = 1.0f / 64;
constexpr float MaxScaleFactor = 64.0f;
// Qt's own bound on a widget's side; lengths and sizes are taken within it.
constexpr int MaxDesignLength = (1 << 24) - 1;

// The factor that fits the design size to target, given the size the last
// rescale applied. A change of the height alone follows the height; otherwise
// the width leads, and when both changed the smaller of the two factors wins
// so the form fits. Only meaningful when target differs from previous.
// Always within MinScaleFactor .. MaxScaleFactor.
float scaleFactor(QSize target, QSize previous, QSize design);

// A widget's length, position or icon side: truncated toward zero.
int scaledLength(int design, float factor);

// The window's own size: rounded down, so it never exceeds what fits.
QSize scaledWindowSize(QSize design, float factor);

// A style sheet font size: rounded up, and never below one pixel.
int scaledFontSize(int design, float factor);

// The sheet with the pixel size of every "font: <n>px ...;" part replaced by
// px. A sheet without such a part comes back unchanged.
QString withStyleSheetFontSize(const QString& sheet, int px);

#endif // SCALERULES_H
