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
