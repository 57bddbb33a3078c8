#include "edgeresizer.h"

#include "hittest.h"
#include "x11windowmanager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

Q_LOGGING_CATEGORY(lcFrame, "kestrune.window.frame", QtWarningMsg)

namespace {

// How often the X server is asked whether the button of a manager's resize is
// still held: often enough that the form follows well within a tenth of a
// second of the release, and only while such a resize runs.
constexpr int releasePollMs = 20;

QPoint nativePixels(QPoint global, const QWindow* window)
{
    return window ? global * window->devicePixelRatio() : global;
}

bool isPointerEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::Leave:
        return true;
    default:
        return false;
    }
}
} // namespace

EdgeResizer::EdgeResizer(QWidget* window) : QObject(window), m_window(window)
{
    m_releasePoll = new QTimer(this);
    m_releasePoll->setInterval(releasePollMs);
    connect(m_releasePoll, &QTimer::timeout, this, &EdgeResizer::pollRelease);
    // The native window comes and goes with show() and with flag changes.
    m_window->installEventFilter(this);
    watchNativeWindow();
}

EdgeResizer::~EdgeResizer()
{
    clearShape();
}

void EdgeResizer::watchNativeWindow()
{
    QWindow* native = m_window->windowHandle();
    if (native == m_native)
        return;
    if (m_native)
        m_native->removeEventFilter(this);
    m_native = native;
    if (m_native)
        m_native->installEventFilter(this);
}

bool EdgeResizer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::WinIdChange || type == QEvent::Show)
            watchNativeWindow();
        return false;
    }
    if (watched != m_native)
        return false;
    if (m_systemResizing && isPointerEvent(type))
        endSystemResize("a pointer event");
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return handleMouse(type, static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick:
        // The second press of a double click on a band is the band's too.
        return m_resizing || hitEdges(hitAt(static_cast<QMouseEvent*>(event)->pos()));
    case QEvent::Leave:
        if (!m_resizing)
            clearShape();
        return false;
    default:
        return false;
    }
}

// True when the event is the resizer's and the widgets must not see it.
bool EdgeResizer::handleMouse(QEvent::Type type, QMouseEvent* event)
{
    if (m_resizing) {
        if (type == QEvent::MouseMove) {
            m_window->setGeometry(
                resizedGeometry(m_startGeometry, m_edges, event->globalPos() - m_pressGlobal,
                                m_window->minimumSize(), m_window->maximumSize()));
        } else if (type == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
            m_resizing = false;
        }
        return true;
    }
    if (type == QEvent::MouseButtonPress && event->button() == Qt::LeftButton)
        return beginResize(event);
    if (type == QEvent::MouseMove && event->buttons() == Qt::NoButton) {
        const int code = hitAt(event->pos());
        if (hitEdges(code))
            showShape(hitCursor(code));
        else
            clearShape();
    }
    return false;
}

bool EdgeResizer::beginResize(QMouseEvent* event)
{
    const Qt::Edges edges = hitEdges(hitAt(event->pos()));
    if (!edges)
        return false;
    // The window manager's own resize, where it has one, follows its rules
    // (snapping, limits); it then keeps the pointer and sends no release.
    switch (
        X11WindowManager::startDrag(m_native, nativePixels(event->globalPos(), m_native), edges)) {
    case X11WindowManager::DragStart::Started:
        qCDebug(lcFrame) << "system resize started from" << event->globalPos();
        m_systemResizing = true;
        m_releasePoll->start();
        return true;
    case X11WindowManager::DragStart::ButtonReleased:
        // Handled so late that the player has let go already: the manager
        // would drag with no button held. The pointer's steps wait in the
        // queue, so the resize by hand replays them.
        qCDebug(lcFrame) << "press on an edge handled after its release";
        return beginResizeByHand(event, edges);
    case X11WindowManager::DragStart::Unavailable:
        break;
    }
    if (m_native && m_native->startSystemResize(edges)) {
        qCDebug(lcFrame) << "system resize started from" << event->globalPos();
        m_systemResizing = true;
        return true;
    }
    return beginResizeByHand(event, edges);
}

bool EdgeResizer::beginResizeByHand(QMouseEvent* event, Qt::Edges edges)
{
    m_resizing = true;
    m_edges = edges;
    m_pressGlobal = event->globalPos();
    m_startGeometry = m_window->geometry();
    return true;
}

bool EdgeResizer::startSystemMove(QPoint pressGlobal)
{
    switch (X11WindowManager::startDrag(m_native, nativePixels(pressGlobal, m_native), {})) {
    case X11WindowManager::DragStart::Started:
        qCDebug(lcFrame) << "system move started from" << pressGlobal;
        return true;
    case X11WindowManager::DragStart::ButtonReleased:
        // As for a resize: the move by hand replays the queued steps.
        qCDebug(lcFrame) << "press on the background handled after its release";
        return false;
    case X11WindowManager::DragStart::Unavailable:
        break;
    }
    if (!m_native || !m_native->startSystemMove())
        return false;
    qCDebug(lcFrame) << "system move started from" << pressGlobal;
    return true;
}

void EdgeResizer::pollRelease()
{
    if (!m_systemResizing) {
        m_releasePoll->stop();
        return;
    }
    switch (X11WindowManager::firstButton()) {
    case X11WindowManager::ButtonState::Released:
        endSystemResize("the button's release");
        break;
    case X11WindowManager::ButtonState::Unknown:
        // The first pointer event afterwards ends the resize instead.
        m_releasePoll->stop();
        break;
    case X11WindowManager::ButtonState::Held:
        break;
    }
}

void EdgeResizer::endSystemResize(const char* why)
{
    m_systemResizing = false;
    m_releasePoll->stop();
    qCDebug(lcFrame) << "system resize ended on" << why;
    emit systemResizeEnded();
}

int EdgeResizer::hitAt(QPoint windowPos) const
{
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return HitCode::None;
    const FrameRect frame{0, 0, m_window->width(), m_window->height()};
    return frameHitTest(frame, windowPos, m_window->minimumWidth() != m_window->maximumWidth(),
                        m_window->minimumHeight() != m_window->maximumHeight());
}

// An application-wide override: the widgets under a band (tabs, buttons)
// would otherwise put their own shapes back as the pointer crosses them.
void EdgeResizer::showShape(Qt::CursorShape shape)
{
    if (!m_shapeShown) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        m_shapeShown = true;
    } else if (QGuiApplication::overrideCursor()->shape() != shape) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    }
}

void EdgeResizer::clearShape()
{
    if (!m_shapeShown)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_shapeShown = false;
}
