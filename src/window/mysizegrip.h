#ifndef MYSIZEGRIP_H
#define MYSIZEGRIP_H

#include <QSizeGrip>

class QFocusEvent;
class QMouseEvent;
class QWidget;

// A size grip that leaves the resizing itself to the system and has the
// launcher window rescale its form when the grip is let go.
class MySizeGrip : public QSizeGrip
{
public:
    explicit MySizeGrip(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

#endif // MYSIZEGRIP_H
