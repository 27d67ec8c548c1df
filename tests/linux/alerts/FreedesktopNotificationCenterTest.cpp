/*
 * Drives FreedesktopNotificationCenter against a mock notification daemon on a private bus.
 * Requests to center_ are answered later through loop_, and the helpers run that loop until the
 * answer arrives, which turns them into plain calls. The mock records the D-Bus calls it receives,
 * and the tests compare these to check ids, order and content. The bus runs from the start, but
 * each test decides when a notification server appears on it.
 */
#include "linux/alerts/FreedesktopNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/ManualLoop.h"
#include "tests/linux/alerts/NotificationDaemonMock.h"

namespace voltaro {
namespace {

using testing::NotificationDaemonMock;
using Call = NotificationDaemonMock::Call;

UserNotification notification(std::string identifier, std::string title, std::string body) {
  return {std::move(identifier), std::move(title), std::move(body), true};
}

class FreedesktopNotificationCenterTest : public ::testing::Test {
 protected:
  // The fixture's members are built before this runs, so an empty address means that the bus
  // behind mock_ failed to start.
  void SetUp() override { ASSERT_FALSE(mock_.address().empty()) << "the private bus did not start"; }

  NotificationAuthorization status() {
    std::optional<NotificationAuthorization> result;
    center_.authorizationStatus([&](NotificationAuthorization s) { result = s; });
    // Checked before the loop runs: an answer must never arrive inside the call that asks for it.
    EXPECT_EQ(result, std::nullopt) << "answered inside the call";
    loop_.runUntilDelivered([&] { return result.has_value(); });
    // No test expects denied, so a missing answer shows up as a mismatch.
    return result.value_or(NotificationAuthorization::denied);
  }

  // Posts and returns the error, if any.
  std::optional<std::string> post(const UserNotification& n) {
    // The outer optional says whether an answer came, the inner one whether it was an error.
    // Success is thus an outer value holding nullopt, and a missing answer becomes the text "no
    // answer", so the two can't be confused.
    std::optional<std::optional<std::string>> result;
    center_.add(n, [&](std::optional<std::string> error) { result = error; });
    loop_.runUntilDelivered([&] { return result.has_value(); });
    EXPECT_TRUE(result.has_value());
    return result.value_or("no answer");
  }

  // Notify calls as (replaces_id, summary, body, hints) and CloseNotification calls as (id).
  std::vector<std::vector<std::string>> serverCalls() {
    std::vector<std::vector<std::string>> seen;
    for (const Call& call : mock_.calls().value_or(std::vector<Call>{})) {
      if (call.method == "Notify" && call.args.size() == 8) {
        // Notify takes eight arguments. The icon, the actions and the timeout, at 2, 5 and 7, are
        // left out, as are calls to other methods, so status queries don't disturb the comparison.
        seen.push_back({"Notify", call.args[0], call.args[1], call.args[3], call.args[4], call.args[6]});
      } else if (call.method == "CloseNotification" && call.args.size() == 1) {
        seen.push_back({"CloseNotification", call.args[0]});
      }
    }
    return seen;
  }

  std::size_t serverInformationCalls() {
    const auto calls = mock_.calls().value_or(std::vector<Call>{});
    return std::count_if(calls.begin(), calls.end(),
                         [](const Call& call) { return call.method == "GetServerInformation"; });
  }

  // The order matters: center_ is built from the loop and the mock's address, and being last it is
  // destroyed before either of them.
  NotificationDaemonMock mock_;
  ManualLoop loop_;
  FreedesktopNotificationCenter center_{loop_, mock_.address()};
};

TEST_F(FreedesktopNotificationCenterTest, PostReplaceAndWithdrawReachTheServer) {
  ASSERT_TRUE(mock_.startServer());
  EXPECT_EQ(status(), NotificationAuthorization::authorized);

  EXPECT_EQ(post(notification("low.iphone", "Phone: low battery", "20% left.")), std::nullopt);
  EXPECT_EQ(post(notification("full.mac", "This computer: fully charged", "You can unplug it.")), std::nullopt);
  EXPECT_EQ(post(notification("low.iphone", "Phone: low battery", "18% left.")), std::nullopt);
  // "low.ipad" was never posted, so it causes no call to the server. Closing "low.iphone" also
  // forgets its id, which is why the next post under that name sends 0, a new notification,
  // instead of replacing 1.
  center_.removeDelivered({"low.iphone", "low.ipad"});  // the next post waits for it
  UserNotification silent = notification("low.iphone", "Phone: low battery", "15% left.");
  silent.playsDefaultSound = false;
  EXPECT_EQ(post(silent), std::nullopt);

  const std::string sound = "{sound-name=message-new-instant}";
  EXPECT_EQ(serverCalls(), (std::vector<std::vector<std::string>>{
                               {"Notify", "Voltaro", "0", "Phone: low battery", "20% left.", sound},
                               {"Notify", "Voltaro", "0", "This computer: fully charged", "You can unplug it.", sound},
                               {"Notify", "Voltaro", "1", "Phone: low battery", "18% left.", sound},
                               {"CloseNotification", "1"},
                               {"Notify", "Voltaro", "0", "Phone: low battery", "15% left.", "{}"},
                           }));
}

TEST_F(FreedesktopNotificationCenterTest, CallsQueuedTogetherKeepTheirOrder) {
  ASSERT_TRUE(mock_.startServer());
  // The replace and the close must see the id the first post gets.
  center_.add(notification("low.watch", "Watch: low battery", "20% left."), nullptr);
  center_.add(notification("low.watch", "Watch: low battery", "19% left."), nullptr);
  center_.removeDelivered({"low.watch"});
  loop_.runUntilDelivered([&] { return serverCalls().size() >= 3; });
  EXPECT_EQ(serverCalls(), (std::vector<std::vector<std::string>>{
                               {"Notify", "Voltaro", "0", "Watch: low battery", "20% left.",
                                "{sound-name=message-new-instant}"},
                               {"Notify", "Voltaro", "1", "Watch: low battery", "19% left.",
                                "{sound-name=message-new-instant}"},
                               {"CloseNotification", "1"},
                           }));
}

TEST_F(FreedesktopNotificationCenterTest, WithoutServerNothingIsDeterminedUntilOneAppears) {
  EXPECT_EQ(status(), NotificationAuthorization::notDetermined);
  std::optional<bool> granted;
  std::optional<std::string> error;
  // Asking for permission without a server is refused with an error text, not left unanswered.
  center_.requestAuthorization([&](bool g, std::optional<std::string> e) {
    granted = g;
    error = e;
  });
  loop_.runUntilDelivered([&] { return granted.has_value(); });
  EXPECT_EQ(granted, false);
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_TRUE(post(notification("low.mac", "This computer: low battery", "5% left.")).has_value());

  ASSERT_TRUE(mock_.startServer());
  EXPECT_EQ(status(), NotificationAuthorization::authorized);
  // Cleared so that the loop waits for the second answer and doesn't stop on the first one.
  granted.reset();
  center_.requestAuthorization([&](bool g, std::optional<std::string> e) {
    granted = g;
    error = e;
  });
  loop_.runUntilDelivered([&] { return granted.has_value(); });
  EXPECT_EQ(granted, true);
  EXPECT_EQ(error, std::nullopt);
}

TEST_F(FreedesktopNotificationCenterTest, TheServersAnswerStandsUntilItsNameChangesOwner) {
  ASSERT_TRUE(mock_.startServer());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status(), NotificationAuthorization::authorized);
  // Three status requests cause one query: the answer is remembered while the same server owns the
  // name.
  EXPECT_EQ(serverInformationCalls(), 1U);

  ASSERT_TRUE(mock_.stopServer());
  // The bus tells of the departure before it answers this post.
  EXPECT_TRUE(post(notification("low.mac", "This computer: low battery", "5% left.")).has_value());
  EXPECT_EQ(status(), NotificationAuthorization::notDetermined);

  ASSERT_TRUE(mock_.startServer());
  EXPECT_EQ(status(), NotificationAuthorization::authorized);
  EXPECT_EQ(status(), NotificationAuthorization::authorized);
  // The restarted mock counts from zero, so 0 here would mean that the old server's answer was
  // reused, and 2 that nothing was remembered.
  EXPECT_EQ(serverInformationCalls(), 1U);  // the new server, asked once
}

TEST(FreedesktopNotificationCenterBusTest, UnreachableBusIsNotDetermined) {
  ManualLoop loop;
  // The socket path doesn't exist, so connecting fails. No fixture is used, since its mock would
  // start a working bus.
  FreedesktopNotificationCenter center(loop, "unix:path=/nonexistent/voltaro-test-bus");
  std::optional<NotificationAuthorization> status;
  center.authorizationStatus([&](NotificationAuthorization s) { status = s; });
  std::optional<std::optional<std::string>> error;
  center.add(notification("low.mac", "This computer: low battery", "5% left."), [&](std::optional<std::string> e) { error = e; });
  center.removeDelivered({"low.mac"});
  loop.runUntilIdle();  // no bus: every answer comes at once through the loop
  EXPECT_EQ(status, NotificationAuthorization::notDetermined);
  // The first check is that the completion ran at all, the second that it carried an error.
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->has_value());
}

}  // namespace
}  // namespace voltaro
