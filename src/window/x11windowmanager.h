#ifndef X11WINDOWMANAGER_H
#define X11WINDOWMANAGER_H

#include <QPoint>
#include <Qt>

class QWindow;

// The few things the frameless window asks of an X11 server and its window
// manager directly, where Qt's own calls fall short. Elsewhere (Windows, the
// offscreen platform of the tests) every call answers "unknown" or "not
// started", and the window falls back on Qt's calls.
namespace X11WindowManager {

enum class ButtonState { Unknown, Held, Released };

// The pointer's first button as the X server has it now. A window manager
// that moves or resizes a window holds the pointer, so the window hears of
// no release: this is how it learns that the manager's drag is over.
ButtonState firstButton();

enum class DragStart { Started, ButtonReleased, Unavailable };

// Asks the window manager to move (no edges) or resize the window from
// the press at pressGlobal, in the screen's native pixels. The manager takes
// that point as where the drag began, so the window follows the pointer
// exactly even when the press is handled late, after the pointer has moved
// on: Qt's own request names wherever the pointer was last seen, which then
// loses the first steps of the drag. A press whose button is already up
// starts nothing: the manager would otherwise drag with no button held.
DragStart startDrag(QWindow* window, QPoint pressGlobal, Qt::Edges edges);

} // namespace X11WindowManager

#endif // X11WINDOWMANAGER_H
