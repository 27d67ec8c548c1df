#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/DiskSync.h"

namespace voltaro {

using Bytes = std::vector<std::uint8_t>;
using DefaultsValue = std::variant<bool, std::int64_t, std::string, Bytes>;

// The user's preferences, a persistent key–value store. Defaults are applied
// by the reader (`boolValue(key, fallback)`), never written. Writes notify the
// observers of this process synchronously, on the calling (main) thread.
class UserDefaults {
 public:
  using Observer = std::function<void(const std::string& key)>;
  using ObserverId = std::uint64_t;

  virtual ~UserDefaults() = default;

  // None when the key was never set (or was removed).
  virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, DefaultsValue value) = 0;
  virtual void remove(std::string_view key) = 0;

  ObserverId addObserver(Observer observer);
  void removeObserver(ObserverId id);

  // Typed reads; a value of another type counts as absent.
  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<std::int64_t> integerValue(std::string_view key) const;
  std::optional<std::string> stringValue(std::string_view key) const;
  std::optional<Bytes> dataValue(std::string_view key) const;

  bool boolValue(std::string_view key, bool fallback) const { return boolValue(key).value_or(fallback); }
  std::int64_t integerValue(std::string_view key, std::int64_t fallback) const {
    return integerValue(key).value_or(fallback);
  }

 protected:
  void notify(const std::string& key);

 private:
  std::map<ObserverId, Observer> observers_;
  ObserverId nextObserverId_ = 1;
};

// Keeps the values in memory; subclasses persist them in didChange().
class MemoryUserDefaults : public UserDefaults {
 public:
  std::optional<DefaultsValue> value(std::string_view key) const override;
  void set(std::string_view key, DefaultsValue value) override;
  void remove(std::string_view key) override;

 protected:
  virtual void didChange() {}
  std::map<std::string, DefaultsValue, std::less<>> values_;
};

// Keeps the values in one JSON file, read at construction and rewritten
// atomically on every change; `sync` flushes its first version to disk. An unreadable file reads as empty (logged and
// set aside, see StoredDocument.h); a failed
// save logs "Couldn't save user defaults: …" and keeps the change in memory.
class FileUserDefaults final : public MemoryUserDefaults {
 public:
  FileUserDefaults(std::filesystem::path file, DiskSync& sync);

  // "<XDG config>/<bundleIdentifier>/UserDefaults.json", or none without a home.
  static std::optional<std::filesystem::path> standardPath(std::string_view bundleIdentifier);

 protected:
  void didChange() override;

 private:
  std::filesystem::path file_;
  DiskSync& sync_;  // non-owned
};

}  // namespace voltaro
