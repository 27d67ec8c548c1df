/*
 * Turns a battery entry and a saved placement into a draggable desktop window. A new entry or size
 * only schedules a repaint. Painting then refreshes the cell list that tooltips and the accessible
 * description draw on, so both match what was last painted. A finished drag or a size choice
 * updates the placement in memory and then writes it to disk. File failures are logged and the
 * widget carries on.
 */
#include "widget/WidgetWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include "base/Log.h"
#include "widget/BatteryProvider.h"
#include "widget/X11Desktop.h"

namespace voltaro {
namespace {

const Logger& log() {
  static const Logger logger("VoltaroMacWidget");
  return logger;
}

}  // namespace

WidgetWindow::WidgetWindow(Files files) : files_(std::move(files)), placement_(loadPlacement(files_.placement)) {
  setWindowTitle(kWidgetDisplayName);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
  // Translucency is decided once, here, and has to be set before winId() creates the native
  // window, since the attribute affects how that window is made.
  isTranslucent_ = isCompositing();
  if (isTranslucent_) setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(kWidgetDisplayName);
  resizeToFamily();
  // A position is restored only when both coordinates were saved; otherwise placing the window is
  // left to the system.
  if (placement_.x && placement_.y) move(*placement_.x, *placement_.y);
  winId();  // the native window, for the hints before it is shown
  if (QWindow* handle = windowHandle()) setDesktopWidgetHints(*handle);
  if (files_.autostartEntry) {
    if (const Status status = writeAutostartEntry(*files_.autostartEntry, files_.executable); !status.ok()) {
      log().error("Couldn't add the widget to the session's autostart: %{public}s", status.description());
    }
  }
}

void WidgetWindow::showEntry(const BatteryEntry& entry) {
  entry_ = entry;
  update();
}

WidgetStyle WidgetWindow::style() const {
  // Lightness runs from 0 to 255, so a window colour of 127 picks the dark colours and 128 the
  // light ones.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  return WidgetStyle{WidgetColors::forAppearance(dark ? Appearance::dark : Appearance::light), isTranslucent_};
}

void WidgetWindow::resizeToFamily() {
  setFixedSize((widgetSize(placement_.family) * widgetScale(QApplication::font())).toSize());
}

void WidgetWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const WidgetStyle look = style();
  // Without translucency the whole rectangle is filled first, so no part of the window is left
  // without a background.
  if (!isTranslucent_) painter.fillRect(rect(), look.colors.background);
  cells_ = paintWidget(painter, placement_.family, entry_, look, widgetScale(QApplication::font()));
  QStringList labels;
  for (const AccessibleCell& cell : cells_) labels << QString::fromStdString(cell.label);
  setAccessibleDescription(labels.join("; "));
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
  // Keeps where the window was gripped: with the window at (100, 50) and a press at (130, 70) the
  // offset is (30, 20), and moving the pointer to (200, 90) puts the window at (170, 70).
  if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPosition().toPoint() - pos();
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_) move(event->globalPosition().toPoint() - *dragOffset_);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragOffset_) return;
  dragOffset_.reset();
  placement_.x = x();
  placement_.y = y();
  save();
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // The group is exclusive by default, so one size is checked at a time. Declared after the menu,
  // it is destroyed before it.
  QActionGroup sizes(&menu);
  for (auto [family, title] : {std::pair{WidgetFamily::small, "Small"}, std::pair{WidgetFamily::medium, "Medium"},
                               std::pair{WidgetFamily::large, "Large"}}) {
    QAction* action = menu.addAction(title, [this, family] { setFamily(family); });
    action->setCheckable(true);
    action->setChecked(placement_.family == family);
    sizes.addAction(action);
  }
  menu.addSeparator();
  menu.addAction("Remove Widget", [this] { remove(); });
  menu.exec(event->globalPos());
}

bool WidgetWindow::event(QEvent* event) {
  // The font sets the scale, so the window is resized before the base class handles the event.
  if (event->type() == QEvent::ApplicationFontChange) resizeToFamily();
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (const AccessibleCell& cell : cells_) {
      if (cell.rect.contains(help->pos())) {
        QToolTip::showText(help->globalPos(), QString::fromStdString(cell.label), this, cell.rect.toRect());
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void WidgetWindow::setFamily(WidgetFamily family) {
  placement_.family = family;
  resizeToFamily();
  update();
  save();
}

void WidgetWindow::remove() {
  if (files_.autostartEntry) {
    if (const Status status = removeAutostartEntry(*files_.autostartEntry); !status.ok()) {
      log().error("Couldn't remove the widget from the session's autostart: %{public}s", status.description());
    }
  }
  // Quitting is queued so that it happens from the event loop, after this handler has returned,
  // and even if the autostart entry couldn't be removed.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void WidgetWindow::save() {
  if (const Status status = savePlacement(placement_, files_.placement); !status.ok()) {
    log().error("Couldn't save the widget's place: %{public}s", status.description());
  }
}

}  // namespace voltaro
