/*
 * Turns named SVG symbols into tinted images and paints them, caching at two levels. paint() asks
 * image() for a picture at the device's resolution; image() looks in images_ first and otherwise
 * gets the parsed SVG from renderer(), which keeps one entry per name in renderers_. A name
 * outside the fixed list, or a file that fails to load, ends as a null image and paints nothing.
 */
#include "glyphs/SymbolSet.h"

#include <QString>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace voltaro {
namespace {

const Logger& logger() {
  static const Logger instance("SymbolSet");
  return instance;
}

QString resourcePath(std::string_view name) {
  // The length is passed explicitly because a string_view need not end in a null character.
  return QString(":/voltaro/symbols/%1.svg").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

// The largest rectangle of the symbol's proportions centred in `rect`.
QRectF fitted(const QSizeF& symbol, const QRectF& rect) {
  if (symbol.isEmpty()) return rect;
  // A 10 by 20 symbol in a 30 by 30 rectangle becomes 15 by 30, with 7.5 left free on each side.
  const QSizeF size = symbol.scaled(rect.size(), Qt::KeepAspectRatio);
  return {rect.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

}  // namespace

// Defined here, where QSvgRenderer is a complete type, as deleting the owned renderers requires.
SymbolSet::SymbolSet() = default;
SymbolSet::~SymbolSet() = default;

const std::vector<std::string_view>& SymbolSet::names() {
  static const std::vector<std::string_view> all = {
      "iphone", "ipad", "applewatch", "laptopcomputer", "airpods", "airpodsmax", "headphones", "hifispeaker",
      "keyboard", "computermouse", "rectangle.and.hand.point.up.left", "gamecontroller", "applepencil",
      "dot.radiowaves.left.and.right", "hourglass", "chevron.down", "gearshape.fill", "power",
      "battery.25percent", "battery.75percent", "powerplug", "bolt.fill", "doc.on.doc", "checkmark"};
  return all;
}

bool SymbolSet::has(std::string_view name) {
  const auto& all = names();
  return std::find(all.begin(), all.end(), name) != all.end();
}

QSvgRenderer* SymbolSet::renderer(std::string_view name) {
  if (!has(name)) return nullptr;
  auto found = renderers_.find(name);
  if (found == renderers_.end()) {
    auto loaded = std::make_unique<QSvgRenderer>(resourcePath(name));
    if (!loaded->isValid()) {
      logger().error("Couldn't load the symbol %{public}s", std::string(name));
      // The null pointer is cached too, so a broken symbol is loaded and logged once, not at every
      // paint.
      loaded.reset();
    }
    found = renderers_.emplace(std::string(name), std::move(loaded)).first;
  }
  return found->second.get();
}

QImage SymbolSet::image(std::string_view name, QSize logicalSize, const QColor& color, double scale) {
  // Written as a negation so that a NaN scale is refused as well.
  if (logicalSize.isEmpty() || !(scale > 0)) return {};
  // Size and scale are separate parts of the key: 16 by 16 at scale 2 and 32 by 32 at scale 1 have
  // equal pixels but different device pixel ratios.
  const Key key{std::string(name), logicalSize.width(), logicalSize.height(), color.rgba(), scale};
  if (const auto found = images_.find(key); found != images_.end()) return found->second;
  QSvgRenderer* svg = renderer(name);
  if (!svg) return {};

  QImage image(static_cast<int>(std::ceil(logicalSize.width() * scale)),
               static_cast<int>(std::ceil(logicalSize.height() * scale)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, fitted(svg->viewBoxF().size(), QRectF(QPointF(0, 0), QSizeF(image.size()))));
    // The symbols are drawn in black; keep their coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
  }
  // Set only after painting: with a ratio in place the painter would work in logical units, while
  // the drawing above is measured in pixels.
  image.setDevicePixelRatio(scale);
  // A full cache is dropped whole instead of tracking use. Images already handed out stay valid,
  // since QImage shares its data by reference count.
  if (images_.size() >= kMaxImages) images_.clear();
  images_.emplace(key, image);
  return image;
}

void SymbolSet::paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
  const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounding up means the image is shrunk slightly to fit, not enlarged: a 12.4-point square is
  // rendered at 13 and drawn at 12.4.
  const QSize logical(static_cast<int>(std::ceil(rect.width())), static_cast<int>(std::ceil(rect.height())));
  const QImage drawn = image(name, logical, color, scale);
  if (drawn.isNull()) return;
  painter.drawImage(fitted(QSizeF(logical), rect), drawn);
}

}  // namespace voltaro
