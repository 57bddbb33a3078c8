#ifndef BATCHEDPAINT_H
#define BATCHEDPAINT_H

#include <QObject>
#include <QPointer>
#include <QWidget>

class QEvent;

// Every widget that is shown asks, from the event loop, to be painted on its
// own, and painting each one looks at all of its siblings: a panel of ten
// thousand columns shown at once kept the window frozen for twenty seconds.
// While this lives, those requests from widgets below `root` are dropped;
// when the window is painted next, `root` is painted with it, once, whole.
class BatchedPaint : public QObject
{
public:
    // Call once the widgets below root are in place; it ends itself.
    static void over(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BatchedPaint(QWidget* root);
    ~BatchedPaint() override;
    void end();

    QPointer<QWidget> m_root;
    bool m_ended = false;
    bool m_dropped = false;
};

#endif // BATCHEDPAINT_H
