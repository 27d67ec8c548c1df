/*
 * Keeps typed preferences in a map and, in the file-backed class, mirrors that map to one JSON
 * document. Construction decodes the file into the map; later reads are answered from the map
 * alone. A set, or a remove that finds its key, changes the map, calls didChange to save, then
 * notifies the observers. Encoding and decoding must stay a matching pair, since one value that
 * fails to decode makes the whole document count as damaged.
 */
#include "base/UserDefaults.h"

#include <cstdio>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/StoredDocument.h"

namespace voltaro {
namespace {

const Logger& log() {
  static const Logger logger("UserDefaults");
  return logger;
}

// get_if does not convert between alternatives, so a stored true read as an integer gives none,
// not 1.
template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue>& value) {
  if (value) {
    if (const auto* v = std::get_if<T>(&*value)) return *v;
  }
  return std::nullopt;
}

// Data is stored as {"data": "<hex>"} so that it stays apart from text.
constexpr std::string_view kDataKey = "data";

std::string toHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::optional<Bytes> fromHex(std::string_view hex) {
  // Two digits make a byte, so an odd count is refused; empty text passes and gives empty data,
  // not none.
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]);
    const int lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<DefaultsValue> decodeValue(const Json& json) {
  if (json.is_boolean()) return json.get<bool>();
  if (auto i = jsonAs<std::int64_t>(json)) return *i;
  if (json.is_string()) return json.get<std::string>();
  if (json.is_object()) {
    // {"data": "0aff"} gives the bytes 10 and 255. An object without text under that key, or with
    // text that isn't hex, falls through to none.
    if (auto hex = jsonField<std::string>(json, kDataKey).value) {
      if (auto bytes = fromHex(*hex)) return *bytes;
    }
  }
  return std::nullopt;
}

OrderedJson encodeValue(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> OrderedJson {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Bytes>) {
          OrderedJson object = OrderedJson::object();
          object[std::string(kDataKey)] = toHex(v);
          return object;
        } else {
          return v;
        }
      },
      value);
}

// Every value must read back: one this program never writes (a fraction, a
// list, data that isn't hex) makes the document damaged rather than being
// dropped silently by the next save.
std::optional<std::map<std::string, DefaultsValue, std::less<>>> decodeDefaults(std::string_view text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  std::map<std::string, DefaultsValue, std::less<>> values;
  for (const auto& [key, stored] : json->items()) {
    auto value = decodeValue(stored);
    if (!value) return std::nullopt;
    values[key] = std::move(*value);
  }
  return values;
}

}  // namespace

UserDefaults::ObserverId UserDefaults::addObserver(Observer observer) {
  // Ids count up and are not reused, so an id kept after its removal does not match a newer
  // observer.
  const ObserverId id = nextObserverId_++;
  observers_[id] = std::move(observer);
  return id;
}

void UserDefaults::removeObserver(ObserverId id) { observers_.erase(id); }

void UserDefaults::notify(const std::string& key) {
  // Copy: an observer may add or remove observers.
  const auto observers = observers_;
  // An observer removed during this round is still called in it, and one added waits for the next
  // change.
  for (const auto& [id, observer] : observers) observer(key);
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const { return typed<bool>(value(key)); }
std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
  return typed<std::int64_t>(value(key));
}
std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
  return typed<std::string>(value(key));
}
std::optional<Bytes> UserDefaults::dataValue(std::string_view key) const { return typed<Bytes>(value(key)); }

std::optional<DefaultsValue> MemoryUserDefaults::value(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryUserDefaults::set(std::string_view key, DefaultsValue value) {
  values_[std::string(key)] = std::move(value);
  // The new value is already in the map when observers read it, and the save has been tried by
  // then. An equal value is not filtered out: it saves and notifies again.
  didChange();
  notify(std::string(key));
}

void MemoryUserDefaults::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  didChange();
  notify(std::string(key));
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file, DiskSync& sync) : file_(std::move(file)), sync_(sync) {
  // Assigns the map directly, without didChange, so loading does not write the file back. A
  // missing or refused document leaves the map empty.
  if (auto loaded = loadDocument(file_, log(), decodeDefaults).value) values_ = std::move(*loaded);
}

std::optional<std::filesystem::path> FileUserDefaults::standardPath(std::string_view bundleIdentifier) {
  const auto config = xdgConfigHome();
  if (!config) return std::nullopt;
  return *config / std::string(bundleIdentifier) / "UserDefaults.json";
}

void FileUserDefaults::didChange() {
  OrderedJson document = OrderedJson::object();
  for (const auto& [key, value] : values_) document[key] = encodeValue(value);
  // The folder must exist before the write; if this step fails, the write is skipped and the
  // message below reports the reason.
  Status status = ensureDirectory(file_.parent_path(), 0700);
  // On the main thread: the rename keeps the file whole; only the first
  // version is flushed, off this thread.
  if (status.ok()) status = writeDocument(file_, dumpJson(document), sync_, Durability::firstWrite);
  if (!status.ok()) log().error("Couldn't save user defaults: %{public}s", status.description());
}

}  // namespace voltaro
