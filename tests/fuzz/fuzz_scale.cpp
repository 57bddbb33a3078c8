// The scale rules of the window, the slide arrows and the server panel with
// any numbers: no overflow, no undefined conversion, results in range.

#include "scalerules.h"
#include "serverpanel.h"
#include "slideindex.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSize>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "scale rule broken: %s\n", what);
        std::abort();
    }
}

// The width is read in a statement of its own because C++ does not fix the order in which
// arguments are evaluated; one input must give the same size with every compiler.
QSize sizeFrom(FuzzedDataProvider& input)
{
    const int width = input.ConsumeIntegral<int>();
    return QSize(width, input.ConsumeIntegral<int>());
}

void window(FuzzedDataProvider& input)
{
    const QSize target = sizeFrom(input);
    const QSize previous = sizeFrom(input);
    const QSize design = sizeFrom(input);
    const float factor = scaleFactor(target, previous, design);
    // A comparison with NaN is false, so a factor that is not a number fails here too.
    require(factor >= MinScaleFactor && factor <= MaxScaleFactor, "factor in range");

    // Any finite float, negative, zero or huge, and so far outside the range that scaleFactor()
    // keeps to. The functions below have to cope with it by themselves.
    const float anyFactor = input.ConsumeFloatingPoint<float>();
    const int length = input.ConsumeIntegral<int>();
    // No result is wrong as such, so the call itself is the test: a sanitizer reports a conversion
    // that does not fit an int.
    scaledLength(length, anyFactor);
    const QSize windowSize = scaledWindowSize(design, anyFactor);
    require(windowSize.width() >= 0 && windowSize.height() >= 0, "a window size is not negative");
    require(scaledFontSize(input.ConsumeIntegral<int>(), anyFactor) >= 1,
            "fonts of a pixel or more");

    const int px = input.ConsumeIntegral<int>();
    // c_str() ends the sheet at the first zero byte, and bytes that are not UTF-8 become
    // replacement characters.
    const QString sheet = QString::fromUtf8(input.ConsumeRandomLengthString(256).c_str());
    withStyleSheetFontSize(sheet, px);
}

void slides(FuzzedDataProvider& input)
{
    const int index = input.ConsumeIntegral<int>();
    const int count = input.ConsumeIntegral<int>();
    // With 3 slides, index -1 or 7 still has to give 0, 1 or 2. A count of zero or less has to
    // give 0.
    const int wrapped = wrapSlideIndex(index, count);
    if (count > 0)
        require(wrapped >= 0 && wrapped < count, "a slide index within the slides");
    else
        require(wrapped == 0, "no slides gives 0");
}

// One server count goes through all the steps: the logo size follows from it, the column sizes
// from the logo, and whether the columns fit decides which logo size is shown.
void panel(FuzzedDataProvider& input)
{
    const int servers = input.ConsumeIntegral<int>();
    PanelSpacing spacing;
    spacing.rowMargins = input.ConsumeIntegral<int>();
    spacing.columnSpacing = input.ConsumeIntegral<int>();
    spacing.columnMargins = input.ConsumeIntegral<int>();
    spacing.columnTopBottomMargins = input.ConsumeIntegral<int>();
    require(panelCellWidth(servers) >= 0, "a cell is not negative");
    const QSize logo = panelLogoSize(servers);
    require(logo.width() >= 0 && logo.height() >= 0, "a logo is not negative");
    panelColumnHeight(logo);
    panelColumnWidth(logo, spacing.columnMargins);
    panelRowWidth(servers, spacing);
    const bool scrolls = !panelColumnsFit(servers, input.ConsumeIntegral<int>(), spacing);
    const QSize shown = shownLogoSize(servers, scrolls, spacing.columnTopBottomMargins);
    require(shown.width() >= 0 && shown.height() >= 0, "a shown logo is not negative");

    StripGeometry strip;
    strip.count = servers;
    // The column size comes straight from the input and not from the logo above, so negative and
    // huge sizes reach the strip functions as well.
    strip.column = QSize(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
    strip.margins = QMargins(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>(),
                             input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
    strip.spacing = input.ConsumeIntegral<int>();
    stripContentSize(strip);
    // The column asked for may lie outside the strip.
    stripColumnRect(strip, input.ConsumeIntegral<int>());
    const ColumnRange near =
        stripColumnsNear(strip, input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>(),
                         input.ConsumeIntegral<int>());
    // A negative count is taken as 0: with -5 servers only the empty range from 0 to 0 passes.
    require(near.first >= 0 && near.first <= near.last && near.last <= std::max(servers, 0),
            "the columns near the view are columns of the strip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // One input tests one group of rules. Once the data has run out the provider returns the
    // lowest value, so an empty input picks window() and gives it the smallest int for every
    // integer.
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        window(input);
        break;
    case 1:
        slides(input);
        break;
    default:
        panel(input);
        break;
    }
    return 0;
}
