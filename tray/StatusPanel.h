#pragma once

#include <functional>
#include <optional>

namespace voltaro {

// A point or rectangle in global screen coordinates, logical pixels.
struct ScreenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ScreenRect&) const = default;
  bool contains(ScreenPoint p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
};

// What one presentation of the panel shows and where it hangs from.
struct PanelRequest {
  // Where the tray host says the item was clicked; none when it sent no
  // position (a menu entry, a host that sends 0,0). The window then finds an
  // anchor of its own.
  std::optional<ScreenPoint> anchor;
  // Opens on the settings pane instead of the battery list.
  bool showsSettings = false;
  bool operator==(const PanelRequest&) const = default;
};

// The drop-down panel as the status item controller sees it. One exists for the
// life of the process; all calls and callbacks happen on the main thread.
class StatusPanel {
 public:
  virtual ~StatusPanel() = default;

  // True from present until dismiss (also while the hide animation runs after
  // dismiss: false then).
  virtual bool isPresented() const = 0;
  // A key was pressed in the panel since it was last presented.
  virtual bool hasUsedKeyboard() const = 0;
  // Builds fresh content and shows it anchored as the request says; sets
  // isPresented.
  virtual void present(const PanelRequest& request) = 0;
  // Clears isPresented and hides with the animation; nothing when not presented.
  virtual void dismiss() = 0;
  // Raises the panel and gives it the keyboard.
  virtual void makeKeyAndFront() = 0;
  // The window's frame; none while it has never been shown.
  virtual std::optional<ScreenRect> frame() const = 0;

  // Any mouse button pressed inside the panel.
  std::function<void()> onMouseDown;
  // Escape or another cancel operation inside the panel.
  std::function<void()> onCancel;
  // The pointer entered (true) or left (false) the panel's content.
  std::function<void(bool isInside)> onPointerChange;
  // A press outside the panel while it is presented (the window's grab or the
  // desktop told us).
  std::function<void()> onOutsideClick;
  // The panel lost the keyboard; `isApplicationActive` is false when no window
  // of this application has it any more.
  std::function<void(bool isApplicationActive)> onResignKey;
};

}  // namespace voltaro
