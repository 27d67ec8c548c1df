/*
 * Checks, from plain values and without a display, which Qt platform is forced at the start and
 * what kind of window the panel gets in a session.
 */
#include "linux/panel/PanelSession.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// An empty result leaves the choice to Qt. "xcb" needs both displays and no choice by the user,
// neither in the variable nor on the command line.
TEST(PanelSessionTest, ForcesX11OnlyWhenTheUserChoseNoPlatformAndBothDisplaysExist) {
  struct Case {
    const char* name;
    const char* qpaPlatform;
    bool wayland;
    bool x11;
    bool argumentChooses;
    std::string expected;
  };
  const Case cases[] = {
      {"Wayland session with XWayland", "", true, true, false, "xcb"},
      {"the user chose Wayland", "wayland", true, true, false, ""},
      {"the user chose on the command line", "", true, true, true, ""},
      {"Wayland without XWayland", "", true, false, false, ""},
      {"plain X11", "", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platformToForce(c.qpaPlatform, c.wayland, c.x11, c.argumentChooses), c.expected);
  }
}

// The second value says whether Wayland is there: "xcb" with it means XWayland, and only then does
// the desktop's name matter.
TEST(PanelSessionTest, OnlyAPlainX11SessionGetsAPopup) {
  EXPECT_EQ((PanelSession{"xcb", false}.windowKind()), PanelWindowKind::popup);
  EXPECT_EQ((PanelSession{"xcb", true}.windowKind()), PanelWindowKind::unmanagedWindow);  // XWayland
  EXPECT_EQ((PanelSession{"xcb", true, "sway"}.windowKind()), PanelWindowKind::unmanagedWindow);
  // KWin and Mutter place tool windows and close them through focus.
  EXPECT_EQ((PanelSession{"xcb", true, "KDE"}.windowKind()), PanelWindowKind::toolWindow);
  EXPECT_EQ((PanelSession{"xcb", true, "ubuntu:GNOME"}.windowKind()), PanelWindowKind::toolWindow);
  EXPECT_EQ((PanelSession{"xcb", true, "GNOME-Classic:GNOME"}.windowKind()), PanelWindowKind::toolWindow);
  // Entries of the colon-separated list are compared whole: "ubuntu:GNOME" matches, this does not.
  EXPECT_EQ((PanelSession{"xcb", true, "NOTGNOME"}.windowKind()), PanelWindowKind::unmanagedWindow);
  EXPECT_EQ((PanelSession{"xcb", false, "KDE"}.windowKind()), PanelWindowKind::popup);
  EXPECT_EQ((PanelSession{"wayland", true}.windowKind()), PanelWindowKind::toolWindow);
  EXPECT_TRUE((PanelSession{"xcb", true}.isComposited()));
  EXPECT_TRUE((PanelSession{"wayland", true}.windowOptions().activatesWithToken));
  // XWayland differs from plain X11 here too: only the latter places the panel by the pointer.
  EXPECT_FALSE((PanelSession{"xcb", true}.windowOptions().anchorsAtPointer));
  EXPECT_TRUE((PanelSession{"xcb", false}.windowOptions().anchorsAtPointer));
}

}  // namespace
}  // namespace voltaro
