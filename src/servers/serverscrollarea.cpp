#include "serverscrollarea.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

namespace {

// A slim bar in the panel's colours rather than the platform's grey one.
const char* const barStyleSheet =
    "QScrollBar:horizontal {"
    " height: 10px; margin: 0px 9px;"
    " background: rgba(255, 255, 255, 20); border-radius: 5px; }"
    "QScrollBar::handle:horizontal {"
    " min-width: 40px; border-radius: 5px;"
    " background: rgba(150, 185, 230, 150); }"
    "QScrollBar::handle:horizontal:hover {"
    " background: rgba(180, 210, 250, 210); }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {"
    " width: 0px; border: none; background: none; }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {"
    " background: none; }";

} // namespace

ServerScrollArea::ServerScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setStyleSheet(QString::fromLatin1(barStyleSheet));
}

ServerScrollArea* ServerScrollArea::placeOn(QWidget* panel, QLayout* row)
{
    auto* strip = new ServerScrollArea(panel);
    strip->setRow(row);
    auto* holder = new QVBoxLayout(panel);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(strip, 0, Qt::AlignVCenter);
    strip->lower();
    return strip;
}

void ServerScrollArea::setRow(QLayout* row)
{
    auto* content = new QWidget;
    content->setLayout(row);
    setWidget(content);
    // setWidget paints the content's background; the panel's picture should
    // show instead.
    content->setAutoFillBackground(false);
}

QSize ServerScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (widget())
        hint.setHeight(widget()->sizeHint().height() + horizontalScrollBar()->sizeHint().height() +
                       2 * frameWidth());
    return hint;
}

void ServerScrollArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // With no vertical bar, an ordinary wheel turn scrolls the row, as the
    // horizontal bar does with the wheel over it.
    if (qAbs(delta.y()) > qAbs(delta.x())) {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    QScrollArea::wheelEvent(event);
}
