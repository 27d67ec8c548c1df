#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/TrayIconRenderer.h"
#include "tray/TrayItem.h"

namespace voltaro {

// The tray item for X11 trays without a StatusNotifierWatcher (XEmbed),
// through QSystemTrayIcon. Such trays show no title; a click's position is
// taken from the icon's geometry. The right button opens the same menu as
// the StatusNotifierItem's. It shows from the first setImage on. Needs a
// QApplication; main thread only.
class XEmbedTrayItem final : public TrayItem {
 public:
  // `renderer` outlives the item; items sharing it end in reverse order of
  // creation.
  explicit XEmbedTrayItem(TrayIconRenderer& renderer);
  ~XEmbedTrayItem() override;
  XEmbedTrayItem(const XEmbedTrayItem&) = delete;
  XEmbedTrayItem& operator=(const XEmbedTrayItem&) = delete;

  void setImage(const MenuBarImage& image) override;
  void setToolTip(const std::vector<std::string>& lines) override;
  void setToolTipHidden(bool hidden) override;
  bool supportsHover() const override { return false; }
  bool isTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  // Where the tray shows the icon; none while it shows none.
  std::optional<ScreenRect> iconGeometry() const;

  // The Qt item, for tests.
  QSystemTrayIcon& icon() { return *icon_; }

 private:
  void redraw();

  TrayIconRenderer& renderer_;  // non-owned
  std::function<void()> previousForegroundHandler_;
  std::optional<MenuBarImage> image_;
  std::vector<std::string> toolTipLines_;
  bool isToolTipHidden_ = false;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

// The tooltip of a tray without a separate title and body: "Voltaro" on the
// first line, then the lines.
QString trayToolTipText(const std::vector<std::string>& lines);

}  // namespace voltaro
