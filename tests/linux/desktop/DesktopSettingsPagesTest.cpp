// The desktop's settings programs, found in a PATH of recording scripts.
#include "linux/desktop/DesktopSettingsPages.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace voltaro {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory with a bin folder of fake programs and a fifo. addProgram()
// fills the folder, path() makes it searchable, and readCall() collects from the fifo what a
// started program reported.
class DesktopSettingsPagesTest : public ::testing::Test {
 protected:
  DesktopSettingsPagesTest() {
    // mkdtemp() writes the generated name over the X characters, so the pattern must be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/voltaro-settings-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "bin");
    fifo_ = root_ / "calls";
    ::mkfifo(fifo_.c_str(), 0600);
  }
  ~DesktopSettingsPagesTest() override { fs::remove_all(root_); }

  // Surrounds the usable directory with a relative entry and an absent one, so that neither kind
  // may disturb a lookup.
  std::string path() const { return "relative/bin:" + (root_ / "bin").string() + ":/nonexistent"; }

  // A program that writes its name and arguments, one a line, to the fifo.
  void addProgram(const std::string& name) {
    const fs::path file = root_ / "bin" / name;
    // The braces put all the echoes under one redirection: the script opens the fifo once and
    // closes it after the last line, so the reader sees a single end of input. That open blocks
    // until readCall() has opened the other end.
    std::ofstream(file) << "#!/bin/sh\n{ echo \"$(basename \"$0\")\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                        << fifo_.string() << "'\n";
    // The owner's execute permission is what lets the script be started as a program.
    fs::permissions(file, fs::perms::owner_all);
  }

  // What the started program wrote; empty when nothing came within 10 s.
  std::string readCall() const {
    // Without O_NONBLOCK this open would wait for a writer, and would hang for good if the program
    // was never started.
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    std::string text;
    char buffer[256];
    pollfd watch{fd, POLLIN, 0};
    // Tells a read of 0 bytes before a writer has sent anything from one after it has finished;
    // only the latter ends the loop on its own.
    bool sawWriter = false;
    while (::poll(&watch, 1, 10000) > 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // The lines may come in several pieces, because each echo writes separately, so they are
      // gathered until the writer closes.
      if (got > 0) {
        sawWriter = true;
        text.append(buffer, static_cast<std::size_t>(got));
      } else if (sawWriter || (watch.revents & POLLHUP)) {
        // End of input: either data came earlier and the writer has closed, or poll() reports a
        // hang-up with nothing left to read.
        break;
      }
    }
    ::close(fd);
    return text;
  }

  fs::path root_;
  fs::path fifo_;
};

TEST_F(DesktopSettingsPagesTest, PicksTheDesktopsProgramForEachPage) {
  for (const char* name : {"gnome-control-center", "systemsettings", "xfce4-notifyd-config",
                           "xfce4-power-manager-settings", "blueman-manager", "xfce4-session-settings"}) {
    // Every program in the table is installed, so a std::nullopt below comes from the choice of
    // desktop and page and not from a missing file.
    addProgram(name);
  }
  const std::string bin = (root_ / "bin").string() + "/";
  struct Case {
    const char* desktop;
    SettingsPage page;
    std::optional<LaunchCommand> command;
  };
  // The desktop is a colon-separated list, so "ubuntu:GNOME" is served by its second entry, and
  // "xfce" shows that case does not matter. GNOME has no program for login items, while an empty
  // or unknown desktop has none for the battery page.
  const Case cases[] = {
      {"GNOME", SettingsPage::notifications, LaunchCommand{bin + "gnome-control-center", {"notifications"}}},
      {"ubuntu:GNOME", SettingsPage::battery, LaunchCommand{bin + "gnome-control-center", {"power"}}},
      {"GNOME", SettingsPage::bluetooth, LaunchCommand{bin + "gnome-control-center", {"bluetooth"}}},
      {"GNOME", SettingsPage::loginItems, std::nullopt},
      {"KDE", SettingsPage::notifications, LaunchCommand{bin + "systemsettings", {"kcm_notifications"}}},
      {"KDE", SettingsPage::battery, LaunchCommand{bin + "systemsettings", {"kcm_powerdevilprofilesconfig"}}},
      {"KDE", SettingsPage::bluetooth, LaunchCommand{bin + "systemsettings", {"kcm_bluetooth"}}},
      {"KDE", SettingsPage::loginItems, LaunchCommand{bin + "systemsettings", {"kcm_autostart"}}},
      {"XFCE", SettingsPage::notifications, LaunchCommand{bin + "xfce4-notifyd-config", {}}},
      {"xfce", SettingsPage::battery, LaunchCommand{bin + "xfce4-power-manager-settings", {}}},
      {"XFCE", SettingsPage::bluetooth, LaunchCommand{bin + "blueman-manager", {}}},
      {"XFCE", SettingsPage::loginItems, LaunchCommand{bin + "xfce4-session-settings", {}}},
      {"", SettingsPage::battery, std::nullopt},
      {"Hyprland", SettingsPage::battery, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(static_cast<int>(c.page)));
    EXPECT_EQ(settingsPageCommand(c.page, c.desktop, path()), c.command);
  }
}

TEST_F(DesktopSettingsPagesTest, AMissingProgramLeavesThePageOut) {
  addProgram("systemsettings");
  DesktopSettingsPages gnome("GNOME", path());
  // canOpen() and open() have to agree: a page whose program is not on the PATH is refused by
  // both.
  EXPECT_FALSE(gnome.canOpen(SettingsPage::bluetooth));
  EXPECT_FALSE(gnome.open(SettingsPage::bluetooth));
  // A later desktop in the list is tried when the first has no program.
  DesktopSettingsPages mixed("GNOME:KDE", path());
  EXPECT_TRUE(mixed.canOpen(SettingsPage::bluetooth));
  // Relative PATH entries are ignored.
  EXPECT_EQ(findInPath("systemsettings", "relative/bin"), std::nullopt);
}

TEST_F(DesktopSettingsPagesTest, OpeningStartsTheProgramWithThePagesArguments) {
  addProgram("systemsettings");
  DesktopSettingsPages pages("KDE", path());
  // The script is held at the fifo until readCall() opens it, so open() has to return without
  // waiting for the program to end; otherwise the test would hang here.
  ASSERT_TRUE(pages.open(SettingsPage::loginItems));
  EXPECT_EQ(readCall(), "systemsettings\nkcm_autostart\n");
}

TEST_F(DesktopSettingsPagesTest, AdministratorCommandGoesThroughPkexec) {
  addProgram("pkexec");
  addProgram("systemctl");
  const std::string bin = (root_ / "bin").string() + "/";
  const auto command = administratorCommand({"systemctl", "enable", "--now", "x.socket"}, path());
  ASSERT_TRUE(command);
  // Both programs are resolved to full paths: "systemctl" becomes the first argument of pkexec as
  // bin + "systemctl", and the remaining arguments pass through unchanged.
  EXPECT_EQ(*command, (LaunchCommand{bin + "pkexec", {bin + "systemctl", "enable", "--now", "x.socket"}}));
  ASSERT_TRUE(launchDetached(*command));
  EXPECT_EQ(readCall(), "pkexec\n" + bin + "systemctl\nenable\n--now\nx.socket\n");

  // pkexec is installed here, so it is the program to be run that has to be found as well.
  EXPECT_EQ(administratorCommand({"missing", "enable"}, path()), std::nullopt);
  std::string error;
  // A failed start must reach the caller as false with a text in `error`, even though the program
  // would have run detached.
  EXPECT_FALSE(launchDetached(LaunchCommand{(root_ / "no-such-program").string(), {}}, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(DesktopSettingsPagesTest, RunningAsAdministratorFallsBackWhenItCannotPrompt) {
  addProgram("systemctl");
  int fallbacks = 0;
  const std::vector<std::string> enable = {"systemctl", "enable", "--now", "x.socket"};
  // No pkexec: the user is told the command instead.
  runAsAdministrator(enable, path(), [&] { ++fallbacks; });
  // Checked straight after the call with no waiting, so the fallback has to run before
  // runAsAdministrator() returns.
  EXPECT_EQ(fallbacks, 1);

  addProgram("pkexec");
  runAsAdministrator(enable, path(), [&] { ++fallbacks; });
  // Reading the report first proves that pkexec was started; the count must then still be the 1
  // left by the run without it.
  EXPECT_EQ(readCall(), "pkexec\n" + (root_ / "bin").string() + "/systemctl\nenable\n--now\nx.socket\n");
  EXPECT_EQ(fallbacks, 1);
}

}  // namespace
}  // namespace voltaro
