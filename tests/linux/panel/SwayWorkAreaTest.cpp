/*
 * Checks how workspace questions to sway are framed, how its JSON answer becomes a list of screen
 * rectangles, and how the client behaves over a Unix socket. The framing and parsing functions are
 * tested on literals. The client is tested against a listener in the same thread, so a read of its
 * areas must return at once, and an answer is taken in only when the test marks descriptors ready
 * and runs the loop.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "linux/panel/SwayWorkArea.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// What sway answers with a 30-pixel bar on its only output (trimmed).
constexpr const char* kWorkspaces =
    R"([{"num":1,"name":"1","visible":true,"focused":true,"rect":{"x":0,"y":30,"width":1280,"height":770},)"
    R"("output":"HEADLESS-1"},{"num":2,"name":"2","visible":false,"rect":{"x":0,"y":30,"width":1280,"height":770}},)"
    R"({"num":3,"name":"3","visible":true,"rect":{"x":1280,"y":0,"width":1920,"height":1040}}])";

TEST(SwayWorkAreaTest, FramesAndReadsTheVisibleWorkspaces) {
  const std::string request = swayIpcMessage(kSwayGetWorkspaces);
  ASSERT_EQ(request.size(), kSwayIpcHeaderSizeInBytes);
  EXPECT_EQ(request.substr(0, 6), "i3-ipc");
  EXPECT_EQ(swayIpcPayloadLength(swayIpcMessage(1, "abc")), 3u);
  EXPECT_EQ(swayIpcPayloadLength("i3-ipc"), std::nullopt);          // cut short
  // Fourteen characters, a full header's length, so only the wrong sixth letter can cause the
  // refusal.
  EXPECT_EQ(swayIpcPayloadLength("i3-ipX12345678"), std::nullopt);  // not sway's
  // Workspace 2 is not visible and drops out; the other two keep their order.
  EXPECT_EQ(parseSwayWorkAreas(kWorkspaces), (std::vector<ScreenRect>{{0, 30, 1280, 770}, {1280, 0, 1920, 1040}}));
  // Each input yields an empty list, down to a complete rect whose width is 0.
  for (const char* bad : {"", "{}", "[1]", R"([{"visible":true}])", R"([{"visible":true,"rect":{"x":0}}])",
                          R"([{"visible":true,"rect":{"x":0,"y":0,"width":0,"height":10}}])"}) {
    EXPECT_TRUE(parseSwayWorkAreas(bad).empty()) << bad;
  }
}

TEST(SwayWorkAreaTest, AsksSwaysSocketWithoutWaitingAndKeepsTheLatestAnswer) {
  testing::TempHome home;
  const std::string path = (home.path() / "sway-ipc.sock").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening must come before the first read: the kernel then completes a connect from the
  // backlog, with no accept needed yet.
  ASSERT_EQ(::listen(listener, 4), 0);

  ManualLoop loop;
  SwayWorkArea sway(loop, path);
  EXPECT_TRUE(sway.areas().empty());  // nothing answered yet
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  char request[kSwayIpcHeaderSizeInBytes];
  ASSERT_EQ(::read(peer, request, sizeof request), static_cast<ssize_t>(sizeof request));
  EXPECT_EQ(std::string(request, sizeof request), swayIpcMessage(kSwayGetWorkspaces));
  // The answer in two pieces: the first alone changes nothing.
  std::string answer = swayIpcMessage(kSwayGetWorkspaces, kWorkspaces);
  // 20 bytes are the 14-byte header and 6 bytes of JSON, so the length is known but the payload is
  // incomplete.
  ASSERT_EQ(::write(peer, answer.data(), 20), 20);
  loop.markReadyDescriptors();
  loop.runUntilIdle();
  ASSERT_EQ(::write(peer, answer.data() + 20, answer.size() - 20), static_cast<ssize_t>(answer.size() - 20));
  loop.markReadyDescriptors();
  loop.runUntilIdle();
  EXPECT_EQ(sway.areas().size(), 2u);  // and this read asks again
  EXPECT_EQ(sway.areas().front(), (ScreenRect{0, 30, 1280, 770}));
  ::close(peer);
  // The listener blocks, so without a second connection this would hang rather than fail.
  EXPECT_GE(::accept(listener, nullptr, nullptr), 0);  // the second question came
  ::close(listener);
}

TEST(SwayWorkAreaTest, NoSocketIsNoAreaAndLoggedOnce) {
  ScopedLogCapture logs;
  ManualLoop loop;
  SwayWorkArea sway(loop, "/nonexistent/sway-ipc.sock");
  EXPECT_TRUE(sway.areas().empty());
  // The repeated read must add no second log line.
  EXPECT_TRUE(sway.areas().empty());
  const std::vector<std::string> lines = logs.sink().messages("PanelWindow");
  ASSERT_EQ(lines.size(), 1u);
  // Searching from position 0 makes this a prefix check, leaving the rest of the message open.
  EXPECT_EQ(lines[0].rfind("Couldn't ask sway for its work area: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace voltaro
