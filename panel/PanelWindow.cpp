#include "panel/PanelWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "panel/PanelChrome.h"

namespace voltaro {
namespace {

constexpr int kInitialWidth = 360;
constexpr int kInitialHeight = 200;

ScreenRect toScreenRect(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

std::vector<PanelScreen> currentScreens() {
  std::vector<PanelScreen> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) screens.push_back({toScreenRect(primary->geometry()), toScreenRect(primary->availableGeometry())});
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == primary) continue;
    screens.push_back({toScreenRect(screen->geometry()), toScreenRect(screen->availableGeometry())});
  }
  return screens;
}

// The top-level window. It refuses to be closed from outside (a popup is
// closed by Qt on a press outside it): the presenter decides when it goes.
class PanelTopLevel final : public QWidget {
 public:
  explicit PanelTopLevel(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
  bool allowsClose = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (allowsClose) event->accept();
    else event->ignore();
  }
};

}  // namespace

PanelWindow::PanelWindow(MainLoop& loop, const ReduceMotionSetting& reduceMotion, PanelContentFactory makeContent,
                         PanelWindowOptions options)
    : loop_(loop),
      makeContent_(std::move(makeContent)),
      options_(std::move(options)),
      presenter_(loop, reduceMotion, *this) {
  Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
  switch (options_.kind) {
    case PanelWindowKind::popup:
      flags |= Qt::Popup;
      break;
    case PanelWindowKind::unmanagedWindow:
      flags |= Qt::Window | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
      break;
    case PanelWindowKind::toolWindow:
      flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
      break;
  }
  auto top = std::make_unique<PanelTopLevel>(flags);
  top->setAttribute(Qt::WA_TranslucentBackground);
  top->setAttribute(Qt::WA_ShowWithoutActivating);
  // A press that closes the panel must not reach the window under it.
  top->setAttribute(Qt::WA_NoMouseReplay);
  top->setWindowTitle(QStringLiteral("Voltaro"));
  top->resize(kInitialWidth, kInitialHeight);
  chrome_ = new PanelChrome(top.get());
  window_ = std::move(top);
  QCoreApplication::instance()->installEventFilter(this);
}

PanelWindow::~PanelWindow() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  content_.reset();
}

QWidget* PanelWindow::window() const { return window_.get(); }

void PanelWindow::present(const PanelRequest& request) {
  AnchorSources sources;
  sources.trayHost = request.anchor;
  sources.lastTrayHost = lastTrayHostAnchor_;
  if (options_.iconGeometry) sources.iconGeometry = options_.iconGeometry();
  if (options_.anchorsAtPointer) {
    const QPoint pointer = QCursor::pos();
    sources.pointer = ScreenPoint{double(pointer.x()), double(pointer.y())};
  }
  std::vector<PanelScreen> screens = currentScreens();
  if (options_.workAreas) screens = withWorkAreas(std::move(screens), options_.workAreas());
  const ResolvedAnchor resolved = resolveAnchor(sources, screens);
  // Menu entries and second launches hang the panel where the last click was.
  if (resolved.source == AnchorSource::trayHost) lastTrayHostAnchor_ = resolved.anchor.point;
  heightLimit_ = static_cast<int>(std::floor(PanelPlacement::heightLimit(resolved.anchor)));
  const bool composited = options_.isComposited ? options_.isComposited() : true;
  const bool hadContent = presenter_.hasContent();
  const bool wasHiding = hadContent && !presenter_.isPresented();
  presenter_.present(request, resolved.anchor, composited);
  if (wasHiding) setGrabbed(true);
  // The content that stays out switches to the settings as a fresh one would open on them.
  if (hadContent && request.showsSettings && content_) content_->showSettings();
}

void PanelWindow::dismiss() {
  if (!presenter_.isPresented()) return;
  presenter_.dismiss();
  // Clicks and keys during the hide go where the user aims them.
  setGrabbed(false);
}

void PanelWindow::setGrabbed(bool grabbed) {
  QWindow* native = window_->windowHandle();
  if (options_.kind == PanelWindowKind::toolWindow || !native || !window_->isVisible()) return;
  native->setKeyboardGrabEnabled(grabbed);
  native->setMouseGrabEnabled(grabbed);
}

void PanelWindow::makeKeyAndFront() {
  if (!window_->isVisible()) return;
  if (options_.kind == PanelWindowKind::unmanagedWindow) {
    // wlroots' window manager takes back any focus an X client sets itself:
    // the keyboard comes through the grab, once the compositor has given
    // XWayland the keyboard on the map.
    window_->raise();
    return;
  }
  if (options_.activatesWithToken && !activationToken_.empty()) {
    // Qt's Wayland backend activates with the token found here.
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken_));
    activationToken_.clear();
  }
  window_->raise();
  window_->activateWindow();
}

void PanelWindow::buildContent(const PanelRequest& request) {
  content_ = makeContent_ ? makeContent_(request) : nullptr;
  if (!content_) content_ = std::make_unique<PanelContent>();
  content_->setHeightLimit(heightLimit_);
  content_->onIdealSizeChanged = lifetime_.guard([this] { reportIdealSize(); });
  content_->installEventFilter(this);
  chrome_->setContent(content_.get());
}

void PanelWindow::dropContent() {
  chrome_->setContent(nullptr);
  content_.reset();
  // After this turn, so that widgets deleted later have gone too.
  if (options_.contentDropped) loop_.post(lifetime_.guard([this] { options_.contentDropped(); }));
}

PanelSize PanelWindow::idealContentSize() const {
  if (!content_) return {kInitialWidth, kInitialHeight};
  const QSize size = content_->idealSize();
  return {double(size.width()), double(size.height())};
}

void PanelWindow::reportIdealSize() { presenter_.contentSizeChanged(idealContentSize()); }

void PanelWindow::setFrame(const ScreenRect& frame) {
  const QRect rect(int(std::lround(frame.x)), int(std::lround(frame.y)), int(std::lround(frame.width)),
                   int(std::lround(frame.height)));
  if (options_.kind == PanelWindowKind::toolWindow) {
    // A window whose least and largest sizes agree is floated by tiling
    // compositors, at its own size, rather than stretched into a tile.
    window_->setFixedSize(rect.size());
    window_->move(rect.topLeft());
  } else {
    window_->setGeometry(rect);
  }
  layoutChrome();
}

void PanelWindow::orderFront() {
  window_->show();
  window_->raise();
}

void PanelWindow::orderOut() {
  window_->hide();
  window_->clearMask();
  if (isPointerInside_) {
    isPointerInside_ = false;
    if (onPointerChange) onPointerChange(false);
  }
}

void PanelWindow::showLook(const PanelLook& look) {
  chrome_->setLook(look);
  if (window_->windowOpacity() != look.windowOpacity) window_->setWindowOpacity(look.windowOpacity);
  layoutChrome();
}

std::optional<ScreenRect> PanelWindow::frame() const {
  if (!presenter_.frame()) return std::nullopt;
  return toScreenRect(window_->geometry());
}

// Laid out from the window's size as the window system last reported it,
// whoever set it: the chrome is as large as the content (never larger than
// the window), against the edge the panel hangs from and centred across; the
// rest of a window kept larger during a shrink, or made larger by a
// compositor, stays transparent.
void PanelWindow::layoutChrome() {
  const QSize window = window_->size();
  const QSize ideal = content_ ? content_->idealSize() : window;
  const int contentHeight = std::min(window.height(), ideal.height());
  const int contentWidth = std::min(window.width(), ideal.width());
  const int y = chrome_->look().hangsFromTop ? 0 : window.height() - contentHeight;
  const QRect chromeRect((window.width() - contentWidth) / 2, y, contentWidth, contentHeight);
  if (chrome_->geometry() != chromeRect) chrome_->setGeometry(chromeRect);
  if (chrome_->look().isComposited) {
    if (!window_->mask().isEmpty()) window_->clearMask();
  } else {
    const QRegion mask = PanelChromeStyle::mask(chromeRect.size()).translated(chromeRect.topLeft());
    if (window_->mask() != mask) window_->setMask(mask);
  }
}

// Key and mouse events reach the panel's native window first, once each,
// before Qt hands them to a widget (and up its parents).
bool PanelWindow::belongsToPanel(QObject* object) const {
  return object && object == window_->windowHandle();
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_.get() && event->type() == QEvent::LayoutRequest) {
    loop_.post(lifetime_.guard([this] { reportIdealSize(); }));
    return false;
  }
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move: {
      // The window system may move or resize the window after we asked:
      // the content follows what it did, so clicks land where it is drawn.
      if (watched == window_.get()) layoutChrome();
      return false;
    }
    case QEvent::Expose: {
      // An unmanaged window grabs as a popup does, once it can be grabbed.
      if (options_.kind == PanelWindowKind::unmanagedWindow && watched == window_->windowHandle() &&
          presenter_.isPresented() && window_->windowHandle()->isExposed()) {
        setGrabbed(true);
      }
      return false;
    }
    case QEvent::Hide: {
      // A picker's list took the grab and, closing, let it go.
      auto* popup = qobject_cast<QWindow*>(watched);
      if (options_.kind == PanelWindowKind::unmanagedWindow && presenter_.isPresented() && popup &&
          popup != window_->windowHandle() && popup->type() == Qt::Popup) {
        loop_.post(lifetime_.guard([this] {
          if (presenter_.isPresented()) setGrabbed(true);
        }));
      }
      return false;
    }
    case QEvent::KeyPress: {
      if (!belongsToPanel(watched) || !presenter_.hasContent()) return false;
      presenter_.keyPressed();
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
      if (onCancel) onCancel();
      else dismiss();
      return true;
    }
    case QEvent::MouseButtonPress: {
      if (!belongsToPanel(watched) || !presenter_.hasContent()) return false;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
      const QPoint global = mouse->globalPosition().toPoint();
      if (window_->geometry().contains(global)) {
        if (onMouseDown) onMouseDown();
        return false;
      }
      // A popup's grab brought us a press outside it: it ends here.
      if (onOutsideClick) onOutsideClick();
      else dismiss();
      return true;
    }
    case QEvent::Enter:
    case QEvent::Leave: {
      if (watched != window_.get()) return false;
      const bool inside = event->type() == QEvent::Enter;
      if (inside != isPointerInside_) {
        isPointerInside_ = inside;
        if (onPointerChange) onPointerChange(inside);
      }
      return false;
    }
    case QEvent::WindowDeactivate: {
      // An unmanaged window is never activated: its grab tells of presses elsewhere.
      if (watched != window_.get() || !presenter_.isPresented() || options_.kind == PanelWindowKind::unmanagedWindow) {
        return false;
      }
      // Where the keyboard went is known once the activation has settled.
      loop_.post(lifetime_.guard([this] {
        if (onResignKey) onResignKey(QGuiApplication::focusWindow() != nullptr);
      }));
      return false;
    }
    default: return false;
  }
}

}  // namespace voltaro
