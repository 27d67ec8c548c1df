/*
 * Runs SystemdHelperService against a mocked systemd manager on a private bus, covering status,
 * registration and change notices. Each test installs the manager methods it needs as short Python
 * bodies through gdbus, then calls the service and checks how the replies and errors come out.
 * Installing a method again under the same name replaces its answer, which is how a test moves a
 * unit from one state to another. The notice test also pumps a ManualLoop by hand, since signals
 * are delivered on the loop's watch.
 */
#include <gtest/gtest.h>

#include "linux/process/PosixProcessRunner.h"
#include "linux/system/SystemdHelperService.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/linux/system/PrivateSystemBus.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::waitFor;

// python3-dbusmock's systemd on a private system bus, with the unit-file
// methods the adapter calls added by each test.
class SystemdHelperServiceBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty());
    // The mock starts after the bus and may not have its name yet. Adding a harmless method is
    // retried until it succeeds, which shows that the manager object answers.
    ASSERT_TRUE(waitFor([&] { return mock({"org.freedesktop.DBus.Mock.AddMethod", kManager, "Reload", "", "", ""}); }));
  }

  // Calls a method on the mocked manager object with gdbus.
  bool mock(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"call",
                                        "--address",
                                        bus.address(),
                                        "--dest",
                                        "org.freedesktop.systemd1",
                                        "--object-path",
                                        "/org/freedesktop/systemd1",
                                        "--method"};
    // The first appended argument becomes the value of --method, the rest are the parameters of
    // that call.
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProcessRequest request;
    request.executable = "/usr/bin/gdbus";
    request.arguments = command;
    request.timeoutSeconds = 10;
    return runner.run(request).succeeded();
  }
  // Takes D-Bus signatures for input and output; the code is a Python body that reads args and
  // leaves its result in ret.
  bool addManagerMethod(const std::string& name, const std::string& in, const std::string& out,
                        const std::string& code) {
    return mock({"org.freedesktop.DBus.Mock.AddMethod", kManager, name, in, out, code});
  }

  static constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
  testing::TempHome home;
  testing::PrivateSystemBus bus{home.path(), "systemd"};
  PosixProcessRunner runner;
  ScopedLogCapture logs;
};

TEST_F(SystemdHelperServiceBusTest, ReadsTheUnitFileState) {
  SystemdHelperService service("app.voltaro.VoltaroMac.lowpower.socket");
  EXPECT_EQ(service.status(), ServiceStatus::notFound);  // no such method: no unit
  // The answer is enabled for this exact unit name alone, so the check below also proves which
  // name the service sends.
  ASSERT_TRUE(addManagerMethod("GetUnitFileState", "s", "s",
                               "ret = 'enabled' if args[0] == 'app.voltaro.VoltaroMac.lowpower.socket' else 'x'"));
  EXPECT_EQ(service.status(), ServiceStatus::enabled);
  ASSERT_TRUE(addManagerMethod("GetUnitFileState", "s", "s", "ret = 'disabled'"));
  EXPECT_EQ(service.status(), ServiceStatus::requiresApproval);
}

TEST_F(SystemdHelperServiceBusTest, RegisteringEnablesAndStartsTheSocket) {
  SystemdHelperService service("app.voltaro.VoltaroMac.lowpower.socket");
  // Registering also starts the socket, so the mock needs a unit of that name to start.
  ASSERT_TRUE(mock({"org.freedesktop.DBus.Mock.AddMockUnit", "app.voltaro.VoltaroMac.lowpower.socket"}));
  // The two flags are runtime and force. Success is answered just for this one unit with both
  // false: a lasting enable that does not replace conflicting links.
  ASSERT_TRUE(addManagerMethod("EnableUnitFiles", "asbb", "ba(sss)",
                               "ret = (True, [('symlink', '/etc/x', '/lib/x')]) if list(args[0]) == "
                               "['app.voltaro.VoltaroMac.lowpower.socket'] and not args[1] and not args[2] "
                               "else (False, [])"));
  Status registered = service.registerService();
  EXPECT_TRUE(registered.ok()) << registered.description();

  ASSERT_TRUE(addManagerMethod("EnableUnitFiles", "asbb", "ba(sss)",
                               "raise dbus.exceptions.DBusException('Interactive authentication required.', "
                               "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')"));
  Status denied = service.registerService();
  EXPECT_FALSE(denied.ok());
  // The description is the text of the bus error, without the error's name.
  EXPECT_EQ(denied.description(), "Interactive authentication required.");
}

TEST_F(SystemdHelperServiceBusTest, FollowsUnitFilesBeingEnabled) {
  ManualLoop loop;
  SystemdHelperService service("app.voltaro.VoltaroMac.lowpower.socket", &loop);
  // Added before observing, so that the service has a known state to start from.
  ASSERT_TRUE(addManagerMethod("GetUnitFileState", "s", "s", "ret = 'disabled'"));
  int changes = 0;
  service.observeChanges([&] { ++changes; });
  loop.runUntilIdle();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(loop.watchCount(), 1u);

  // `systemctl enable --now` through the administrator's prompt.
  ASSERT_TRUE(addManagerMethod("GetUnitFileState", "s", "s", "ret = 'enabled'"));
  // The signal carries no state. The method's answer is therefore changed first, and the service
  // asks for it when status is called.
  ASSERT_TRUE(mock({"org.freedesktop.DBus.Mock.EmitSignal", kManager, "UnitFilesChanged", "", "[]"}));
  ASSERT_TRUE(waitFor([&] {
    loop.markReadyDescriptors();
    loop.runUntilIdle();
    return changes >= 1;
  }));
  EXPECT_EQ(service.status(), ServiceStatus::enabled);

  // Another manager signal is not taken for it.
  ASSERT_TRUE(mock({"org.freedesktop.DBus.Mock.EmitSignal", kManager, "Reloading", "b", "[<true>]"}));
  ASSERT_TRUE(mock({"org.freedesktop.DBus.Mock.EmitSignal", kManager, "UnitFilesChanged", "", "[]"}));
  // The second UnitFilesChanged serves as a marker: messages from one sender arrive in order, so
  // once it is counted, Reloading has been handled as well. A total of 2 instead of 3 shows that
  // Reloading was ignored.
  ASSERT_TRUE(waitFor([&] {
    loop.markReadyDescriptors();
    loop.runUntilIdle();
    return changes >= 2;
  }));
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace voltaro
