#ifndef SERVERSCROLLAREA_H
#define SERVERSCROLLAREA_H

#include <QScrollArea>
#include <QSize>

class QLayout;
class QWheelEvent;
class QWidget;

// A strip across the server panel that scrolls the row of server columns
// sideways when there are more than the panel can show: no frame and no
// background of its own, so the panel's picture shows through; a horizontal
// bar when needed, never a vertical one; the mouse wheel scrolls it sideways.
class ServerScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ServerScrollArea(QWidget* parent = nullptr);

    // Puts `row` into a new strip across `panel`, centred from top to bottom
    // and beneath the widgets the panel already has, so that those stay
    // visible and clickable. `panel` must not have a layout yet.
    static ServerScrollArea* placeOn(QWidget* panel, QLayout* row);

    // Scrolls the row with `row` as its layout.
    void setRow(QLayout* row);

    // As high as the row and the bar below it.
    QSize sizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

#endif // SERVERSCROLLAREA_H
