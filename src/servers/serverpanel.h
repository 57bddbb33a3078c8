#ifndef SERVERPANEL_H
#define SERVERPANEL_H

#include "clientinfo.h"

#include <QHash>
#include <QMargins>
#include <QRect>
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

// The same with client buttons of another size (a rescaled window's).
int panelColumnHeight(const QSize& logoSize, const QSize& clientButton);

// A client button's size in a window rescaled by factor: its design
// 196 x 81, each side truncated.
QSize panelClientButtonSize(float factor);

// What the layouts add around and between the columns, as the style of the
// panel gives it.
struct PanelSpacing
{
    int rowMargins = 0;             // left plus right margin of the row of columns
    int columnSpacing = 0;          // between neighbouring columns
    int columnMargins = 0;          // left plus right margin inside one column
    int columnTopBottomMargins = 0; // top plus bottom margin inside one column
};

// Natural width of one column: its logo button or a client button, whichever
// is wider, inside the column's margins.
int panelColumnWidth(const QSize& logoSize, int columnMargins);

// Natural width of the row of columns, with the logo sizes of a panel that
// shows every column at once.
int panelRowWidth(int serverCount, const PanelSpacing& spacing);

// Whether that row fits a panel `panelWidth` wide. When it does not, the
// columns would squeeze until the client buttons cannot be clicked, so the
// panel scrolls them sideways instead.
bool panelColumnsFit(int serverCount, int panelWidth, const PanelSpacing& spacing);

// Logo size a column shows. A panel that fits keeps the cell rule. One that
// scrolls has room for every logo: none is narrower than a client button, and
// none so low that the column's margins would come out of the client buttons.
// A column is only as high as its logo and two client buttons, so its layout
// takes the missing room from its tallest button; a logo taller than a client
// button by the margins gives that up from its border, and the client buttons
// keep their full height.
QSize shownLogoSize(int serverCount, bool scrolls, int columnTopBottomMargins);

// Where the columns of a panel that scrolls lie on its strip: side by side
// inside the row's margins, all of one size. The strip is as wide as every
// column together, but only those in or near view are built.
struct StripGeometry
{
    int count = 0;    // columns, built or not
    QSize column;     // one column
    QMargins margins; // around the row
    int spacing = 0;  // between neighbouring columns
};

// The place of the column at `index` on the strip.
QRect stripColumnRect(const StripGeometry& strip, int index);

// The size of the strip's content: the whole row.
QSize stripContentSize(const StripGeometry& strip);

// Columns from `first` up to, but not including, `last`.
struct ColumnRange
{
    int first = 0;
    int last = 0;
    bool contains(int index) const { return index >= first && index < last; }
    int size() const { return last - first; }
};

// The columns that reach into the stretch seen from `scroll` on, `width`
// wide, widened by `reach` on either side.
ColumnRange stripColumnsNear(const StripGeometry& strip, int scroll, int width, int reach);

// The client buttons of a column from top to bottom. The Official button
// comes first unless the server lacks Official, so that a Beta-only server
// shows its one usable button right under the logo.
QStringList columnClientOrder(const QHash<QString, ClientInfo>& clients);

// The style sheet of a client button ("Official" or "Beta"). A client the
// server does not offer gets a sheet without any image.
QString clientButtonStyleSheet(const QString& client, bool offered);

// The same for a client button of another size.
QString clientButtonStyleSheet(const QString& client, bool offered, const QSize& size);

// How the panel marks a client button when it opens: the player's current
// choice, another client already installed, or nothing.
enum class PanelMark { None, Installed, Current };

PanelMark panelClientMark(bool isCurrentChoice, const QString& installedVersion);

// The tooltip of an offered client button: its version, and what of it is
// installed.
QString panelClientToolTip(const QString& server, const QString& client, const QString& catalogue,
                           const QString& installed, bool isCurrentChoice);

#endif // SERVERPANEL_H
