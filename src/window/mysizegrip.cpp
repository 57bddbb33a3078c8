/*
 * Leaves press and release to QSizeGrip, ignores moves and focus loss, and after a release calls
 * customResize on the launcher window.
 */
#include "mysizegrip.h"

#include "testform.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>

MySizeGrip::MySizeGrip(QWidget* parent) : QSizeGrip(parent)
{
    setMouseTracking(true);
}

void MySizeGrip::mousePressEvent(QMouseEvent* event)
{
    QSizeGrip::mousePressEvent(event);
}

void MySizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    QSizeGrip::mouseReleaseEvent(event);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The exact class name is what justifies the static_cast below, so renaming testform means
        // changing this string too.
        if (std::strcmp(window->metaObject()->className(), "testform") == 0)
            static_cast<testform*>(window)->customResize(0, 0);
    }
}

void MySizeGrip::mouseMoveEvent(QMouseEvent*) {}

void MySizeGrip::focusOutEvent(QFocusEvent*) {}
