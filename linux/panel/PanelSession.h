#pragma once

#include <string>
#include <string_view>

#include "panel/PanelWindow.h"

namespace voltaro {

// What the desktop session lets the panel window do, found once at start.
struct PanelSession {
  std::string platformName;  // Qt's platform plug-in: "xcb", "wayland", …
  bool hasWaylandDisplay = false;
  std::string currentDesktop;  // $XDG_CURRENT_DESKTOP, e.g. "KDE", "ubuntu:GNOME"

  // From the running application and the environment.
  static PanelSession current();

  // A plain X11 session: platform xcb with no Wayland compositor around.
  bool isX11() const { return platformName == "xcb" && !hasWaylandDisplay; }
  bool isNativeWayland() const { return platformName.starts_with("wayland"); }
  bool isXWayland() const { return platformName == "xcb" && hasWaylandDisplay; }
  // KWin and Mutter place an XWayland tool window where it asks and close it
  // on a click elsewhere through its focus. An override-redirect window would
  // never hear of a click on their own (Wayland) surfaces, so only the other
  // compositors (wlroots: sway, Hyprland…, which tile tool windows) get one.
  bool placesXWaylandToolWindows() const;
  PanelWindowKind windowKind() const {
    if (isX11()) return PanelWindowKind::popup;
    return isXWayland() && !placesXWaylandToolWindows() ? PanelWindowKind::unmanagedWindow
                                                        : PanelWindowKind::toolWindow;
  }
  // A compositor blends translucent windows: always on Wayland; on X11 when
  // the compositing-manager selection of the default screen has an owner.
  bool isComposited() const;
  PanelWindowOptions windowOptions() const;
  // The same, and under XWayland on sway the work areas asked of sway's IPC
  // socket (`swaySocket`, from $SWAYSOCK), on `loop`.
  PanelWindowOptions windowOptions(MainLoop& loop, const std::string& swaySocket) const;
};

// The platform to force before the application object exists: "xcb" when the
// user chose none (no QT_QPA_PLATFORM, no -platform argument) and both a
// Wayland and an X display are there, so the panel can place itself; else
// empty.
std::string platformToForce(std::string_view qpaPlatform, bool hasWaylandDisplay, bool hasX11Display,
                            bool argumentsChoosePlatform);

// Applies platformToForce to this process's environment. Call before
// constructing the Q(Gui)Application.
void choosePanelPlatform(int argc, char** argv);

// Whether the X server's compositing-manager selection _NET_WM_CM_S<screen>
// has an owner. False when the application is not on xcb.
bool hasX11CompositingManager();

}  // namespace voltaro
