#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "tray/TrayIconRenderer.h"
#include "tray/TrayItem.h"
#include "linux/tray/SniAdaptors.h"
#include "linux/tray/TrayHost.h"
#include "linux/tray/TrayIconFolder.h"

class QDBusServiceWatcher;

namespace voltaro {

inline constexpr const char* kStatusNotifierWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierWatcherPath = "/StatusNotifierWatcher";

struct SniTrayItemOptions {
  // The IconThemePath to write the named icons under; none for pixmaps alone.
  std::optional<std::filesystem::path> iconFolder;
  // The program of a process on this computer (the watcher's owner), which
  // tells the host's traits.
  std::function<std::optional<std::string>(unsigned pid)> programOf = [](unsigned pid) {
    return processProgram(pid);
  };
};

// The tray item as a StatusNotifierItem of our own on the session bus, with a
// com.canonical.dbusmenu menu. It registers with the StatusNotifierWatcher
// now and again every time the watcher's name gets a new owner (the tray host
// restarted). A registration refused or unanswered is tried again after 1, 2,
// 4 … 60 seconds while the watcher is there and does not list the item in
// RegisteredStatusNotifierItems (a watcher without that property is taken at
// its word). The item counts as shown only while the watcher also says a
// host is there, asked again on its host signals. For a host that shows no
// label but takes wide pixmaps (Waybar, known by the program that owns the
// watcher), the title is drawn beside the glyph in the pixmaps instead. With an icon folder, the picture also goes there as PNG files
// named in IconName (hosts that load icons by name); the pixmaps stay. No
// hover: the protocol does not report the pointer. Calls and callbacks on
// the main thread's Qt event loop.
class SniTrayItem final : public TrayItem {
 public:
  static constexpr double kFirstRetrySeconds = 1;
  static constexpr double kLongestRetrySeconds = 60;
  // A watcher that has not answered a call in this long is taken as busy.
  static constexpr double kAnswerLimitSeconds = 5;

  // `renderer` and `loop` outlive the item; items sharing the renderer end
  // in reverse order of creation.
  using Options = SniTrayItemOptions;

  SniTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop, Options options = {});
  ~SniTrayItem() override;
  SniTrayItem(const SniTrayItem&) = delete;
  SniTrayItem& operator=(const SniTrayItem&) = delete;

  void setImage(const MenuBarImage& image) override;
  void setToolTip(const std::vector<std::string>& lines) override;
  void setToolTipHidden(bool hidden) override;
  bool supportsHover() const override { return false; }
  // The watcher accepted the item and says a host shows its items
  // (IsStatusNotifierHostRegistered; a watcher without it is taken at its word).
  bool isTrayAvailable() const override { return isAvailable_; }
  // A registration failed and the next is waiting for its time.
  bool isWaitingToRetry() const { return retry_ != 0; }
  // What the watcher's host does with an item, once it is known.
  const TrayHostTraits& hostTraits() const { return hostTraits_; }
  // A call to the watcher awaits its answer.
  bool isAskingWatcher() const { return callsInFlight_ > 0; }

  // The bus name the item is exported under.
  const QString& serviceName() const { return serviceName_; }
  // The last token a host handed over with ProvideXdgActivationToken, for the
  // panel to raise itself with on Wayland; empty when none came.
  const std::string& activationToken() const { return activationToken_; }

  // Called when the watcher accepted or lost the item.
  std::function<void()> onAvailabilityChanged;

 private:
  void watcherChanged(bool isPresent);
  void registerWithWatcher();
  // Reads the watcher's list after an accepted registration
  // (`wasAccepted`) or before trying again: the item is shown once the
  // watcher accepts or lists it, and retries end once it lists it (or
  // accepted it and has no list).
  void checkListed(bool wasAccepted);
  void accepted();
  void failed(const std::string& reason);
  void retryLater();
  // Calls `done` with the answer, or with none after kAnswerLimitSeconds;
  // never for an answer to a call made before the watcher changed.
  void ask(const QDBusMessage& call, std::function<void(const QDBusMessage* reply)> done);
  bool listsUs(const QStringList& items) const;
  void setRegistered(bool registered);
  // Asks the watcher whether a host shows its items.
  void checkHost();
  // Learns the host's traits from the program that owns the watcher's name.
  void identifyHost();
  void updateAvailability();
  void redraw();
  // Writes the picture to the icon folder and names it; no name when it
  // couldn't be written (hosts then take the pixmaps).
  void publishNamedIcon(const std::vector<QImage>& pixmaps);
  void updateToolTip();
  // Sends the change signals of what differs from `before`.
  void announce(const SniState& before);
  // A menu entry, run on the loop after its call was answered.
  void menuClicked(int id);

  QDBusConnection bus_;
  TrayIconRenderer& renderer_;  // non-owned
  MainLoop& loop_;              // non-owned
  std::function<void()> previousForegroundHandler_;
  Logger log_{"TrayItem"};
  QString serviceName_;
  SniState state_;
  std::optional<MenuBarImage> image_;
  std::vector<std::string> toolTipLines_;
  bool isToolTipHidden_ = false;
  std::string activationToken_;
  bool isRegistered_ = false;
  std::optional<bool> hostIsRegistered_;  // none until this watcher answered
  TrayHostTraits hostTraits_;
  std::function<std::optional<std::string>(unsigned pid)> programOf_;
  bool isAvailable_ = false;
  std::uint64_t watcherGeneration_ = 0;  // bumped when the watcher's owner changes
  double nextRetrySeconds_ = kFirstRetrySeconds;
  MainLoop::TaskId retry_ = 0;
  bool hasLoggedFailure_ = false;  // since the last acceptance
  int callsInFlight_ = 0;
  std::unique_ptr<TrayIconFolder> icons_;  // none without a folder
  std::unique_ptr<QObject> item_;  // parent of the item's adaptor
  std::unique_ptr<QObject> menu_;  // parent of the menu's adaptor
  StatusNotifierItemAdaptor* itemAdaptor_ = nullptr;  // owned by item_
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  std::unique_ptr<WatcherHostRelay> hostRelay_;
  std::unique_ptr<QObject> replies_;  // context of pending calls to the watcher
  Lifetime lifetime_;
};

}  // namespace voltaro
