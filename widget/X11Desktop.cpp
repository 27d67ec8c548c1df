/*
 * Talks to the X server directly over Qt's own connection for what the widget needs from the
 * desktop: whether a compositor is running, and hints for the window manager. Without an X11
 * connection the query answers false and the hints are skipped.
 */
#include "widget/X11Desktop.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace voltaro {
namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
  // Waits for the server's answer. The reply is allocated by xcb and must be freed here; a failed
  // request gives XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  std::free(reply);
  return result;
}

}  // namespace

bool isCompositing() {
  xcb_connection_t* connection = x11Connection();
  if (!connection) return false;
  const int screen = QGuiApplication::platformName() == "xcb" ? 0 : -1;
  if (screen < 0) return false;
  // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0, so
  // having an owner means one is running.
  const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S" + std::to_string(screen));
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  if (!reply) return false;
  const bool owned = reply->owner != XCB_NONE;
  std::free(reply);
  return owned;
}

void setDesktopWidgetHints(QWindow& window) {
  xcb_connection_t* connection = x11Connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Qt keeps state atoms it does not manage itself when it maps the window.
  std::vector<xcb_atom_t> states;
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY",
                           "_NET_WM_STATE_BELOW"}) {
    if (const xcb_atom_t state = atom(connection, name); state != XCB_ATOM_NONE) states.push_back(state);
  }
  // Written straight to the property, which window managers read when the window is mapped; later
  // changes would need a client message to the root window.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  // The value that stands for all desktops in the window manager hints.
  const std::uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                      32, 1, &allDesktops);
  // xcb buffers requests, so they are sent now rather than left waiting while the window is shown.
  xcb_flush(connection);
}

}  // namespace voltaro
