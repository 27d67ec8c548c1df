#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"

// Reading the documents this program keeps for itself (JSON it writes with
// writeFileAtomically). A document that cannot be used is never silently
// replaced: it is logged once and moved aside, so its contents survive the
// next save and can be looked at by hand. Only the program that writes a
// document does that; one that only reads another's (the widget, the probe)
// peeks at it and changes nothing. Either way only a regular file is read
// (see readRegularFile).

namespace voltaro {

inline constexpr std::string_view kDamagedSuffix = ".damaged";
inline constexpr std::string_view kNotInTheCorrectFormat =
    "The data couldn't be read because it isn't in the correct format.";

enum class DocumentStatus {
  loaded,
  missing,
  // Unreadable or undecodable: logged and moved to "<file>.damaged".
  setAside,
  // This process ran out of descriptors or memory while opening it: logged,
  // left in place, since the file itself may be fine.
  unavailable,
};

struct DocumentText {
  DocumentStatus status = DocumentStatus::missing;
  std::string text;  // only when loaded
};

// Reads the whole file. A missing file (or folder, or the target of a
// symbolic link) is missing, silently; any other failure (a folder, a pipe or
// a device in its place among them) is logged as "Couldn't read <file>:
// <reason>" and, unless it is unavailable, the file is set aside.
DocumentText readDocument(const std::filesystem::path& path, const Logger& log);

// Logs "Couldn't read <file>: <reason>" and renames the file (or whatever
// stands at its path; a symbolic link itself, not its target) to
// "<file>.damaged", replacing an older copy there.
void setDocumentAside(const std::filesystem::path& path, std::string_view reason, const Logger& log);

template <typename T>
struct LoadedDocument {
  DocumentStatus status = DocumentStatus::missing;
  std::optional<T> value;  // only when loaded
};

// Reads the document and decodes it with `decode` (text → optional value);
// text that `decode` refuses sets the document aside as not in the correct format.
template <typename Decode>
auto loadDocument(const std::filesystem::path& path, const Logger& log, Decode&& decode) {
  using Value = typename std::invoke_result_t<Decode&, std::string_view>::value_type;
  DocumentText read = readDocument(path, log);
  if (read.status != DocumentStatus::loaded) return LoadedDocument<Value>{read.status, std::nullopt};
  std::optional<Value> value = decode(std::string_view(read.text));
  if (!value) {
    setDocumentAside(path, kNotInTheCorrectFormat, log);
    return LoadedDocument<Value>{DocumentStatus::setAside, std::nullopt};
  }
  return LoadedDocument<Value>{DocumentStatus::loaded, std::move(value)};
}

// Reads and decodes another program's document without logging, moving or
// writing anything: none when it is missing, unreadable or refused by `decode`.
template <typename Decode>
auto peekDocument(const std::filesystem::path& path, Decode&& decode) {
  using Value = typename std::invoke_result_t<Decode&, std::string_view>::value_type;
  RegularFileRead read = readRegularFile(path);
  if (read.outcome != RegularFileRead::Outcome::read) return std::optional<Value>();
  return std::optional<Value>(decode(std::string_view(read.text)));
}

}  // namespace voltaro
