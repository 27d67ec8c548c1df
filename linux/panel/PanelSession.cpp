/*
 * Works out from Qt's platform name and the environment what kind of window the panel can be, and
 * packs the answer into PanelWindowOptions. choosePanelPlatform has to run before the application
 * object exists, because Qt reads QT_QPA_PLATFORM while constructing it; PanelSession::current
 * comes after, when the platform name is known. The X11 compositing check is put off to a
 * callback, so it asks the X server at each call.
 */
#include "linux/panel/PanelSession.h"

#include <malloc.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "linux/panel/SwayWorkArea.h"

namespace voltaro {
namespace {

bool hasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

PanelSession PanelSession::current() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return {QGuiApplication::platformName().toStdString(), hasEnvironment("WAYLAND_DISPLAY"), desktop ? desktop : ""};
}

bool PanelSession::placesXWaylandToolWindows() const {
  // A colon-separated list of names, most specific first.
  std::string_view rest = currentDesktop;
  // Whole names are compared, not substrings. "ubuntu:GNOME" first yields "ubuntu", drops seven
  // characters and then matches "GNOME"; an empty variable skips the loop and gives false.
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name == "GNOME" || name == "KDE") return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

bool PanelSession::isComposited() const {
  if (hasWaylandDisplay || isNativeWayland()) return true;
  return hasX11CompositingManager();
}

PanelWindowOptions PanelSession::windowOptions() const {
  PanelWindowOptions options;
  options.kind = windowKind();
  // The callback holds its own copy because the options may outlive this object; capturing `this`
  // could leave it dangling.
  const PanelSession session = *this;
  options.isComposited = [session] { return session.isComposited(); };
  options.anchorsAtPointer = isX11();
  options.activatesWithToken = isNativeWayland();
  // The panel's widgets, fonts and pixmaps leave free heap pages behind that
  // glibc keeps; give them back while the panel stays closed.
  options.contentDropped = [] { malloc_trim(0); };
  return options;
}

PanelWindowOptions PanelSession::windowOptions(MainLoop& loop, const std::string& swaySocket) const {
  PanelWindowOptions options = windowOptions();
  // XWayland sets no _NET_WORKAREA, so the screens don't know of the bar.
  if (isXWayland() && !swaySocket.empty()) {
    // std::function needs a copyable callable, so the SwayWorkArea is shared: copies of the
    // options use one instance, which goes with the last of them. It keeps a reference to `loop`,
    // which must outlive them all.
    auto sway = std::make_shared<SwayWorkArea>(loop, swaySocket);
    options.workAreas = [sway] { return sway->areas(); };
  }
  return options;
}

std::string platformToForce(std::string_view qpaPlatform, bool hasWaylandDisplay, bool hasX11Display,
                            bool argumentsChoosePlatform) {
  if (!qpaPlatform.empty() || argumentsChoosePlatform) return {};
  return hasWaylandDisplay && hasX11Display ? "xcb" : "";
}

void choosePanelPlatform(int argc, char** argv) {
  bool argumentsChoose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0 ||
        std::strcmp(argv[i], "--platform") == 0) {
      argumentsChoose = true;
    }
  }
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = platformToForce(chosen ? chosen : "", hasEnvironment("WAYLAND_DISPLAY"),
                                               hasEnvironment("DISPLAY"), argumentsChoose);
  // Overwriting matters: a QT_QPA_PLATFORM that is set but empty counts as no choice, and without
  // the flag that empty value would stay.
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

bool hasX11CompositingManager() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* connection = x11->connection();
  int screen = 0;
  const char* display = std::getenv("DISPLAY");
  if (display) {
    char* host = nullptr;
    int number = 0;
    // A return of 0 means the name couldn't be parsed, so screen 0 is assumed. ":0.1" gives screen
    // 1 and the selection _NET_WM_CM_S1.
    if (xcb_parse_display(display, &host, &number, &screen) == 0) screen = 0;
    std::free(host);
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  const xcb_intern_atom_cookie_t atomCookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
  if (!atom) return false;
  // Each reply is malloc'ed by xcb and null on error, hence the free deleters and the null checks.
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
      &std::free);
  return owner && owner->owner != XCB_NONE;
}

}  // namespace voltaro
