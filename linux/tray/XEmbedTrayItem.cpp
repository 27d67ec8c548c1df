#include "linux/tray/XEmbedTrayItem.h"

#include <QIcon>
#include <QPixmap>
#include <QRectF>

namespace voltaro {

QString trayToolTipText(const std::vector<std::string>& lines) {
  QStringList text{"Voltaro"};
  for (const std::string& line : lines) text.append(QString::fromStdString(line));
  return text.join('\n');
}

XEmbedTrayItem::XEmbedTrayItem(TrayIconRenderer& renderer)
    : renderer_(renderer), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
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
  icon_->setContextMenu(menu_.get());
  icon_->setToolTip(trayToolTipText({}));
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Context) return;  // the menu opens
                     const QRectF geometry = icon_->geometry();
                     std::optional<ScreenPoint> at;
                     // The panel hangs from the middle of the icon.
                     if (!geometry.isEmpty()) at = ScreenPoint{geometry.center().x(), geometry.center().y()};
                     if (onClick) onClick(at);
                   });

  previousForegroundHandler_ = renderer_.onForegroundChanged;
  renderer_.onForegroundChanged = [this] {
    if (previousForegroundHandler_) previousForegroundHandler_();
    if (image_) redraw();
  };
}

XEmbedTrayItem::~XEmbedTrayItem() {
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
  if (!icon_->isVisible() && !icon.isNull()) icon_->show();
}

std::optional<ScreenRect> XEmbedTrayItem::iconGeometry() const {
  const QRect geometry = icon_->geometry();
  if (geometry.isEmpty()) return std::nullopt;
  return ScreenRect{double(geometry.x()), double(geometry.y()), double(geometry.width()), double(geometry.height())};
}

void XEmbedTrayItem::setToolTip(const std::vector<std::string>& lines) {
  toolTipLines_ = lines;
  if (!isToolTipHidden_) icon_->setToolTip(trayToolTipText(lines));
}

void XEmbedTrayItem::setToolTipHidden(bool hidden) {
  isToolTipHidden_ = hidden;
  icon_->setToolTip(hidden ? QString() : trayToolTipText(toolTipLines_));
}

}  // namespace voltaro
