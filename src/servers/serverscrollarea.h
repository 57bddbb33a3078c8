#ifndef SERVERSCROLLAREA_H
#define SERVERSCROLLAREA_H

#include "serverpanel.h"

#include <QMap>
#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <QTimer>

#include <functional>

class QResizeEvent;
class QWheelEvent;
class QWidget;

// The margins and spacing a row of columns takes from the style of `widget`,
// as a layout on it would.
PanelSpacing panelSpacingOf(const QWidget* widget);
// The margins a column's layout takes on the panel `widget`: those of a child
// widget. Given to the column before it is placed, they do not change when it
// is, so what is measured on it before holds after.
QMargins panelColumnMargins(const QWidget* widget);

// A strip across the server panel that scrolls the row of server columns
// sideways when there are more than the panel can show: no frame and no
// background of its own, so the panel's picture shows through; a horizontal
// bar when needed, never a vertical one; the mouse wheel scrolls it sideways.
//
// A manifest may name thousands of servers. The strip is as wide as all their
// columns, but it builds only those in view or within a view's width of it,
// and lets go of those that scroll further away: the window stays as light
// and quick with ten thousand servers as with ten, and a logo is fetched only
// for a column the player scrolls near.
class ServerScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Builds the column at an index; the strip owns what it returns. All
    // columns are alike in size.
    using ColumnMaker = std::function<QWidget*(int index)>;

    ServerScrollArea(int count, ColumnMaker make, QWidget* parent = nullptr);

    // Puts a new strip of `count` columns across `panel`, centred from top to
    // bottom and beneath the widgets the panel already has, so that those
    // stay visible and clickable, and builds the columns in view. `panel`
    // must not have a layout yet.
    static ServerScrollArea* placeOn(QWidget* panel, int count, ColumnMaker make);

    int columnCount() const { return m_count; }
    // The column at `index`, or null while it is not built.
    QWidget* column(int index) const { return m_columns.value(index); }
    // The indexes of the columns built, ascending.
    QList<int> builtColumns() const { return m_columns.keys(); }
    // Where the column at `index` lies on the strip, built or not.
    QRect columnRect(int index) const;
    // Scrolls as little as needed to show the column at `index` whole.
    void ensureColumnVisible(int index);

    // The columns changed size (the window was rescaled): measures them
    // again and puts every one in its new place.
    void columnsResized();

    // As high as the row and the bar below it.
    QSize sizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StripGeometry stripGeometry() const;
    int viewWidth() const;
    QWidget* build(int index);
    void buildNearView();
    void dropFarColumns();

    int m_count = 0;
    ColumnMaker m_make;
    QWidget* m_content = nullptr;
    QMap<int, QWidget*> m_columns;
    QSize m_columnSize;
    QMargins m_margins;
    int m_spacing = 0;
    bool m_building = false;
    // Columns are let go of from the event loop: a scroll or a resize may
    // come in the middle of work that holds on to the widgets (the window's
    // rescale walks all of them).
    QTimer m_dropLater;
};

#endif // SERVERSCROLLAREA_H
