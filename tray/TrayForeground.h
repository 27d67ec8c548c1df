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

  // Called on the main thread after color() changed.
  std::function<void()> onChanged;
};

}  // namespace voltaro
