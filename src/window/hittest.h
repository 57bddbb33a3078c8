#ifndef HITTEST_H
#define HITTEST_H

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// Which part of the frameless window lies under a point. The values are the
// ones the Windows hit-test message expects, so the native glue hands them
// over unchanged; elsewhere they choose the edges of a resize and its cursor.
namespace HitCode {
enum : int {
    None = 0,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17
};
}

// Width in pixels of the bands along the window's edges that resize it.
constexpr int frameBandWidth = 8;

// The window's outer rectangle; right and bottom are exclusive.
struct FrameRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The edge or corner band under point, or HitCode::None. A corner beats an
// edge, the top-right corner beats every other code, top beats bottom and
// right beats left.
int frameHitTest(const FrameRect& frame, QPoint point, bool resizableX, bool resizableY);

// The full answer to the system's hit-test question: whether the window
// handles it, and the code to give back when it writes one.
struct HitAnswer
{
    bool handled = false;
    bool writesResult = false;
    int result = HitCode::None;
};

// A maximized window leaves the question to the system. Otherwise a band
// answers with its code, and a point on no band answers "caption" only when
// the pointer is over the window itself rather than over one of its widgets.
HitAnswer answerHitTest(const FrameRect& frame, QPoint point, bool resizableX, bool resizableY,
                        bool maximized, bool pointerOverWindowItself);

// The edges that a hit code moves when the window is resized from it; none
// for HitCode::None and HitCode::Caption.
Qt::Edges hitEdges(int code);

// The pointer shape that shows a hit code; the arrow where nothing resizes.
Qt::CursorShape hitCursor(int code);

// The geometry of a window resized from edges by the pointer's movement
// delta since the press, kept within minimum and maximum. The opposite edges
// stay where they were.
QRect resizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum,
                      QSize maximum);

// The direction code of the window manager's move-or-resize request
// (_NET_WM_MOVERESIZE) for a resize from edges, or for a move when edges is
// empty; -1 for edges no frame has (left and right together).
int managerMoveResizeDirection(Qt::Edges edges);

#endif // HITTEST_H
