#include "model/GroupStore.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/StoredDocument.h"

namespace voltaro {
namespace {

const Logger& log() {
  static const Logger logger("GroupStore");
  return logger;
}

// A document that does not parse, or parses to something else, is damaged:
// the owner sets it aside, a reader takes the defaults and leaves it.
enum class Access { owner, reader };

template <typename Value, typename Decode>
Value loadFromGroup(const AppInfo& info, std::string_view fileName, Access access, Decode decode) {
  const auto container = groupContainer(info);
  if (!container) return Value{};
  const auto decodeText = [&](std::string_view text) -> std::optional<Value> {
    const auto json = parseJson(text);
    return json ? decode(*json) : std::nullopt;
  };
  if (access == Access::reader) return peekDocument(*container / fileName, decodeText).value_or(Value{});
  return loadDocument(*container / fileName, log(), decodeText).value.value_or(Value{});
}

// JSON has no form for NaN or infinity; writing them would leave a document
// that no longer reads back.
bool hasOnlyFiniteNumbers(const OrderedJson& json) {
  if (json.is_number_float()) return std::isfinite(json.get<double>());
  if (json.is_structured()) {
    for (const auto& item : json) {
      if (!hasOnlyFiniteNumbers(item)) return false;
    }
  }
  return true;
}

Status saveDocument(const OrderedJson& json, std::string_view fileName, const AppInfo& info, DiskSync* sync) {
  const auto container = groupContainer(info);
  if (!container) return Status::failure(std::generic_category().message(ENOENT));
  if (Status created = ensureDirectory(*container, 0700); !created.ok()) return created;
  if (!hasOnlyFiniteNumbers(json)) {
    return Status::failure("The data couldn't be written because it isn't in the correct format.");
  }
  // Rewritten often on the main thread; the rename over the old file keeps it
  // whole, so only a first version is flushed, off this thread.
  if (sync) return writeDocument(*container / fileName, dumpJson(json), *sync, Durability::firstWrite);
  return writeFileAtomically(*container / fileName, dumpJson(json), 0600, FileSync::none);
}

}  // namespace

std::optional<std::filesystem::path> groupContainer(const AppInfo& info) {
  if (!info.groupIdentifier) return std::nullopt;
  const std::string& identifier = *info.groupIdentifier;
  // Only a plain folder name: an absolute or nested one would leave the data folder.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string::npos || identifier.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const auto dataHome = xdgDataHome();
  if (!dataHome) return std::nullopt;
  return *dataHome / identifier;
}

AppSettings loadSettings(const AppInfo& info) {
  return loadFromGroup<AppSettings>(info, kSettingsFileName, Access::owner, settingsFromJson);
}

MacSnapshot loadSnapshot(const AppInfo& info) {
  return loadFromGroup<MacSnapshot>(info, kSnapshotFileName, Access::owner, snapshotFromJson);
}

AppSettings peekSettings(const AppInfo& info) {
  return loadFromGroup<AppSettings>(info, kSettingsFileName, Access::reader, settingsFromJson);
}

MacSnapshot peekSnapshot(const AppInfo& info) {
  return loadFromGroup<MacSnapshot>(info, kSnapshotFileName, Access::reader, snapshotFromJson);
}

Status saveToGroup(const AppSettings& settings, std::string_view fileName, const AppInfo& info) {
  return saveDocument(toJson(settings), fileName, info, nullptr);
}

Status saveToGroup(const MacSnapshot& snapshot, std::string_view fileName, const AppInfo& info) {
  return saveDocument(toJson(snapshot), fileName, info, nullptr);
}

Status saveToGroup(const AppSettings& settings, std::string_view fileName, const AppInfo& info, DiskSync& sync) {
  return saveDocument(toJson(settings), fileName, info, &sync);
}

Status saveToGroup(const MacSnapshot& snapshot, std::string_view fileName, const AppInfo& info, DiskSync& sync) {
  return saveDocument(toJson(snapshot), fileName, info, &sync);
}

}  // namespace voltaro
