#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/TrayIconRenderer.h"
#include "tray/TrayItem.h"
#include "base/MainLoop.h"

namespace voltaro {

// The tray item for X11 trays without a StatusNotifierWatcher (XEmbed),
// through QSystemTrayIcon. Such trays show no title; a click's position is
// taken from the icon's geometry. The right button opens the same menu as
// the StatusNotifierItem's. It shows from the first setImage on; once the
// tray has embedded it, the colour just around the icon (the tray's
// background) goes to the renderer, which passes it to the foreground.
// Needs a QApplication; main thread only.
class XEmbedTrayItem final : public TrayItem {
 public:
  // The screen's pixels in a rectangle of global logical coordinates, the
  // part on no screen left out.
  using ScreenGrab = std::function<QImage(const QRect& area)>;

  static constexpr double kSampleDelaySeconds = 1;
  static constexpr int kSampleTries = 5;

  // `renderer` and `loop` outlive the item; items sharing the renderer end
  // in reverse order of creation.
  XEmbedTrayItem(TrayIconRenderer& renderer, MainLoop& loop, ScreenGrab grab = grabScreen);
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

  static QImage grabScreen(const QRect& area);

 private:
  void redraw();
  // Samples the tray's background once the icon has a place, trying again a
  // few times while it has none.
  void sampleBackground(int triesLeft);

  TrayIconRenderer& renderer_;  // non-owned
  MainLoop& loop_;              // non-owned
  ScreenGrab grab_;
  MainLoop::TaskId sampleTask_ = 0;
  std::function<void()> previousForegroundHandler_;
  std::optional<MenuBarImage> image_;
  std::vector<std::string> toolTipLines_;
  bool isToolTipHidden_ = false;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  Lifetime lifetime_;
};

// The tray's colour in `area`, a grab around the icon that lies at `icon`
// in it: the median by lightness of the opaque pixels outside the icon;
// none without any.
std::optional<QColor> colorAround(const QImage& area, const QRect& icon);

// The tooltip of a tray without a separate title and body: "Voltaro" on the
// first line, then the lines.
QString trayToolTipText(const std::vector<std::string>& lines);

}  // namespace voltaro
