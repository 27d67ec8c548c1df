/*
 * Checks the look at the session bus that comes before libsecret is used, on a private dbus-daemon
 * that has no service to start. EmptySessionBus starts the daemon, points this process's bus
 * address at it and restores the address when it goes out of scope. The first test walks through
 * the answers of missingSecretService; the second opens a keychain on that bus and checks that the
 * file store is chosen without waking GLib's bus code. Both change the environment of the whole
 * process, so they can't run side by side in it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/DiskSync.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "linux/hub/SecretServicePresence.h"
#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

CallingThreadDiskSync diskSync;

// A private session bus that can start nothing: no service folders.
class EmptySessionBus {
 public:
  // The process id keeps the folders of test programs running at the same time apart.
  EmptySessionBus() : folder_(std::filesystem::temp_directory_path() / ("voltaro-bus-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    const auto config = folder_ / "session.conf";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the daemon reads it.
    std::ofstream(config)
        << "<busconfig><type>session</type><listen>unix:dir=" << folder_.string()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
           "<allow own=\"*\"/></policy></busconfig>";
    // With --fork the started command returns once the daemon is up. The address and then the
    // process id come on the same output, one line each, and are read in that order.
    const std::string command =
        "dbus-daemon --fork --nosyslog --print-address=1 --print-pid=1 --config-file=" + config.string();
    if (FILE* out = ::popen(command.c_str(), "r")) {
      char line[512] = {};
      // The newline must go, or it would become part of the bus address. If the daemon doesn't
      // start, the address stays empty, and the tests assert on that.
      if (std::fgets(line, sizeof line, out) != nullptr) address_ = std::string(line, std::strcspn(line, "\n"));
      if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
      ::pclose(out);
    }
    // Saved before the variable is overwritten; unset stays an empty optional, so the destructor
    // can unset it again.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~EmptySessionBus() {
    previous_ ? ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The daemon removes its own socket as it leaves: wait for it first.
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) ::waitpid(pid_, nullptr, 0);
    // The overload with an error code doesn't throw for a failed removal, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::string address_;
  // Below zero until a daemon has reported itself. The destructor signals only a positive id,
  // because kill treats 0 and -1 as groups of processes.
  pid_t pid_ = -1;
  std::optional<std::string> previous_;
};

// Linux lists each thread of the process under /proc/self/task with its name in comm. A thread
// that ends during the walk can't be opened, and its empty name matches nothing.
bool hasThreadNamed(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

TEST(SecretServicePresenceTest, MissingOnlyWhenNobodyOwnsTheNameAndTheBusCantStartIt) {
  EmptySessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  EXPECT_EQ(missingSecretService(), "nobody owns org.freedesktop.secrets and the session bus can't start it");

  sd_bus* owner = nullptr;
  ASSERT_GE(sd_bus_open_user(&owner), 0);
  ASSERT_GE(sd_bus_request_name(owner, "org.freedesktop.secrets", 0), 0);
  // No value means that the service isn't known to be missing, so the caller should go on and ask
  // it.
  EXPECT_EQ(missingSecretService(), std::nullopt) << "an owner may answer";
  // Closing the connection also gives up the name.
  sd_bus_flush_close_unref(owner);

  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltaro-test-bus", 1);
  // The address set just above needs no cleanup here: the destructor of bus restores the one from
  // before the test.
  EXPECT_EQ(missingSecretService(), std::nullopt) << "a bus that can't be asked is left to libsecret";
}

TEST(SecretServicePresenceTest, WithoutTheServiceTheFileStoreIsChosenAndLibsecretIsNeverStarted) {
  EmptySessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const auto folder = std::filesystem::temp_directory_path() / ("voltaro-keychain-" + std::to_string(::getpid()));
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain(folder, diskSync);
  EXPECT_NE(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
  EXPECT_EQ(capture.sink().messages("PairingStore"),
            std::vector<std::string>{"Keeping the pairing in " + FileKeychain::fileIn(folder).string() +
                                     " (no Secret Service on the session bus: nobody owns org.freedesktop.secrets "
                                     "and the session bus can't start it)"});
  // The look covers the whole process, so a thread left running by an earlier test would fail this
  // one as well.
  EXPECT_FALSE(hasThreadNamed("gdbus")) << "GLib's bus thread started";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace voltaro
