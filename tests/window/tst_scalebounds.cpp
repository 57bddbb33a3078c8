/*
 * Checks the scale functions with tables of ordinary and extreme input. One table gives
 * scaleFactor() three sizes and expects a factor; the other sends a design length and a factor
 * through scaledLength() and scaledFontSize(), and through scaledWindowSize() where the length is
 * not negative.
 */
#include "scalerules.h"

#include <QSize>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

// The scale rules keep their inputs in range, so that no size, length or
// factor, not even one no real window produces, overflows a result.
class ScaleBoundsTest : public QObject
{
    Q_OBJECT

private slots:
    void factor_data();
    void factor();
    void lengths_data();
    void lengths();
};

void ScaleBoundsTest::factor_data()
{
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("previous");
    QTest::addColumn<QSize>("design");
    QTest::addColumn<float>("factor");

    const QSize design(974, 571);
    QTest::newRow("twice the design") << QSize(1948, 1142) << design << design << 2.0f;
    // 487 / 974 is 0.5 while the height ratio is 1: the width is the side that differs from the
    // previous size.
    QTest::newRow("half the width") << QSize(487, 571) << design << design << 0.5f;
    // The width is 974 throughout and would give 1, so the expected maximum comes from the height.
    QTest::newRow("no design height")
        << QSize(974, 571) << QSize(974, 1) << QSize(974, 0) << MaxScaleFactor;
    QTest::newRow("no design at all: taken as one pixel")
        << QSize(10, 10) << QSize(0, 0) << QSize(0, 0) << 10.0f;
    QTest::newRow("the largest int")
        << QSize(INT_MAX, INT_MAX) << design << design << MaxScaleFactor;
    QTest::newRow("nothing left of the window")
        << QSize(0, 0) << design << design << MinScaleFactor;
    QTest::newRow("negative sizes") << QSize(-5, -5) << design << design << MinScaleFactor;
}

void ScaleBoundsTest::factor()
{
    QFETCH(QSize, target);
    QFETCH(QSize, previous);
    QFETCH(QSize, design);
    QFETCH(float, factor);
    QCOMPARE(scaleFactor(target, previous, design), factor);
}

void ScaleBoundsTest::lengths_data()
{
    QTest::addColumn<int>("design");
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("font");

    QTest::newRow("a usual widget") << 100 << 1.5f << 150 << 150;
    // 21 * 0.5 is 10.5: the length drops the fraction, the font size goes up to 11.
    QTest::newRow("a usual font") << 21 << 0.5f << 10 << 11;
    // Beyond the bounds, the bound: the widest design at the largest factor.
    const int widest = int(float(MaxDesignLength) * MaxScaleFactor);
    // The design is cut to MaxDesignLength first and doubled afterwards, so the product stays
    // within an int.
    QTest::newRow("the largest int at twice")
        << INT_MAX << 2.0f << 2 * MaxDesignLength << 2 * MaxDesignLength;
    QTest::newRow("a factor beyond any screen") << MaxDesignLength << 1e30f << widest << widest;
    QTest::newRow("an infinite factor")
        << MaxDesignLength << std::numeric_limits<float>::infinity() << widest << widest;
    // Comparisons with NaN are false, so a simple clamp could let it through. Expected is the same
    // result as for a negative factor.
    QTest::newRow("not a number") << 1000 << std::numeric_limits<float>::quiet_NaN() << 15 << 16;
    // Lengths may be negative and are bounded on that side too, but a font size does not go below
    // 1.
    QTest::newRow("the lowest int") << INT_MIN << 2.0f << -2 * MaxDesignLength << 1;
    QTest::newRow("a negative factor") << 1000 << -3.0f << 15 << 16;
}

void ScaleBoundsTest::lengths()
{
    QFETCH(int, design);
    QFETCH(float, factor);
    QFETCH(int, length);
    QFETCH(int, font);
    QCOMPARE(scaledLength(design, factor), length);
    QCOMPARE(scaledFontSize(design, factor), font);
    // Negative designs are skipped, as the table gives no window size for them.
    if (design >= 0) {
        const QSize size = scaledWindowSize(QSize(design, design), factor);
        QCOMPARE(size, QSize(length, length));
    }
}

// Sizes and arithmetic need no GUI application.
QTEST_GUILESS_MAIN(ScaleBoundsTest)
#include "tst_scalebounds.moc"
