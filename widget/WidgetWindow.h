#pragma once

#include <QPoint>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "widget/BatteryEntry.h"
#include "widget/WidgetPlacement.h"
#include "widget/WidgetViews.h"

namespace voltaro {

// The widget on the desktop: a frameless window below the others, dragged by
// its background, sized from its right-click menu. Its placement is saved
// after every change; Remove Widget drops its autostart entry and quits.
class WidgetWindow final : public QWidget {
 public:
  struct Files {
    std::filesystem::path placement;
    std::optional<std::filesystem::path> autostartEntry;  // none without a config folder
    std::filesystem::path executable;
  };

  explicit WidgetWindow(Files files);

  void showEntry(const BatteryEntry& entry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void setFamily(WidgetFamily family);
  void remove();
  void save();
  void resizeToFamily();
  WidgetStyle style() const;

  Files files_;
  WidgetPlacement placement_;
  BatteryEntry entry_;
  std::vector<AccessibleCell> cells_;
  bool isTranslucent_ = false;
  std::optional<QPoint> dragOffset_;
};

}  // namespace voltaro
