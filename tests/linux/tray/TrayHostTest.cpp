/*
 * Checks how a tray item fits its picture to the program that hosts the tray. The plain tests
 * cover the two lookup steps: processProgram() takes a program name from a process's command line,
 * and trayHostTraits() turns that name into label and pixmap traits. The fixture tests then run a
 * real item on a bus, with hostProgram_ set before makeItem(), and poll for the picture and
 * properties it ends up with.
 */
#include "linux/tray/TrayHost.h"

#include <gtest/gtest.h>

#include "tests/linux/tray/SniBusFixture.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

TEST(TrayHostTraitsTest, KnownHostsByTheProgramThatOwnsTheWatcher) {
  struct Case {
    const char* program;
    bool showsLabel;
    bool takesWidePixmaps;
  };
  // Names are matched exactly, case included: "waybar" gets wide pixmaps, while "Waybar" falls
  // through to the traits of an unknown host.
  const Case cases[] = {
      {"plasmashell", false, false}, {"kded5", false, false},     {"kded6", false, false},
      {"xfce4-panel", false, false}, {"wrapper-2.0", false, false}, {"waybar", false, true},
      {"swaybar", false, false},    {"gnome-shell", true, false}, {"ayatana-indicator-application-service", true, false},
      {"indicator-application-service", true, false},
      // Unknown: as the protocol promises, a label and squares.
      {"snixembed", true, false},   {"", true, false},            {"Waybar", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(trayHostTraits(c.program), (TrayHostTraits{c.showsLabel, c.takesWidePixmaps}));
  }
}

TEST(TrayHostTraitsTest, TheProgramIsTheFileNameOfTheFirstArgument) {
  testing::TempHome home;
  const std::filesystem::path proc = home.path() / "proc";
  const auto write = [&](unsigned pid, const std::string& cmdline) {
    testing::writeTextFile(proc / std::to_string(pid) / "cmdline", cmdline);
  };
  // The length is spelled out because a plain C string would end at the first NUL and lose the
  // other arguments. 16 + 3 + 21 characters plus the literal's own terminator make 41.
  write(10, std::string("/usr/bin/waybar\0-c\0/home/me/waybar.json\0", 41));
  write(11, std::string("xfce4-panel\0", 12));
  write(12, "");
  // A path that ends in a slash has no file name, so it yields no program, just like the empty
  // command line above.
  write(13, "/usr/lib/x86_64-linux-gnu/libexec/kf5/");
  EXPECT_EQ(processProgram(10, proc.string()), "waybar");
  EXPECT_EQ(processProgram(11, proc.string()), "xfce4-panel");
  EXPECT_EQ(processProgram(12, proc.string()), std::nullopt);
  EXPECT_EQ(processProgram(13, proc.string()), std::nullopt);
  EXPECT_EQ(processProgram(14, proc.string()), std::nullopt);  // gone
}

class HostPictureTest : public SniTrayItemTest {
 protected:
  HostPictureTest() { iconFolder_ = h_.home.runtimeDir() / "app.voltaro.Test" / "icons"; }

  SniPixmapList pixmaps() {
    return qdbus_cast<SniPixmapList>(itemProperties().value("IconPixmap").value<QDBusArgument>());
  }
};

TEST_F(HostPictureTest, WhereTheHostHidesTheLabelTheNumberGoesIntoAWidePixmap) {
  hostProgram_ = "waybar";
  SniTrayItem& item = makeItem();
  ASSERT_TRUE(waitFor([&] { return item.hostTraits() == trayHostTraits("waybar"); }));
  ASSERT_TRUE(waitFor([&] { return pixmaps().value(0).width == 2 * pixmaps().value(0).height; }));
  EXPECT_EQ(renderer_.rendered.back().title, "50%");
  // GTK hosts would shrink a wide named icon to its width: pixmaps only.
  EXPECT_EQ(itemProperties().value("IconName").toString(), "");
  EXPECT_TRUE(logs_.sink().contains("TrayItem", LogLevel::info, "The tray host is waybar"));

  // Without a title (the percentage hidden) the squares come back, by name too.
  h_.defaults.set(kMenuBarPercentageKey, std::string("hidden"));
  ASSERT_TRUE(waitFor([&] { return pixmaps().value(0).width == pixmaps().value(0).height; }));
  EXPECT_NE(itemProperties().value("IconName").toString(), "");
}

TEST_F(HostPictureTest, HostsThatShowTheLabelOrWantSquaresGetSquares) {
  for (const char* program : {"gnome-shell", "swaybar"}) {
    SCOPED_TRACE(program);
    hostProgram_ = program;
    SniTrayItem& item = makeItem();
    // Waits for the log line and not for the traits: gnome-shell's traits equal those of an
    // unknown host, so comparing them could succeed before the host is known.
    ASSERT_TRUE(waitFor([&] { return logs_.sink().contains("TrayItem", LogLevel::info,
                                                           std::string("The tray host is ") + program); }));
    EXPECT_EQ(item.hostTraits(), trayHostTraits(program));
    for (const SniPixmap& pixmap : pixmaps()) EXPECT_EQ(pixmap.width, pixmap.height);
    EXPECT_EQ(itemProperties().value("XAyatanaLabel").toString(), "50%");
    // The next round makes another item in the same fixture, so the controller, the item and the
    // named connection are all dropped first.
    controller_.reset();
    item_.reset();
    QDBusConnection::disconnectFromBus("item");
  }
}

}  // namespace
}  // namespace voltaro
