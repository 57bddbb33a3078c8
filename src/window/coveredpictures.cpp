#include "coveredpictures.h"

#include <QChildEvent>
#include <QEvent>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

const char* const CoveredPictures::sheetProperty = "coveredStyleSheet";

CoveredPictures::CoveredPictures(QWidget* window, QWidget* cover) : QObject(window), m_cover(cover)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->property(sheetProperty).isValid())
            continue;
        m_waiting.append(widget);
        widget->installEventFilter(this);
    }
    cover->installEventFilter(this);
    if (QWidget* parent = cover->parentWidget())
        parent->installEventFilter(this);
    cover->setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoveredPictures::release()
{
    const QVector<QPointer<QWidget>> waiting = m_waiting;
    m_waiting.clear();
    for (const QPointer<QWidget>& widget : waiting) {
        if (!widget)
            continue;
        widget->removeEventFilter(this);
        const QString sheet = widget->property(sheetProperty).toString();
        widget->setProperty(sheetProperty, QVariant());
        widget->setStyleSheet(sheet);
    }
}

bool CoveredPictures::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_cover) {
        if (type == QEvent::HideToParent) {
            // Sent whenever the cover is hidden, whether the window shows or
            // not: what it hid must be whole before anything can paint it.
            release();
        } else if (type == QEvent::Paint && !m_releaseQueued && waiting()) {
            // Queued, it runs once this frame has been painted and put on
            // screen.
            m_releaseQueued = true;
            QMetaObject::invokeMethod(this, &CoveredPictures::release, Qt::QueuedConnection);
        } else if (type == QEvent::StyleChange) {
            // The style-sheet style clears the mark whenever it polishes a
            // widget whose sheet gives it no background colour; this comes
            // after.
            m_cover->setAttribute(Qt::WA_OpaquePaintEvent);
        }
    } else if (m_cover && watched == m_cover->parentWidget()) {
        if (type == QEvent::ChildPolished && static_cast<QChildEvent*>(event)->child() == m_cover)
            m_cover->setAttribute(Qt::WA_OpaquePaintEvent);
    } else if (type == QEvent::Paint) {
        // A waiting widget painted on its own (rendered into a picture).
        release();
    }
    return QObject::eventFilter(watched, event);
}
