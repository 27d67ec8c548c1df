/*
 * Saves and loads the widget's size and position, and writes and removes the desktop entry that
 * starts it at login. All paths lie under a temporary configuration folder, so the user's own
 * settings are not touched. Loading has no error result: it falls back to defaults, in whole or in
 * part, depending on what is damaged.
 */
#include "widget/WidgetPlacement.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

class WidgetPlacementTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  std::filesystem::path file_ = home_.configHome() / "app.test.widget" / kPlacementFileName;
};

TEST_F(WidgetPlacementTest, SavedPlacementComesBack) {
  // A negative coordinate is a valid position and must survive the round trip; only missing values
  // mean unplaced.
  const WidgetPlacement placement{WidgetFamily::large, -40, 1200};
  ASSERT_TRUE(savePlacement(placement, file_).ok());
  EXPECT_EQ(loadPlacement(file_), placement);
  const WidgetPlacement unplaced{WidgetFamily::medium, std::nullopt, std::nullopt};
  ASSERT_TRUE(savePlacement(unplaced, file_).ok());
  EXPECT_EQ(loadPlacement(file_), unplaced);
}

TEST_F(WidgetPlacementTest, UnreadableDocumentsGiveASmallWidgetTheWindowManagerPlaces) {
  struct Case {
    const char* contents;
    WidgetPlacement expected;
  };
  // A bad family or a coordinate of the wrong type discards everything. A lone x or a value as
  // large as 1e12 costs only the position, and both coordinates are dropped together.
  const Case cases[] = {
      {"", {}},
      {"{\"family\":\"huge\",\"x\":1,\"y\":2}", {}},
      {"{\"x\":1,\"y\":2}", {}},
      {"{\"family\":\"medium\",\"x\":\"1\",\"y\":2}", {}},
      {"{\"family\":\"medium\",\"x\":5}", {WidgetFamily::medium, std::nullopt, std::nullopt}},
      {"{\"family\":\"large\",\"x\":1e12,\"y\":2}", {WidgetFamily::large, std::nullopt, std::nullopt}},
  };
  EXPECT_EQ(loadPlacement(file_), WidgetPlacement{});  // no file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    testing::writeTextFile(file_, c.contents);
    EXPECT_EQ(loadPlacement(file_), c.expected);
  }
}

TEST_F(WidgetPlacementTest, AutostartEntryStartsThisExecutableAndGoesOnRemove) {
  const std::filesystem::path entry = home_.configHome() / "autostart" / "app.test.widget.desktop";
  ASSERT_TRUE(writeAutostartEntry(entry, "/opt/my \"apps\"/VoltaroMacWidget").ok());
  const std::string text = readFile(entry).value_or("");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // The file holds two backslashes before each inner quote: one escapes the quote inside the
  // quoted argument, and the desktop entry format needs that backslash doubled.
  EXPECT_NE(text.find("\nExec=\"/opt/my \\\\\"apps\\\\\"/VoltaroMacWidget\"\n"), std::string::npos) << text;
  ASSERT_TRUE(removeAutostartEntry(entry).ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(removeAutostartEntry(entry).ok());  // already gone is fine
}

}  // namespace
}  // namespace voltaro
