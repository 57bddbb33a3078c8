/*
 * Computes the scale factor for a window size and applies it to lengths, fonts, style sheets and
 * rectangles. scaleFactor yields the factor that the other functions take together with a design
 * value. The two inRange overloads bound factors and lengths before they are multiplied. The last
 * two functions place a form or a backdrop in a window and need no factor from outside.
 */
#include "scalerules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A factor outside the range, not a number included, is taken at its bound.
float inRange(float factor)
{
    // Written as a negation because NaN fails every comparison and so ends up here too.
    if (!(factor >= MinScaleFactor))
        return MinScaleFactor;
    return std::min(factor, MaxScaleFactor);
}

float inRange(int length, int lowest = -MaxDesignLength)
{
    // Integers up to this bound convert to float exactly.
    return float(std::clamp(length, lowest, MaxDesignLength));
}

} // namespace

float scaleFactor(QSize target, QSize previous, QSize design)
{
    // The design side is at least 1, which rules out a division by zero.
    const float byHeight = inRange(target.height(), 0) / inRange(design.height(), 1);
    if (target.width() == previous.width())
        return inRange(byHeight);
    const float byWidth = inRange(target.width(), 0) / inRange(design.width(), 1);
    // For a 1000 by 500 design and previous size, a target of 1500 by 600 gives 1.5 and 1.2, and
    // 1.2 wins.
    if (target.height() != previous.height())
        return inRange(std::min(byWidth, byHeight));
    return inRange(byWidth);
}

int scaledLength(int design, float factor)
{
    // The largest product, just under 2^24 times 64, stays below 2^30 and fits an int.
    return int(inRange(design) * inRange(factor));
}

QSize scaledWindowSize(QSize design, float factor)
{
    return QSize(int(std::floor(inRange(design.width(), 0) * inRange(factor))),
                 int(std::floor(inRange(design.height(), 0) * inRange(factor))));
}

int scaledFontSize(int design, float factor)
{
    return std::max(1, int(std::ceil(inRange(design) * inRange(factor))));
}

QString withStyleSheetFontSize(const QString& sheet, int px)
{
    // Group 1 is the text before the digits and group 2 runs from "px" through the semicolon, so a
    // font part without a closing semicolon is not matched.
    static const QRegularExpression fontPart(QStringLiteral("(font: )[0123456789]*(px[^;]*;)"));
    QRegularExpressionMatchIterator matches = fontPart.globalMatch(sheet);
    if (!matches.hasNext())
        return sheet;
    // Built by hand rather than with "\\1<n>\\2": the digits of n would run
    // into the group number.
    const QString size = QString::number(px);
    QString result;
    // The index up to which the sheet has been copied; the text between matches is taken over from
    // there, and the tail after the loop.
    int done = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += sheet.midRef(done, match.capturedStart() - done);
        result += match.capturedRef(1);
        result += size;
        result += match.capturedRef(2);
        done = match.capturedEnd();
    }
    result += sheet.midRef(done);
    return result;
}

qreal scaledPointSize(qreal design, float factor)
{
    return std::max(qreal(1), design * qreal(factor));
}

QRect scaledGlyphRect(QRect design, float factor)
{
    const QRect scaled(scaledLength(design.x(), factor), scaledLength(design.y(), factor),
                       scaledLength(design.width(), factor), scaledLength(design.height(), factor));
    if (factor >= 1.0f)
        return scaled;
    QRect kept(QPoint(0, 0), design.size());
    // A 16 by 16 picture at (100, 20) with factor 0.5 scales to 8 by 8 at (50, 10), and is kept at
    // 16 by 16 at (46, 6).
    kept.moveCenter(scaled.center());
    return kept;
}

QPoint centredFormOrigin(QSize window, QSize form)
{
    // A form larger than the window starts at 0 instead of a negative offset.
    return QPoint(std::max(0, (window.width() - form.width()) / 2),
                  std::max(0, (window.height() - form.height()) / 2));
}

QRect coveringRect(QSize design, QSize window)
{
    if (design.isEmpty())
        return QRect(QPoint(0, 0), window);
    // A 400 by 300 design in an 800 by 900 window has factors 2 and 3; 3 gives 1200 by 900, placed
    // at x -200.
    const double factor = std::max(double(window.width()) / design.width(),
                                   double(window.height()) / design.height());
    const QSize covering(int(std::ceil(design.width() * factor)),
                         int(std::ceil(design.height() * factor)));
    return QRect(
        QPoint((window.width() - covering.width()) / 2, (window.height() - covering.height()) / 2),
        covering);
}
