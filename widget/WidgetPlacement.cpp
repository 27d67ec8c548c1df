/*
 * Keeps the widget's family and position in a JSON file, and writes or removes the desktop entry
 * that starts it at login. Loading turns a failure at any stage into the default placement, while
 * the functions that change files report theirs as a Status. Both writers create the parent folder
 * first and give up if that fails.
 */
#include "widget/WidgetPlacement.h"

#include <limits>
#include <system_error>

#include "base/DesktopEntry.h"
#include "base/Files.h"

namespace voltaro {
namespace {

// An absent value and one outside ±1048576 both come back as none; the limits themselves are
// accepted.
std::optional<int> coordinate(const std::optional<std::int64_t>& value) {
  // Far beyond any screen, but never an overflow.
  constexpr std::int64_t kLimit = 1 << 20;
  if (!value || *value < -kLimit || *value > kLimit) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

OrderedJson toJson(const WidgetPlacement& placement) {
  OrderedJson json = {{"family", std::string(text(placement.family))}};
  if (placement.x && placement.y) {
    json["x"] = *placement.x;
    json["y"] = *placement.y;
  }
  return json;
}

std::optional<WidgetPlacement> placementFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const std::string family = decoder.required<std::string>("family");
  const std::optional<std::int64_t> x = decoder.optional<std::int64_t>("x");
  const std::optional<std::int64_t> y = decoder.optional<std::int64_t>("y");
  // One check covers the three reads above, before any of their values is used.
  if (!decoder.ok()) return std::nullopt;
  WidgetPlacement placement;
  const std::optional<WidgetFamily> known = widgetFamilyFromText(family);
  // An unknown family rejects the whole document, even when its coordinates are good.
  if (!known) return std::nullopt;
  placement.family = *known;
  // One bad coordinate drops both but keeps the family: x = 100 with y = 5000000 loads as a
  // placement without a position.
  if (coordinate(x) && coordinate(y)) {
    placement.x = coordinate(x);
    placement.y = coordinate(y);
  }
  return placement;
}

WidgetPlacement loadPlacement(const std::filesystem::path& file) {
  const std::optional<std::string> text = readFile(file);
  if (!text) return {};
  const std::optional<Json> json = parseJson(*text);
  if (!json) return {};
  return placementFromJson(*json).value_or(WidgetPlacement{});
}

Status savePlacement(const WidgetPlacement& placement, const std::filesystem::path& file) {
  const Status folder = ensureDirectory(file.parent_path(), 0700);
  if (!folder.ok()) return folder;
  return writeFileAtomically(file, dumpJson(toJson(placement)), 0600);
}

std::string widgetAutostartEntry(const std::filesystem::path& executable) {
  // Exec has quoting rules of its own, so the path goes through desktopEntryExecArgument.
  return "[Desktop Entry]\nType=Application\nName=Voltaro Widget\nExec=" + desktopEntryExecArgument(executable.string()) +
         "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

Status writeAutostartEntry(const std::filesystem::path& entryFile, const std::filesystem::path& executable) {
  const Status folder = ensureDirectory(entryFile.parent_path(), 0700);
  if (!folder.ok()) return folder;
  return writeFileAtomically(entryFile, widgetAutostartEntry(executable));
}

Status removeAutostartEntry(const std::filesystem::path& entryFile) {
  std::error_code error;
  // With an error_code, remove doesn't throw, and a file that is already gone is no error, so
  // removing twice succeeds.
  std::filesystem::remove(entryFile, error);
  if (error) return Status::failure(error.message());
  return Status::success();
}

}  // namespace voltaro
