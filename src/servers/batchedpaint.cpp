#include "batchedpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// A window that is not shown is never painted: the requests stop mattering.
constexpr int longestBatchMs = 2000;

} // namespace

void BatchedPaint::over(QWidget* root)
{
    new BatchedPaint(root);
}

BatchedPaint::BatchedPaint(QWidget* root) : m_root(root)
{
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(longestBatchMs, this, &BatchedPaint::end);
}

BatchedPaint::~BatchedPaint()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void BatchedPaint::end()
{
    if (m_ended)
        return;
    m_ended = true;
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_root)
        m_root->update();
    deleteLater();
}

bool BatchedPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_root || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::UpdateLater && m_root->isAncestorOf(widget)) {
        m_dropped = true;
        return true;
    }
    // The window is about to be painted after the shown widgets' requests,
    // which come before this one in the event queue.
    if (m_dropped && event->type() == QEvent::UpdateRequest && widget == m_root->window())
        end();
    return QObject::eventFilter(watched, event);
}
