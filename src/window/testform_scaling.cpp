#include "testform.h"

#include <QMouseEvent>
#include <QResizeEvent>

// Frameless window and proportional scaling.

void testform::prepWidgets(QWidget* widget)
{
    const auto prepare = [](QWidget* w) {
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        w->setMinimumSize(0, 0);
        w->setMaximumSize(99999, 99999);
    };
    prepare(widget);
    const QList<QWidget*> descendants = widget->findChildren<QWidget*>();
    for (QWidget* child : descendants)
        prepare(child);
    setMinimumSize(W_MIN, H_MIN);
}

void testform::customResize(int, int) {}

void testform::mousePressEvent(QMouseEvent*) {}
void testform::mouseReleaseEvent(QMouseEvent*) {}
void testform::mouseMoveEvent(QMouseEvent*) {}
void testform::focusInEvent(QFocusEvent*) {}
void testform::focusOutEvent(QFocusEvent*) {}

void testform::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

bool testform::nativeEvent(const QByteArray&, void*, long*)
{
    return false;
}

void testform::on_btnFullscreen_clicked() {}
void testform::on_btnMinimize_clicked() {}
