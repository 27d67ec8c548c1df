#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class QSvgRenderer;

namespace voltaro {

// Our own monochrome symbols (24×24 SVGs compiled in as resources), drawn in
// any colour. Desktop icon themes lack most of them and differ per desktop,
// so the tray, the panel and the widget take them from here. Main thread only.
class SymbolSet {
 public:
  SymbolSet();
  ~SymbolSet();
  SymbolSet(const SymbolSet&) = delete;
  SymbolSet& operator=(const SymbolSet&) = delete;

  // Every symbol there is, by name ("powerplug", "bolt.fill", …).
  static const std::vector<std::string_view>& names();
  static bool has(std::string_view name);

  // The symbol drawn in `color` into a transparent ARGB32 premultiplied image
  // of logicalSize × scale device pixels (rounded up), device pixel ratio
  // `scale`, kept square-proportioned and centred. Cached per name, size,
  // colour and scale, so asking again returns the same image. A null image
  // for an unknown name or an empty size.
  QImage image(std::string_view name, QSize logicalSize, const QColor& color, double scale);

  // Draws the symbol into `rect` (logical units of the painter) at the
  // painter's device pixel ratio; nothing for an unknown name.
  void paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

  // How many images are held; the cache is emptied when it passes kMaxImages.
  std::size_t cachedImageCount() const { return images_.size(); }
  static constexpr std::size_t kMaxImages = 256;

 private:
  QSvgRenderer* renderer(std::string_view name);

  using Key = std::tuple<std::string, int, int, unsigned, double>;  // name, w, h, rgba, scale
  std::map<Key, QImage> images_;
  std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>> renderers_;
};

}  // namespace voltaro
