// The panel window on a real X server (Xvfb, no window manager), driven with
// xdotool like a user would.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "linux/coordinator/QtMainLoop.h"
#include "linux/panel/PanelSession.h"
#include "panel/PanelWindow.h"
#include "tests/linux/panel/XvfbServer.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

testing::XvfbServer* server = nullptr;
constexpr int kWaitMilliseconds = 5000;

// Runs the event loop until `done` holds or the wait runs out.
template <typename Condition>
bool waitFor(Condition done, int milliseconds = kWaitMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs xdotool with `arguments`, keeping the event loop going meanwhile.
bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  if (!waitFor([&] { return process.state() == QProcess::NotRunning; })) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class Placeholder final : public PanelContent {
 public:
  Placeholder() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Battery")));
    setFixedSize(320, 240);
  }
};

// Rows over a footer button painted in a colour of its own, so that a grab
// of the screen tells where it is drawn.
class GrowingContent final : public PanelContent {
 public:
  static constexpr QRgb kButtonColour = 0xff00ff;

  GrowingContent() : layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    for (int i = 0; i < 2; ++i) addRow();
    button_ = new Button(presses);
    layout_->addWidget(button_);
    setFixedWidth(320);
  }
  void addRow() {
    auto* row = new QLabel(QStringLiteral("row"));
    row->setFixedHeight(60);
    layout_->insertWidget(0, row);
  }
  QSize idealSize() const override { return {320, layout_->sizeHint().height()}; }
  int presses = 0;

 private:
  class Button final : public QWidget {
   public:
    explicit Button(int& presses) : presses_(presses) { setFixedHeight(40); }

   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(kButtonColour)); }
    void mousePressEvent(QMouseEvent*) override { ++presses_; }

   private:
    int& presses_;
  };
  QVBoxLayout* layout_;
  Button* button_ = nullptr;
};

// The centre of the pixels of `colour` on the X server's screen, as drawn.
std::optional<QPoint> drawnCentre(QRgb colour) {
  xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(connection,
                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
                          nullptr),
      &std::free);
  std::optional<QPoint> centre;
  if (image && xcb_get_image_data_length(image.get()) >= screen->width_in_pixels * screen->height_in_pixels * 4) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < screen->height_in_pixels; ++y) {
      for (int x = 0; x < screen->width_in_pixels; ++x) {
        if ((pixels[y * screen->width_in_pixels + x] & 0xffffff) != colour) continue;
        sumX += x;
        sumY += y;
        ++count;
      }
    }
    if (count > 0) centre = QPoint(int(sumX / count), int(sumY / count));
  }
  xcb_disconnect(connection);
  return centre;
}

// The window's place and size as the X server has them.
QRect serverGeometry(xcb_window_t window) {
  xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0),
                                      nullptr),
      &std::free);
  xcb_disconnect(connection);
  if (!geometry || !origin) return {};
  return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

class PanelWindowX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server || !server->isRunning()) GTEST_SKIP() << (server ? server->problem() : "no X server");
    if (testing::findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const PanelSession session = PanelSession::current();
    ASSERT_TRUE(session.isX11());
    PanelWindowOptions options = session.windowOptions();
    panel_ = std::make_unique<PanelWindow>(
        loop_, reduceMotion_, [](const PanelRequest&) { return std::make_unique<Placeholder>(); }, options);
    panel_->onOutsideClick = [this] {
      ++outsideClicks_;
      panel_->dismiss();
    };
    panel_->onCancel = [this] {
      ++cancels_;
      panel_->dismiss();
    };
    panel_->onMouseDown = [this] { ++mouseDowns_; };
  }

  // Presents hanging from the top right and waits until it holds the grab.
  void presentAndWait() {
    panel_->present({.anchor = ScreenPoint{1000, 0}});
    ASSERT_TRUE(waitFor([&] {
      return panel_->window()->windowHandle() && panel_->window()->windowHandle()->isExposed() &&
             QApplication::activePopupWidget() == panel_->window();
    }));
  }

  // Whether another client could take the pointer now (nobody holds a grab).
  static bool pointerIsFree() {
    xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
        xcb_grab_pointer_reply(connection,
                               xcb_grab_pointer(connection, 0, screen->root, XCB_EVENT_MASK_BUTTON_PRESS,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    const bool isFree = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    xcb_disconnect(connection);  // lets go of the grab, if it got one
    return isFree;
  }

  bool waitUntilGone() {
    return waitFor([&] { return !panel_->window()->isVisible(); });
  }

  QtMainLoop loop_;
  testing::FakeReduceMotion reduceMotion_;
  std::unique_ptr<PanelWindow> panel_;
  int outsideClicks_ = 0;
  int cancels_ = 0;
  int mouseDowns_ = 0;
};

TEST_F(PanelWindowX11Test, IsAPopupWhereItWasAsked) {
  EXPECT_EQ(panel_->kind(), PanelWindowKind::popup);
  EXPECT_TRUE(pointerIsFree());
  presentAndWait();
  EXPECT_FALSE(pointerIsFree());  // the popup's grab
  // Hung from the top of the screen, centred on x = 1000.
  EXPECT_EQ(panel_->frame(), (ScreenRect{1000 - 160, 0, 320, 240}));
  EXPECT_EQ(panel_->window()->geometry(), QRect(840, 0, 320, 240));
}

TEST_F(PanelWindowX11Test, AnOutsideClickClosesThePanelAndGoesNoFurther) {
  if (testing::findProgram("xev").empty() || testing::findProgram("stdbuf").empty())
    GTEST_SKIP() << "xev (Debian package x11-utils) or stdbuf is not installed";
  // Another client's window, away from the panel, that prints what it receives.
  QProcess other;
  other.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-geometry"),
                                         QStringLiteral("300x300+100+300")});
  QByteArray seen;
  const auto collect = [&] { seen += other.readAllStandardOutput(); };
  ASSERT_TRUE(waitFor([&] {
    collect();
    return seen.contains("Expose");
  })) << "xev never showed its window";

  presentAndWait();
  seen.clear();
  ASSERT_TRUE(xdotool({"mousemove", "250", "450", "click", "1"}));
  ASSERT_TRUE(waitFor([&] { return outsideClicks_ == 1; }));
  EXPECT_FALSE(panel_->isPresented());
  EXPECT_EQ(mouseDowns_, 0);
  EXPECT_TRUE(panel_->window()->isVisible());  // still hiding…
  EXPECT_TRUE(pointerIsFree());                // …without holding the pointer
  ASSERT_TRUE(waitUntilGone());
  waitFor([] { return false; }, 300);  // let anything stray arrive
  collect();
  EXPECT_FALSE(seen.contains("ButtonPress")) << seen.toStdString();

  // With the panel gone the same click reaches the other window, as it should.
  ASSERT_TRUE(xdotool({"mousemove", "250", "450", "click", "1"}));
  EXPECT_TRUE(waitFor([&] {
    collect();
    return seen.contains("ButtonPress");
  }));
  other.kill();
  other.waitForFinished();
}

TEST_F(PanelWindowX11Test, KeysMarkTheKeyboardUsedAndEscapeCancels) {
  presentAndWait();
  EXPECT_FALSE(panel_->hasUsedKeyboard());
  ASSERT_TRUE(xdotool({"key", "a"}));
  ASSERT_TRUE(waitFor([&] { return panel_->hasUsedKeyboard(); }));
  EXPECT_TRUE(panel_->isPresented());
  EXPECT_EQ(cancels_, 0);

  ASSERT_TRUE(xdotool({"mousemove", "1100", "100", "click", "1"}));
  ASSERT_TRUE(waitFor([&] { return mouseDowns_ == 1; }));
  EXPECT_TRUE(panel_->isPresented());

  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return cancels_ == 1; }));
  EXPECT_FALSE(panel_->isPresented());
  EXPECT_EQ(outsideClicks_, 0);
  ASSERT_TRUE(waitUntilGone());

  // The next presentation starts with the keyboard unused.
  presentAndWait();
  EXPECT_FALSE(panel_->hasUsedKeyboard());
}

TEST_F(PanelWindowX11Test, AfterAGrowthAndAMoveByAnotherClientAClickHitsTheButtonWhereItIsDrawn) {
  GrowingContent* content = nullptr;
  panel_ = std::make_unique<PanelWindow>(
      loop_, reduceMotion_,
      [&](const PanelRequest&) {
        auto made = std::make_unique<GrowingContent>();
        content = made.get();
        return made;
      },
      PanelSession::current().windowOptions());
  // Standing on a bar at the bottom, so it grows upwards.
  panel_->present({.anchor = ScreenPoint{600, 799}});
  ASSERT_TRUE(waitFor([&] { return panel_->window()->isVisible() && drawnCentre(GrowingContent::kButtonColour); }));
  const QRect first = panel_->window()->geometry();
  EXPECT_EQ(first, QRect(440, 799 - 160, 320, 160));

  content->addRow();
  content->addRow();
  ASSERT_TRUE(waitFor([&] { return panel_->window()->height() == 280; }));
  // Nothing moves any more: only the move below can lay the content out again.
  ASSERT_TRUE(waitFor([&] { return !panel_->presenter().isAnimating(); }));
  const auto window = static_cast<xcb_window_t>(panel_->window()->winId());
  // Another client moves it and makes it taller, as a window manager might.
  ASSERT_TRUE(xdotool(
      {"windowmove", QString::number(window), "300", "200", "windowsize", QString::number(window), "320", "320"}));
  ASSERT_TRUE(waitFor([&] { return serverGeometry(window) == QRect(300, 200, 320, 320); }));
  ASSERT_TRUE(waitFor([&] { return panel_->frame() == (ScreenRect{300, 200, 320, 320}); }));
  // The content keeps to the bottom edge it stands on.
  std::optional<QPoint> drawn;
  ASSERT_TRUE(waitFor([&] {
    drawn = drawnCentre(GrowingContent::kButtonColour);
    return drawn && std::abs(drawn->y() - (200 + 320 - 20)) <= 1;
  })) << (drawn ? drawn->y() : -1);
  ASSERT_TRUE(xdotool({"mousemove", QString::number(drawn->x()), QString::number(drawn->y()), "click", "1"}));
  EXPECT_TRUE(waitFor([&] { return content->presses == 1; }));
  EXPECT_EQ(outsideClicks_, 0);
}

// The window's override-redirect flag and _NET_WM_WINDOW_TYPE atoms' names.
std::pair<bool, std::vector<std::string>> managementOf(xcb_window_t window) {
  xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
  const char* name = "_NET_WM_WINDOW_TYPE";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr), &std::free);
  std::vector<std::string> types;
  if (atom) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_ATOM, 0, 32),
                               nullptr),
        &std::free);
    if (property) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
      for (int i = 0; i < xcb_get_property_value_length(property.get()) / 4; ++i) {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> atomName(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atoms[i]), nullptr), &std::free);
        if (atomName) {
          types.emplace_back(xcb_get_atom_name_name(atomName.get()), xcb_get_atom_name_name_length(atomName.get()));
        }
      }
    }
  }
  xcb_disconnect(connection);
  return {attributes && attributes->override_redirect, types};
}

TEST_F(PanelWindowX11Test, UnderXWaylandAnUnmanagedWindowOfTheNormalTypeTakesTheKeyboard) {
  PanelWindowOptions options = PanelSession{"xcb", true, ""}.windowOptions();
  ASSERT_EQ(options.kind, PanelWindowKind::unmanagedWindow);
  panel_ = std::make_unique<PanelWindow>(
      loop_, reduceMotion_, [](const PanelRequest&) { return std::make_unique<Placeholder>(); }, options);
  panel_->onCancel = [this] {
    ++cancels_;
    panel_->dismiss();
  };
  panel_->onOutsideClick = [this] {
    ++outsideClicks_;
    panel_->dismiss();
  };
  panel_->present({.anchor = ScreenPoint{1000, 0}});
  panel_->makeKeyAndFront();
  ASSERT_TRUE(
      waitFor([&] { return panel_->window()->windowHandle() && panel_->window()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(waitFor([&] { return !pointerIsFree(); }));  // the grab, as a popup's
  const auto window = static_cast<xcb_window_t>(panel_->window()->winId());
  // Placed by us, never managed (no frame, no tiling): wlroots gives such a
  // window the keyboard unless its type is a menu's, a popup's or a utility's.
  const auto [overrideRedirect, types] = managementOf(window);
  EXPECT_TRUE(overrideRedirect);
  EXPECT_NE(std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_NORMAL"), types.end());
  for (const char* refused :
       {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP"}) {
    EXPECT_EQ(std::find(types.begin(), types.end(), refused), types.end()) << refused;
  }
  EXPECT_EQ(serverGeometry(window), QRect(840, 0, 320, 240));
  // The keyboard grab brings Escape (wlroots would take back a focus it set).
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(waitFor([&] { return cancels_ == 1; }));
  ASSERT_TRUE(waitFor([&] { return !panel_->window()->isVisible(); }));
  // Opened again, a press outside closes it.
  panel_->present({.anchor = ScreenPoint{1000, 0}});
  ASSERT_TRUE(waitFor([&] { return panel_->window()->isVisible() && !pointerIsFree(); }));
  ASSERT_TRUE(xdotool({"mousemove", "200", "600", "click", "1"}));
  EXPECT_TRUE(waitFor([&] { return outsideClicks_ == 1; }));
}

// A picker inside the panel.
class WithPicker final : public PanelContent {
 public:
  WithPicker() : picker(new QComboBox(this)) {
    picker->addItems({QStringLiteral("Next to the battery"), QStringLiteral("Hidden")});
    setFixedSize(320, 120);
  }
  QComboBox* picker;
};

TEST_F(PanelWindowX11Test, AnUnmanagedPanelGrabsAgainOnceAPickersListCloses) {
  WithPicker* content = nullptr;
  panel_ = std::make_unique<PanelWindow>(
      loop_, reduceMotion_,
      [&](const PanelRequest&) {
        auto made = std::make_unique<WithPicker>();
        content = made.get();
        return made;
      },
      PanelSession{"xcb", true, ""}.windowOptions());
  panel_->onCancel = [this] {
    ++cancels_;
    panel_->dismiss();
  };
  panel_->present({.anchor = ScreenPoint{1000, 0}});
  ASSERT_TRUE(waitFor([&] { return panel_->window()->isVisible() && !pointerIsFree(); }));
  content->picker->showPopup();
  ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
  content->picker->hidePopup();
  ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
  // The list took the grab and let it go: the panel holds it again, so
  // Escape still reaches it.
  EXPECT_TRUE(waitFor([&] { return !pointerIsFree(); }));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(waitFor([&] { return cancels_ == 1; }));
}

TEST_F(PanelWindowX11Test, CompositedExactlyWhileTheCompositingSelectionHasAnOwner) {
  EXPECT_FALSE(hasX11CompositingManager());
  // Stand in for a compositing manager: own _NET_WM_CM_S0 from a connection of our own.
  xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t owner = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const char* name = "_NET_WM_CM_S0";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
      &std::free);
  ASSERT_TRUE(atom);
  xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // a round trip
  EXPECT_TRUE(hasX11CompositingManager());
  xcb_disconnect(connection);  // the selection goes with the connection
  EXPECT_TRUE(waitFor([] { return !hasX11CompositingManager(); }));
}

}  // namespace
}  // namespace voltaro

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  voltaro::testing::XvfbServer xvfb;
  voltaro::server = &xvfb;
  if (!xvfb.isRunning()) return RUN_ALL_TESTS();  // every test skips and says why
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
