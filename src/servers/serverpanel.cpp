#include "serverpanel.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace {

const int kPanelWidth = 974;
const int kClientButtonWidth = 196;
const int kClientButtonHeight = 81;
// QPushButton's size hint keeps this much room beside its icon; the columns'
// zero border adds nothing to it.
const int kLogoButtonPadding = 4;

QString official()
{
    return QStringLiteral("Official");
}

QString beta()
{
    return QStringLiteral("Beta");
}

QString sized(const QString& rule, const QSize& size)
{
    return rule.arg(size.width()).arg(size.height());
}

// Lengths are worked out in 64 bits and given back within int, so that no
// count of servers and no margin, however far from a real panel, overflows.
int saturated(qint64 length)
{
    return int(std::clamp<qint64>(length, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// A logo of the given width in the artwork's 320:150 proportion.
QSize logoOfWidth(int width)
{
    return QSize(width, int(float(width) * 0.46875f));
}

// The narrowest logo width whose height is at least `height`.
int logoWidthForHeight(int height)
{
    return saturated((qint64(height) * 320 + 149) / 150);
}

} // namespace

QStringList panelServerOrder(QStringList names)
{
    std::sort(names.begin(), names.end());
    if (names.removeOne(beta()))
        names.append(beta());
    return names;
}

int panelCellWidth(int serverCount)
{
    // No count of servers is negative; past the panel's width every cell is 0.
    return kPanelWidth / (std::clamp(serverCount, 0, kPanelWidth) + 1);
}

QSize panelLogoSize(int serverCount)
{
    return logoOfWidth(int(panelCellWidth(serverCount) * 0.9));
}

QSize shownLogoSize(int serverCount, bool scrolls, int columnTopBottomMargins)
{
    const QSize cellRule = panelLogoSize(serverCount);
    if (!scrolls)
        return cellRule;
    const int tallEnough =
        logoWidthForHeight(saturated(qint64(kClientButtonHeight) + columnTopBottomMargins));
    return logoOfWidth(std::max({cellRule.width(), kClientButtonWidth, tallEnough}));
}

int panelColumnHeight(const QSize& logoSize)
{
    return panelColumnHeight(logoSize, QSize(kClientButtonWidth, kClientButtonHeight));
}

int panelColumnHeight(const QSize& logoSize, const QSize& clientButton)
{
    return saturated(qint64(logoSize.height()) + 2 * qint64(clientButton.height()));
}

QSize panelClientButtonSize(float factor)
{
    return QSize(int(float(kClientButtonWidth) * factor), int(float(kClientButtonHeight) * factor));
}

int panelColumnWidth(const QSize& logoSize, int columnMargins)
{
    return saturated(
        std::max<qint64>(qint64(logoSize.width()) + kLogoButtonPadding, kClientButtonWidth) +
        columnMargins);
}

int panelRowWidth(int serverCount, const PanelSpacing& spacing)
{
    if (serverCount <= 0)
        return spacing.rowMargins;
    const qint64 column = panelColumnWidth(panelLogoSize(serverCount), spacing.columnMargins);
    return saturated(spacing.rowMargins + serverCount * column +
                     (serverCount - qint64(1)) * spacing.columnSpacing);
}

bool panelColumnsFit(int serverCount, int panelWidth, const PanelSpacing& spacing)
{
    return panelRowWidth(serverCount, spacing) <= panelWidth;
}

QRect stripColumnRect(const StripGeometry& strip, int index)
{
    // No column lies before the first; within int, the product fits 64 bits.
    const qint64 pitch = qint64(strip.column.width()) + strip.spacing;
    const qint64 x = strip.margins.left() + std::max<qint64>(index, 0) * pitch;
    // A rectangle's far edge must be an int too.
    const int width = std::max(strip.column.width(), 0);
    const int height = std::max(strip.column.height(), 0);
    return QRect(int(std::clamp<qint64>(x, 0, std::numeric_limits<int>::max() - width)),
                 std::clamp(strip.margins.top(), 0, std::numeric_limits<int>::max() - height),
                 width, height);
}

QSize stripContentSize(const StripGeometry& strip)
{
    const qint64 count = std::max(strip.count, 0);
    const qint64 row =
        count * strip.column.width() + std::max<qint64>(count - 1, 0) * strip.spacing;
    return QSize(
        saturated(qint64(strip.margins.left()) + row + strip.margins.right()),
        saturated(qint64(strip.margins.top()) + strip.column.height() + strip.margins.bottom()));
}

ColumnRange stripColumnsNear(const StripGeometry& strip, int scroll, int width, int reach)
{
    const qint64 count = std::max(strip.count, 0);
    // A column of no width still takes a pixel, so that the range stays finite.
    const qint64 columnWidth = std::max(strip.column.width(), 1);
    const qint64 pitch = std::max<qint64>(columnWidth + strip.spacing, 1);
    const qint64 from = qint64(scroll) - std::max(reach, 0) - strip.margins.left();
    const qint64 to =
        qint64(scroll) + std::max(width, 0) + std::max(reach, 0) - strip.margins.left();
    // The first column whose right edge lies past `from`, the first whose left
    // edge lies at or past `to`; floor division, as `from` may be negative.
    const auto floorDiv = [](qint64 a, qint64 b) { return a / b - (a % b != 0 && a < 0); };
    const qint64 first = std::clamp<qint64>(floorDiv(from - columnWidth, pitch) + 1, 0, count);
    const qint64 last = std::clamp<qint64>(floorDiv(to - 1, pitch) + 1, first, count);
    return ColumnRange{int(first), int(last)};
}

QStringList columnClientOrder(const QHash<QString, ClientInfo>& clients)
{
    if (clients.contains(official()))
        return {official(), beta()};
    return {beta(), official()};
}

QString clientButtonStyleSheet(const QString& client, bool offered)
{
    return clientButtonStyleSheet(client, offered, QSize(kClientButtonWidth, kClientButtonHeight));
}

QString clientButtonStyleSheet(const QString& client, bool offered, const QSize& size)
{
    if (!offered)
        return sized(
            QStringLiteral("QPushButton {width:%1; height: %2; border-color: rgba(0,0,0,0)}"),
            size);
    const QString image =
        client == official() ? QStringLiteral("official") : QStringLiteral("beta");
    const QString normal = QStringLiteral("QPushButton {width:%1; height: %2; border-image: "
                                          "url(\":/images/new_buttons/%3.png\");}");
    const QString hover = QStringLiteral("QPushButton:hover {width:%1; height: %2; border-image: "
                                         "url(\":/images/new_buttons/%3-hover.png\");}");
    return sized(normal, size).arg(image) + sized(hover, size).arg(image);
}

PanelMark panelClientMark(bool isCurrentChoice, const QString& installedVersion)
{
    if (isCurrentChoice)
        return PanelMark::Current;
    return installedVersion.isEmpty() ? PanelMark::None : PanelMark::Installed;
}

QString panelClientToolTip(const QString& server, const QString& client, const QString& catalogue,
                           const QString& installed, bool isCurrentChoice)
{
    QString tip = QStringLiteral("%1 %2, version %3").arg(server, client, catalogue);
    if (installed.isEmpty())
        tip += QStringLiteral(": not installed");
    else if (installed == catalogue)
        tip += QStringLiteral(": installed");
    else
        tip += QStringLiteral(": version %1 installed, an update is waiting").arg(installed);
    if (isCurrentChoice)
        tip += QStringLiteral(" (your current choice)");
    return tip;
}
