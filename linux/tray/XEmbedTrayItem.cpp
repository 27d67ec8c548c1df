/*
 * Shows the tray item through QSystemTrayIcon, with a fixed menu and a click callback. setImage
 * keeps the image and redraw turns the renderer's pictures into the icon; the first one also makes
 * the icon visible and starts sampling the screen around it. The colour found goes to the
 * renderer, and whenever the renderer reports a changed foreground the kept image is drawn again.
 * The item chains itself into the renderer's single handler, so items sharing a renderer must end
 * in reverse order of creation.
 */
#include "linux/tray/XEmbedTrayItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QScreen>
#include <algorithm>
#include <vector>

namespace voltaro {

// The program's name is the first line, so no lines still give a tooltip: {"A", "B"} becomes three
// lines, {} just one.
QString trayToolTipText(const std::vector<std::string>& lines) {
  QStringList text{"Voltaro"};
  for (const std::string& line : lines) text.append(QString::fromStdString(line));
  return text.join('\n');
}

XEmbedTrayItem::XEmbedTrayItem(TrayIconRenderer& renderer, MainLoop& loop, ScreenGrab grab)
    : renderer_(renderer),
      loop_(loop),
      grab_(std::move(grab)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
  // The callbacks are looked up when an entry is chosen, so they may be set or replaced after
  // construction.
  QObject::connect(menu_->addAction("Open Voltaro"), &QAction::triggered, icon_.get(), [this] {
    if (onOpenRequested) onOpenRequested();
  });
  QObject::connect(menu_->addAction(QString::fromUtf8("Settings\u2026")), &QAction::triggered, icon_.get(), [this] {
    if (onSettingsRequested) onSettingsRequested();
  });
  menu_->addSeparator();
  QObject::connect(menu_->addAction("Quit Voltaro"), &QAction::triggered, icon_.get(), [this] {
    if (onQuitRequested) onQuitRequested();
  });
  // The icon does not take ownership of the menu; menu_ keeps it alive.
  icon_->setContextMenu(menu_.get());
  icon_->setToolTip(trayToolTipText({}));
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Context) return;  // the menu opens
                     const QRectF geometry = icon_->geometry();
                     // Stays empty when the icon's place is unknown, and onClick then has to
                     // choose a position itself.
                     std::optional<ScreenPoint> at;
                     // The panel hangs from the middle of the icon.
                     if (!geometry.isEmpty()) at = ScreenPoint{geometry.center().x(), geometry.center().y()};
                     if (onClick) onClick(at);
                   });

  previousForegroundHandler_ = renderer_.onForegroundChanged;
  renderer_.onForegroundChanged = [this] {
    if (previousForegroundHandler_) previousForegroundHandler_();
    // A foreground change can come before the first setImage, and redraw dereferences image_.
    if (image_) redraw();
  };
}

XEmbedTrayItem::~XEmbedTrayItem() {
  loop_.cancel(sampleTask_);
  // Ending out of order would drop a later item's handler here, and that item would then put back
  // a handler pointing at this destroyed one.
  renderer_.onForegroundChanged = previousForegroundHandler_;
  icon_->hide();
}

void XEmbedTrayItem::setImage(const MenuBarImage& image) {
  image_ = image;
  redraw();
}

void XEmbedTrayItem::redraw() {
  QIcon icon;
  for (const QImage& pixels : renderer_.render(*image_)) icon.addPixmap(QPixmap::fromImage(pixels));
  icon_->setIcon(icon);
  // Shown with its first picture: Qt refuses (and warns about) a tray icon without one.
  if (!icon_->isVisible() && !icon.isNull()) {
    icon_->show();
    sampleBackground(kSampleTries);
  }
}

// Looks at most triesLeft times, each after kSampleDelaySeconds, until the icon has a place. Once
// it has one there is no further try, even if the grab yields no colour.
void XEmbedTrayItem::sampleBackground(int triesLeft) {
  if (triesLeft <= 0 || !grab_) return;
  loop_.cancel(sampleTask_);
  sampleTask_ = loop_.post(lifetime_.guard([this, triesLeft] {
                             // Cleared first, so that the retry below does not cancel the task
                             // that is running.
                             sampleTask_ = 0;
                             const QRect place = icon_->geometry();
                             if (place.isEmpty()) {
                               sampleBackground(triesLeft - 1);
                               return;
                             }
                             constexpr int kRing = 2;
                             const QRect around = place.adjusted(-kRing, -kRing, kRing, kRing);
                             const QImage area = grab_(around);
                             // The grab may be cut at the screen's edge: the
                             // icon sits where the grab's frame says.
                             const QRect icon(place.topLeft() - around.topLeft(), place.size());
                             if (const std::optional<QColor> background = colorAround(area, icon)) {
                               renderer_.trayBackgroundSeen(*background);
                             }
                           }),
                           kSampleDelaySeconds);
}

// Pixels on no screen come back transparent, so they never count.
QImage XEmbedTrayItem::grabScreen(const QRect& area) {
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QRect onScreen = area.intersected(screen->geometry());
  if (onScreen.isEmpty()) return image;
  const QImage grabbed =
      screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height()).toImage();
  QPainter painter(&image);
  // Shifts the grabbed part to its place in the area: if the area starts 2 pixels above the
  // screen, it is drawn at y = 2 and the top two rows stay transparent.
  painter.drawImage(onScreen.topLeft() - area.topLeft(), grabbed);
  return image;
}

// Takes the median by lightness of the fully opaque pixels outside the icon, so a few stray bright
// or dark ones don't sway it. The result is a colour really present, not a mix: of four pixels
// with lightness 0.1, 0.1, 0.2 and 0.9, index 2 gives the 0.2 one. None when no pixel counts.
std::optional<QColor> colorAround(const QImage& area, const QRect& icon) {
  std::vector<QColor> colours;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      if (icon.contains(x, y)) continue;
      const QColor pixel = area.pixelColor(x, y);
      if (pixel.alpha() == 255) colours.push_back(pixel);
    }
  }
  if (colours.empty()) return std::nullopt;
  const auto middle = colours.begin() + static_cast<std::ptrdiff_t>(colours.size() / 2);
  // Only the middle element has to be in its sorted place, so a full sort isn't needed.
  std::nth_element(colours.begin(), middle, colours.end(),
                   [](const QColor& a, const QColor& b) { return a.lightnessF() < b.lightnessF(); });
  return *middle;
}

std::optional<ScreenRect> XEmbedTrayItem::iconGeometry() const {
  const QRect geometry = icon_->geometry();
  if (geometry.isEmpty()) return std::nullopt;
  return ScreenRect{double(geometry.x()), double(geometry.y()), double(geometry.width()), double(geometry.height())};
}

void XEmbedTrayItem::setToolTip(const std::vector<std::string>& lines) {
  // Kept even while hidden, so setToolTipHidden(false) brings back the latest lines.
  toolTipLines_ = lines;
  if (!isToolTipHidden_) icon_->setToolTip(trayToolTipText(lines));
}

void XEmbedTrayItem::setToolTipHidden(bool hidden) {
  isToolTipHidden_ = hidden;
  icon_->setToolTip(hidden ? QString() : trayToolTipText(toolTipLines_));
}

}  // namespace voltaro
