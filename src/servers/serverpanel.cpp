#include "serverpanel.h"

#include <algorithm>

namespace {

const int kPanelWidth = 974;
const int kClientButtonWidth = 196;
const int kClientButtonHeight = 81;

QString official()
{
    return QStringLiteral("Official");
}

QString beta()
{
    return QStringLiteral("Beta");
}

QString sized(const QString& rule)
{
    return rule.arg(kClientButtonWidth).arg(kClientButtonHeight);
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
    return kPanelWidth / (serverCount + 1);
}

QSize panelLogoSize(int serverCount)
{
    const int width = int(panelCellWidth(serverCount) * 0.9);
    const int height = int(float(width) * 0.46875f);
    return QSize(width, height);
}

int panelColumnHeight(const QSize& logoSize)
{
    return logoSize.height() + 2 * kClientButtonHeight;
}

QStringList columnClientOrder(const QHash<QString, ClientInfo>& clients)
{
    if (clients.contains(official()))
        return {official(), beta()};
    return {beta(), official()};
}

QString clientButtonStyleSheet(const QString& client, bool offered)
{
    if (!offered)
        return sized(
            QStringLiteral("QPushButton {width:%1; height: %2; border-color: rgba(0,0,0,0)"));
    const QString image =
        client == official() ? QStringLiteral("official") : QStringLiteral("beta");
    const QString normal = QStringLiteral("QPushButton {width:%1; height: %2; border-image: "
                                          "url(\":/images/new_buttons/%3.png\");}");
    const QString hover = QStringLiteral("QPushButton:hover {width:%1; height: %2; border-image: "
                                         "url(\":/images/new_buttons/%3-hover.png\");}");
    return sized(normal).arg(image) + sized(hover).arg(image);
}
