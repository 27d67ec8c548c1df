/*
 * Checks how launches of one application find each other over D-Bus: the first to claim the name
 * is primary, later ones hand their activation to it, and one without a bus runs alone. Two tests
 * cover the pure helpers for the object path and the launch data. The others give each pretended
 * launch a named connection of its own to a private bus daemon, so that the bus sees separate
 * clients although all run in one process. Callbacks on the owner write down what arrives, and the
 * tests compare those records.
 */
#include "linux/app/SessionInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <memory>
#include <optional>
#include "tests/support/PrivateSessionBus.h"

namespace voltaro {
namespace {

constexpr int kWaitMilliseconds = 10000;
constexpr const char* kBundle = "app.voltaro.VoltaroMac";

// Dots become slashes, and the hyphen becomes an underscore because D-Bus object paths allow only
// letters, digits and underscores between slashes.
TEST(SessionInstanceNames, ObjectPathFollowsTheBundleIdentifier) {
  struct Case {
    const char* bundle;
    const char* path;
  };
  const Case cases[] = {
      {"app.voltaro.VoltaroMac", "/app/voltaro/VoltaroMac"},
      {"org.example.my-app", "/org/example/my_app"},
      {"x.a_b9.C", "/x/a_b9/C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    EXPECT_EQ(applicationObjectPath(c.bundle), c.path);
  }
}

TEST(SessionInstanceNames, PlatformDataCarriesOnlyWhatTheLaunchWasGiven) {
  struct Case {
    const char* token;
    const char* startupId;
    QStringList keys;
  };
  // An empty string counts as not given, just like null, so the fourth case expects no keys.
  const Case cases[] = {
      {"tok", nullptr, {"activation-token"}},
      {nullptr, "id_TIME1", {"desktop-startup-id"}},
      {"tok", "id_TIME1", {"activation-token", "desktop-startup-id"}},
      {"", "", {}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.join(",").toStdString());
    const QVariantMap data = launchPlatformData(c.token, c.startupId);
    // QVariantMap keeps its keys sorted, so the expected lists are in alphabetical order.
    EXPECT_EQ(data.keys(), c.keys);
    // The null test comes first, so that the pointer is not read when no token was given.
    EXPECT_EQ(activationTokenOf(data), c.token && *c.token ? c.token : "");
  }
  // A token of the wrong type, here a number, must read as no token rather than as "7".
  EXPECT_EQ(activationTokenOf({{"activation-token", 7}}), "");
}

// Launches as connections of their own on a private bus.
class SessionInstanceTest : public ::testing::Test {
 protected:
  // Launches the daemon and takes its address from the first line it prints. Being started is not
  // enough, since the address comes a little later, hence the second wait.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "linux_app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);
    daemon_.start("dbus-daemon", {kPrivateSessionBusArgument, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMilliseconds));
    ASSERT_TRUE(daemon_.waitForReadyRead(kWaitMilliseconds));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }

  void TearDown() override {
    // Qt keeps named connections for the whole process, so they are closed here; otherwise the
    // next test to use a name would get the connection to this test's daemon.
    for (const QString& name : opened_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    if (!daemon_.waitForFinished(kWaitMilliseconds)) daemon_.kill();
  }

  // Notes the name for TearDown. Names must differ within a test, as Qt returns the existing
  // connection for a known name.
  QDBusConnection connect(const QString& name) {
    opened_.append(name);
    return QDBusConnection::connectToBus(address_, name);
  }

  std::unique_ptr<QCoreApplication> app_;
  QProcess daemon_;
  QString address_;
  QStringList opened_;
};

TEST_F(SessionInstanceTest, FirstLaunchOwnsTheNameAndLaterOnesActivateIt) {
  // Held by pointer so that the first launch can end in the middle of the test.
  auto first = std::make_unique<SessionInstance>(connect("first"), kBundle);
  std::vector<std::string> tokens;
  first->onActivate = [&](const QVariantMap& data) { tokens.push_back(activationTokenOf(data)); };
  ASSERT_EQ(first->claim(), InstanceRole::primary);

  SessionInstance second(connect("second"), kBundle);
  ASSERT_EQ(second.claim(), InstanceRole::secondary);
  EXPECT_TRUE(second.activatePrimary(launchPlatformData("token-2", nullptr)).ok());
  EXPECT_TRUE(second.activatePrimary({}).ok());
  // The second request carried no data, and must still arrive, as an empty token.
  EXPECT_EQ(tokens, (std::vector<std::string>{"token-2", ""}));

  // The name goes with the first process; the next launch is the owner.
  first.reset();
  // Qt closes the connection only when no handle refers to it, so the instance, which was given
  // one, has to be destroyed before this call.
  QDBusConnection::disconnectFromBus("first");
  SessionInstance third(connect("third"), kBundle);
  EXPECT_EQ(third.claim(), InstanceRole::primary);
}

TEST_F(SessionInstanceTest, TheDesktopsOpenAndActionsAreServed) {
  SessionInstance owner(connect("owner"), kBundle);
  std::vector<std::string> heard;
  owner.onActivate = [&](const QVariantMap& data) { heard.push_back("activate " + activationTokenOf(data)); };
  owner.onSettingsRequested = [&](const QVariantMap& data) { heard.push_back("settings " + activationTokenOf(data)); };
  ASSERT_EQ(owner.claim(), InstanceRole::primary);

  QDBusConnection desktop = connect("desktop");
  const auto call = [&](const char* method, const QVariantList& arguments,
                        const char* interface = "org.freedesktop.Application") {
    // The bundle identifier doubles as the service name, and the object path is derived from it.
    QDBusMessage message = QDBusMessage::createMethodCall(kBundle, QString::fromStdString(applicationObjectPath(kBundle)),
                                                          interface, method);
    message.setArguments(arguments);
    // Events go on while waiting: the owner answers on this thread.
    return desktop.call(message, QDBus::BlockWithGui, kWaitMilliseconds);
  };
  const QVariantMap token{{"activation-token", QString("t1")}};
  struct Case {
    const char* what;
    const char* method;
    QVariantList arguments;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"Open shows the application: it takes no files", "Open",
       {QStringList{"file:///tmp/a.txt"}, token}, {"activate t1"}},
      {"the settings action opens the settings", "ActivateAction",
       {QString("settings"), QVariantList{}, token}, {"settings t1"}},
      {"an unknown action is answered and ignored", "ActivateAction",
       {QString("format-disk"), QVariantList{QVariant::fromValue(QDBusVariant(7))}, QVariantMap{}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The callbacks append to one shared record, so it is emptied before each case.
    heard.clear();
    const QDBusMessage reply = call(c.method, c.arguments);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // For the unknown action the expected record is empty: it gets a normal reply but must reach
    // neither callback.
    EXPECT_EQ(heard, c.heard);
  }

  // What a desktop reads before it calls: the methods with the interface's own types.
  const QString introspection =
      call("Introspect", {}, "org.freedesktop.DBus.Introspectable").arguments().value(0).toString();
  // The argument types are checked along with the names: "as" is a list of strings, as Open takes
  // for its files, and "av" a list of variants, as ActivateAction takes for its parameters.
  for (const char* expected : {R"(<method name="Activate">)", R"(<method name="Open">)", R"(type="as")",
                               R"(<method name="ActivateAction">)", R"(type="av")"}) {
    EXPECT_TRUE(introspection.contains(expected)) << expected;
  }
}

TEST_F(SessionInstanceTest, AskingWithoutAnOwnerFailsWithTheBussError) {
  // Nothing has claimed the name on this fresh bus, so the request has no receiver and the error
  // must come back with a text.
  SessionInstance lone(connect("lone"), kBundle);
  const Status asked = lone.activatePrimary({});
  EXPECT_FALSE(asked.ok());
  EXPECT_FALSE(asked.description().empty());
}

TEST_F(SessionInstanceTest, WithoutABusItRunsAlone) {
  SessionInstance instance(QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "nobus"), kBundle);
  // This connection is made without the fixture's helper, so its name is added by hand for
  // TearDown.
  opened_.append("nobus");
  EXPECT_EQ(instance.claim(), InstanceRole::alone);
}

}  // namespace
}  // namespace voltaro
