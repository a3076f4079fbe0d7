/*
 * Builds an X client message that names the target window and sends it to the root window. Without
 * an X11 connection, an atom or a screen it returns quietly, and the caller is not told whether
 * the request was sent or granted.
 */
#include "platform/window/window_manager_request.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace lumavoce {

// _NET_ACTIVE_WINDOW with source indication 2 (a pager's request), per the Extended Window
// Manager Hints; the time stamp is left to the window manager.
void askWindowManagerToActivate(QWindow& window)
{
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    const char name[] = "_NET_ACTIVE_WINDOW";
    // Waits for the server's reply, which xcb allocates and the caller must free.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (atom == nullptr)
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    xcb_client_message_event_t event;
    // Zeroed so that the data words not set below go out as 0.
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atom->atom;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    std::free(atom);
    if (screen == nullptr)
        return;
    // The event goes to clients that selected these masks on the root window, as a window manager
    // does.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers requests; without the flush this one could stay unsent.
    xcb_flush(connection);
}

} // namespace lumavoce
