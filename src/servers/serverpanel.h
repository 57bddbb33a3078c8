#ifndef SERVERPANEL_H
#define SERVERPANEL_H

#include "clientinfo.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>

// Layout rules of the server panel: one column per server, the logo on top
// and the "Official" and "Beta" client buttons below it.

// Column order: ascending by QString's (case-sensitive, code unit) ordering,
// with a server named exactly "Beta" moved to the end.
QStringList panelServerOrder(QStringList names);

// Width of one column's cell in the 974 pixel wide panel.
int panelCellWidth(int serverCount);

// Logo size: 90% of the cell wide, in the logo artwork's 320:150 proportion.
QSize panelLogoSize(int serverCount);

// Height of a column: the logo over two 81 pixel client buttons.
int panelColumnHeight(const QSize& logoSize);

// The client buttons of a column from top to bottom. The Official button
// comes first unless the server lacks Official, so that a Beta-only server
// shows its one usable button right under the logo.
QStringList columnClientOrder(const QHash<QString, ClientInfo>& clients);

// The style sheet of a client button ("Official" or "Beta"). A client the
// server does not offer gets a sheet without any image.
QString clientButtonStyleSheet(const QString& client, bool offered);

#endif // SERVERPANEL_H
