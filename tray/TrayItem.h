#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tray/MenuBarImage.h"
#include "tray/StatusPanel.h"

namespace voltaro {

// The application's one item in the desktop's system tray. Calls and callbacks
// happen on the main thread. An item keeps what it was last given and shows it
// again whenever a tray (re)appears.
class TrayItem {
 public:
  virtual ~TrayItem() = default;

  // The glyph and the title beside it (only some trays show a title).
  virtual void setImage(const MenuBarImage& image) = 0;
  // The tooltip's lines under the title "Voltaro"; also the item's
  // accessible description.
  virtual void setToolTip(const std::vector<std::string>& lines) = 0;
  // While hidden, the item's tooltip is empty (trays drop a tooltip that
  // becomes empty); shown again, it has the latest lines.
  virtual void setToolTipHidden(bool hidden) = 0;
  // Whether onPointerEnter and onPointerExit are ever called.
  virtual bool supportsHover() const = 0;
  // Whether a tray currently shows the item.
  virtual bool isTrayAvailable() const = 0;

  // The item was clicked (any button). `at` is where, in global screen
  // coordinates, when the tray said so.
  std::function<void(std::optional<ScreenPoint> at)> onClick;
  // The pointer moved onto the glyph / left the item.
  std::function<void()> onPointerEnter;
  std::function<void()> onPointerExit;
  // The item's menu: "Open Voltaro", "Settings…", "Quit Voltaro".
  std::function<void()> onOpenRequested;
  std::function<void()> onSettingsRequested;
  std::function<void()> onQuitRequested;
};

}  // namespace voltaro
