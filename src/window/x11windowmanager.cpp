/*
 * Talks to the X server over xcb to read the state of the first button and to hand a window drag
 * to the window manager. Both entry points begin with onX11(); startDrag() then looks up the
 * request's atom, checks it against the manager's own list, asks for the button state and only
 * then sends the message. Each of these questions waits for the server's reply, so a call costs
 * several round trips. Without KESTRUNE_X11 the same two functions give fixed answers, and callers
 * need no conditional code of their own.
 */
#include "x11windowmanager.h"

#include "hittest.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef KESTRUNE_X11
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace X11WindowManager {

#ifdef KESTRUNE_X11

namespace {

// xcb allocates replies with malloc() and leaves them to the caller, so they go back through
// free(), not delete. A null reply is never passed to the deleter.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

bool onX11()
{
    // Both parts must hold before xcb is used: firstButton() and startDrag() pass the connection
    // on without testing it again.
    return QX11Info::isPlatformX11() && QX11Info::connection();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create an atom for a name it does not know yet, so XCB_ATOM_NONE comes
    // back only when the request itself failed.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                            &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the running window manager lists the request among those it
// supports; one that does not would leave the press unanswered.
bool managerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request)
{
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return false;
    // The length counts 32-bit units: up to 4096 atoms, 16384 bytes, come back in one reply.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                             &std::free);
    // A property that is not set is answered with format 0, so a root window without the list ends
    // here. Only format 32 may be read as an array of atoms.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 240 bytes are 60 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == request)
            return true;
    }
    return false;
}

} // namespace

ButtonState firstButton()
{
    if (!onX11())
        return ButtonState::Unknown;
    xcb_connection_t* connection = QX11Info::connection();
    const xcb_query_pointer_cookie_t cookie =
        xcb_query_pointer(connection, xcb_window_t(QX11Info::appRootWindow()));
    ReplyPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection, cookie, nullptr),
                                              &std::free);
    if (!reply)
        return ButtonState::Unknown;
    // The mask also carries the modifier keys and the other buttons, so only the first button's
    // bit is tested.
    return (reply->mask & XCB_BUTTON_MASK_1) ? ButtonState::Held : ButtonState::Released;
}

DragStart startDrag(QWindow* window, QPoint pressGlobal, Qt::Edges edges)
{
    // A negative direction or a null window ends the call before the server is asked anything.
    const int direction = managerMoveResizeDirection(edges);
    if (!window || direction < 0 || !onX11())
        return DragStart::Unavailable;
    xcb_connection_t* connection = QX11Info::connection();
    const auto root = xcb_window_t(QX11Info::appRootWindow());
    const xcb_atom_t request = atom(connection, "_NET_WM_MOVERESIZE");
    if (!managerSupports(connection, root, request))
        return DragStart::Unavailable;
    // Asked after the round trips for the atoms, because the button may have come up while they
    // were under way.
    if (firstButton() != ButtonState::Held)
        return DragStart::ButtonReleased;

    // xcb_send_event() always sends 32 bytes from this address. Clearing the structure first keeps
    // stray stack contents out of the fields not set below.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = request;
    // The casts keep negative coordinates, as on a screen left of the main one, in two's
    // complement: -5 travels as 4294967291.
    message.data.data32[0] = uint32_t(pressGlobal.x());
    message.data.data32[1] = uint32_t(pressGlobal.y());
    message.data.data32[2] = uint32_t(direction);
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // the request comes from an ordinary application
    // The press gave the launcher the pointer; the manager needs it free to
    // take it over.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // The event goes to the root window with the two substructure masks, which is where a window
    // manager listens; the window to drag is named inside the message.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues requests. Without the flush, the released pointer and the message could wait
    // in the buffer while the player is already dragging.
    xcb_flush(connection);
    return DragStart::Started;
}

#else

ButtonState firstButton()
{
    return ButtonState::Unknown;
}

DragStart startDrag(QWindow*, QPoint, Qt::Edges)
{
    return DragStart::Unavailable;
}

#endif

} // namespace X11WindowManager
