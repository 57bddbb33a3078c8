#ifndef SCALERULES_H
#define SCALERULES_H

#include <QPoint>
#include <QRect>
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

// A widget font's point size, for the widgets whose font is their own rather
// than a style sheet's: the design size times the factor, never below one.
qreal scaledPointSize(qreal design, float factor);

// The rectangle of a window control's picture (a twin under its transparent
// button). Its art is a few pixels of line; shrunk below its design size it
// would lose them, so it keeps that size and stays centred where the scaled
// one would lie. At or above the design size it scales like any widget.
QRect scaledGlyphRect(QRect design, float factor);

// Where the form of size form lies in a window of size window that the
// system sizes (full screen): centred, so that no band lies on one side only.
QPoint centredFormOrigin(QSize window, QSize form);

// The rectangle a backdrop picture of the design size takes to cover a window
// of size window entirely: scaled by the larger of the two factors, in its
// own proportions, centred; what reaches beyond the window is cut off.
QRect coveringRect(QSize design, QSize window);

#endif // SCALERULES_H
