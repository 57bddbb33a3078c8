#ifndef EDGERESIZER_H
#define EDGERESIZER_H

#include <QEvent>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <Qt>

class QMouseEvent;
class QTimer;
class QWidget;
class QWindow;

// The frameless window's moves, resizes and rescales, for following them
// from outside (the tests that drive a window manager do).
Q_DECLARE_LOGGING_CATEGORY(lcFrame)

// Gives a frameless top-level widget the resizable edges a frame would have,
// where no native hit-test message does it: the pointer shows the resize
// shape over the edge bands, and a left press there resizes the window,
// through the window manager when it offers that, by hand otherwise.
//
// It watches the widget's native window rather than the widget, because the
// form's children cover the whole window: the window sees every pointer
// event, in its own coordinates, before any child does.
class EdgeResizer : public QObject
{
    Q_OBJECT

public:
    explicit EdgeResizer(QWidget* window);
    ~EdgeResizer() override;

    // True between a press on an edge band and its release while the window
    // is resized by hand.
    bool isResizingByHand() const { return m_resizing; }

    // True while the window manager resizes the window after a press on a
    // band. It holds the pointer meanwhile, so the window sees no pointer
    // event until the resize is over. Where the X server can be asked, the
    // release of the button ends this; elsewhere the first pointer event the
    // window sees again.
    bool isResizingBySystem() const { return m_systemResizing; }

    // Hands a move of the window, pressed at pressGlobal, to the window
    // manager; false when it takes none (the window then moves by hand).
    bool startSystemMove(QPoint pressGlobal);

signals:
    // The window manager's resize is over: the window has its final size.
    void systemResizeEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchNativeWindow();
    bool handleMouse(QEvent::Type type, QMouseEvent* event);
    bool beginResize(QMouseEvent* event);
    bool beginResizeByHand(QMouseEvent* event, Qt::Edges edges);
    void pollRelease();
    void endSystemResize(const char* why);
    int hitAt(QPoint windowPos) const;
    void showShape(Qt::CursorShape shape);
    void clearShape();

    QWidget* m_window = nullptr;
    QPointer<QWindow> m_native;
    bool m_resizing = false;
    bool m_systemResizing = false;
    QTimer* m_releasePoll = nullptr;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
    bool m_shapeShown = false;
};

#endif // EDGERESIZER_H
