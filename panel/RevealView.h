#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "base/MainLoop.h"
#include "glyphs/SymbolSet.h"
#include "panel/PanelMotion.h"
#include "panel/PanelStyle.h"

class QPainter;

namespace voltaro {

// An item of the panel's list: fades and drops in by its reveal order, and
// may show the hover background of a row.
class RevealView : public QWidget {
 public:
  // The hover background reaches this far beyond a row (points); every item
  // keeps this inset so the list's margins and spacing come out as drawn.
  static constexpr double kBleedX = 6;
  static constexpr double kBleedY = 3;

  RevealView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion, bool hovers);

  void setOrder(int order) { order_ = order; }
  void reveal(bool shown, bool animated);
  double revealProgress() const;
  // The glyphs' fill grows from empty with the row's own entrance.
  double fillReveal() const { return reduceMotion_ ? 1 : revealProgress(); }
  virtual bool isMoving() const;
  // Called once nothing moves any more: drops what was kept only for the
  // motion; true when that changed the size.
  virtual bool settle() { return false; }
  std::function<void()> onMotion;  // asks the panel for frames

  // Makes the item act on a click, or on Return or Space while it has the
  // focus (Tab reaches it, and then it shows the focus as a hover); an empty
  // function makes it inert again.
  void setActivation(std::function<void()> activate);
  // An item whose unfolded part is open keeps its hover background.
  void setSelected(bool selected);

 protected:
  virtual void paintContent(QPainter& painter) = 0;

  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  void moved();
  QRectF inner() const;
  double bleedHeight() const { return 2 * style_.pt(kBleedY); }
  void paintSymbol(QPainter& painter, const std::string& name, const QRectF& frame, double size, const QColor& color);

  const PanelStyle& style_;
  MainLoop& loop_;
  SymbolSet& symbols_;
  bool reduceMotion_;

 private:
  bool hovers_;
  bool isSelected_ = false;
  bool showsFocus_ = false;  // the keyboard brought the focus
  std::function<void()> activate_;
  int order_ = 0;
  AnimatedValue progress_{0};
  AnimatedValue hover_{0};
};

// A thin line between the list's sections.
class DividerView final : public RevealView {
 public:
  using RevealView::RevealView;
  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter) override;
};

}  // namespace voltaro
