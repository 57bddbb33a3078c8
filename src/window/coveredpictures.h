#ifndef COVEREDPICTURES_H
#define COVEREDPICTURES_H

#include <QObject>
#include <QPointer>
#include <QVector>

class QEvent;
class QWidget;

// What the server panel covers when the window first appears. The panel's
// picture is opaque and stretched over the whole window, so:
// - the widgets under it that draw pictures get them only once the window's
//   first frame is on screen, or as soon as the panel is hidden or one of
//   them is about to be painted, whichever comes first. The form gives those
//   widgets their picture sheet as the dynamic property coveredStyleSheet
//   rather than as their style sheet (tools/gen_testform_ui.py), so that
//   setting up the form decodes none of them;
// - the panel is marked as painting all of its pixels, so that nothing under
//   it is painted while it shows.
class CoveredPictures : public QObject
{
    Q_OBJECT

public:
    static const char* const sheetProperty;

    CoveredPictures(QWidget* window, QWidget* cover);

    // Gives every waiting widget its style sheet; later calls do nothing.
    void release();
    bool waiting() const { return !m_waiting.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_cover;
    QVector<QPointer<QWidget>> m_waiting;
    bool m_releaseQueued = false;
};

#endif // COVEREDPICTURES_H
