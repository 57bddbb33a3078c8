/*
 * Works out which resize band a point lies in and what follows from it, using nothing but the
 * arguments. frameHitTest turns a point into a code, and answerHitTest wraps that code in a reply
 * to the system. hitCursor maps a code to a pointer shape and hitEdges maps it to edge flags.
 * Those flags are the input of resizedGeometry and managerMoveResizeDirection.
 */
#include "hittest.h"

#include <QtGlobal>

int frameHitTest(const FrameRect& frame, QPoint point, bool resizableX, bool resizableY)
{
    const int x = point.x();
    const int y = point.y();
    // The ranges are half-open: in a frame from 0 to 100 the left band is 0 to 7 and the right
    // band 92 to 99. In a frame narrower than two bands both can hold.
    const bool left = frame.left <= x && x < frame.left + frameBandWidth;
    const bool right = frame.right - frameBandWidth <= x && x < frame.right;
    const bool top = frame.top <= y && y < frame.top + frameBandWidth;
    const bool bottom = frame.bottom - frameBandWidth <= y && y < frame.bottom;

    // Each test that holds replaces the result, so the later ones win.
    int code = HitCode::None;
    if (resizableX) {
        if (left)
            code = HitCode::Left;
        if (right)
            code = HitCode::Right;
    }
    if (resizableY) {
        if (bottom)
            code = HitCode::Bottom;
        if (top)
            code = HitCode::Top;
    }
    // A corner needs both axes resizable. With only resizableX set, a point in the top-left corner
    // keeps the code Left from above.
    if (resizableX && resizableY) {
        if (left && bottom)
            code = HitCode::BottomLeft;
        if (right && bottom)
            code = HitCode::BottomRight;
        if (left && top)
            code = HitCode::TopLeft;
        if (right && top)
            code = HitCode::TopRight;
    }
    return code;
}

HitAnswer answerHitTest(const FrameRect& frame, QPoint point, bool resizableX, bool resizableY,
                        bool maximized, bool pointerOverWindowItself)
{
    HitAnswer answer;
    if (maximized)
        return answer;
    // The result is written even if it stays None: over a child widget away from the bands,
    // writesResult is true while handled remains false.
    answer.writesResult = true;
    answer.result = frameHitTest(frame, point, resizableX, resizableY);
    if (answer.result != HitCode::None) {
        answer.handled = true;
    } else if (pointerOverWindowItself) {
        answer.result = HitCode::Caption;
        answer.handled = true;
    }
    return answer;
}

Qt::Edges hitEdges(int code)
{
    switch (code) {
    case HitCode::Left:
        return Qt::LeftEdge;
    case HitCode::Right:
        return Qt::RightEdge;
    case HitCode::Top:
        return Qt::TopEdge;
    case HitCode::Bottom:
        return Qt::BottomEdge;
    case HitCode::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitCode::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitCode::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitCode::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape hitCursor(int code)
{
    switch (code) {
    case HitCode::Left:
    case HitCode::Right:
        return Qt::SizeHorCursor;
    case HitCode::Top:
    case HitCode::Bottom:
        return Qt::SizeVerCursor;
    // Opposite corners share a shape because they are dragged along the same diagonal.
    case HitCode::TopLeft:
    case HitCode::BottomRight:
        return Qt::SizeFDiagCursor;
    case HitCode::TopRight:
    case HitCode::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

namespace {

// One axis of a resize: the new start and length when the low edge, the high
// edge or neither follows the pointer.
void resizeAxis(bool low, bool high, int delta, int minimum, int maximum, int* start, int* length)
{
    // Taken before the length changes, because the far edge must stay put when the low edge moves.
    // With start 100, length 300, minimum 200 and delta 250, the length 50 is raised to 200 and
    // the start becomes 400 - 200 = 200, not 350.
    const int end = *start + *length;
    if (high)
        *length = qBound(minimum, *length + delta, maximum);
    if (low) {
        *length = qBound(minimum, *length - delta, maximum);
        *start = end - *length;
    }
}

} // namespace

QRect resizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum,
                      QSize maximum)
{
    int x = start.x();
    int width = start.width();
    int y = start.y();
    int height = start.height();
    resizeAxis(edges & Qt::LeftEdge, edges & Qt::RightEdge, delta.x(), minimum.width(),
               maximum.width(), &x, &width);
    resizeAxis(edges & Qt::TopEdge, edges & Qt::BottomEdge, delta.y(), minimum.height(),
               maximum.height(), &y, &height);
    return QRect(x, y, width, height);
}

int managerMoveResizeDirection(Qt::Edges edges)
{
    // The request numbers the eight resizes clockwise from the top-left
    // corner; 8 is a move.
    static const Qt::Edges clockwise[] = {Qt::TopEdge | Qt::LeftEdge,     Qt::TopEdge,
                                          Qt::TopEdge | Qt::RightEdge,    Qt::RightEdge,
                                          Qt::RightEdge | Qt::BottomEdge, Qt::BottomEdge,
                                          Qt::BottomEdge | Qt::LeftEdge,  Qt::LeftEdge};
    if (!edges)
        return 8;
    // The position in the table is the direction code, so the order of the entries matters: the
    // right edge gives 3, the bottom-left corner 6.
    for (int direction = 0; direction < 8; ++direction) {
        if (clockwise[direction] == edges)
            return direction;
    }
    return -1;
}
