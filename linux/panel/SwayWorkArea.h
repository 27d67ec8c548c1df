#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "tray/StatusPanel.h"

namespace voltaro {

// sway's IPC framing: "i3-ipc", then the payload's length and the message
// type, each a 32-bit integer in the host's byte order, then the payload.
inline constexpr std::string_view kSwayIpcMagic = "i3-ipc";
inline constexpr std::size_t kSwayIpcHeaderSizeInBytes = 14;
inline constexpr std::uint32_t kSwayGetWorkspaces = 1;

std::string swayIpcMessage(std::uint32_t type, std::string_view payload = {});
// The payload length a reply's header announces; none for a header that is
// not one.
std::optional<std::uint32_t> swayIpcPayloadLength(std::string_view header);
// The rectangles of the visible workspaces in a GET_WORKSPACES reply: what
// the bars leave free on each output, in logical pixels. Empty for anything
// else.
std::vector<ScreenRect> parseSwayWorkAreas(std::string_view reply);

// The work areas of a sway session, for X clients, to which XWayland gives no
// _NET_WORKAREA: asked of sway's IPC socket ($SWAYSOCK) at construction and
// again after every read, never waited for (the answer is watched on the
// loop); `areas()` gives the latest answer, empty until one came. Main
// thread only.
class SwayWorkArea {
 public:
  SwayWorkArea(MainLoop& loop, std::string socketPath);
  ~SwayWorkArea();
  SwayWorkArea(const SwayWorkArea&) = delete;
  SwayWorkArea& operator=(const SwayWorkArea&) = delete;

  std::vector<ScreenRect> areas();

 private:
  void ask();
  void readable();
  void finish();

  MainLoop& loop_;  // non-owned
  std::string socketPath_;
  Logger log_{"PanelWindow"};
  int fd_ = -1;
  MainLoop::TaskId watch_ = 0;
  std::string reply_;
  std::vector<ScreenRect> areas_;
  bool hasLoggedFailure_ = false;
};

}  // namespace voltaro
