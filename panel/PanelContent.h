#pragma once

#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

#include "tray/StatusPanel.h"

namespace voltaro {

// What the content's own entrance follows: shown or not, and whether motion
// is reduced. Content outside a panel counts as shown.
struct PanelReveal {
  bool isShown = true;
  bool reducesMotion = false;
  bool operator==(const PanelReveal&) const = default;
};

// The panel's content: built fresh for each presentation, thrown away after
// the hide. Main thread only.
class PanelContent : public QWidget {
 public:
  explicit PanelContent(QWidget* parent = nullptr) : QWidget(parent) {}

  // The size the content wants to be drawn at, in logical pixels.
  virtual QSize idealSize() const { return sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize()); }
  // The most height the screen leaves the content, in logical pixels; taller
  // content should scroll inside it. Set before the content is first placed.
  virtual void setHeightLimit(int) {}
  // Called when the presentation shows or hides the content.
  virtual void setReveal(const PanelReveal&) {}
  // A request for the settings reached content that is already out.
  virtual void showSettings() {}

  // The content tells the window its ideal size changed; a change of its
  // layout is noticed without this.
  void notifyIdealSizeChanged() {
    if (onIdealSizeChanged) onIdealSizeChanged();
  }
  std::function<void()> onIdealSizeChanged;
};

using PanelContentFactory = std::function<std::unique_ptr<PanelContent>(const PanelRequest& request)>;

}  // namespace voltaro
