#pragma once

#include <QColor>
#include <functional>

namespace voltaro {

// The colour the desktop's panel draws its own icons and text in, which the
// tray item's untinted (template) image takes. Main thread only.
class TrayForeground {
 public:
  virtual ~TrayForeground() = default;
  virtual QColor color() const = 0;
  // Whether color() comes from what the desktop told; false when it is a
  // guess, and a template image must read on a light bar and a dark one.
  virtual bool isKnown() const { return true; }
  // A tray showed the colour behind its icons (sampled around ours); a
  // foreground that can take it follows it.
  virtual void trayBackgroundSeen(const QColor& background) { (void)background; }

  // Called on the main thread after color() changed.
  std::function<void()> onChanged;
};

}  // namespace voltaro
