/*
 * Keeps keychain items in one JSON document and holds no copy in memory: each lookup or change
 * reads the file afresh. A change edits the decoded list, turns it back into text with
 * prepareItems() and replaces the whole file through save(). Each save also counts a flush in
 * flight; flushed() counts it down and, at zero, runs the callbacks that afterChangesReachDisk()
 * has queued.
 */
#include "linux/hub/FileKeychain.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/StoredDocument.h"
#include "hub/Crypto.h"

namespace voltaro {
namespace {

const Logger kLog("PairingStore");

constexpr unsigned kFolderMode = 0700;

struct Item {
  KeychainQuery query;
  std::vector<std::uint8_t> data;
};

// All or nothing: one entry with a missing field or bad base64 rejects the whole text. Skipping
// just that entry would lose it for good at the next save, which writes only the decoded items. An
// empty "items" array is valid and gives an empty list.
std::optional<std::vector<Item>> decodeItems(std::string_view text) {
  const auto json = parseJson(text);
  const auto list = json ? jsonField<Json>(*json, "items").value : std::nullopt;
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<Item> items;
  for (const Json& entry : *list) {
    JsonDecoder decoder(entry);
    Item item;
    item.query.itemClass = decoder.required<std::string>("class");
    item.query.service = decoder.required<std::string>("service");
    item.query.account = decoder.required<std::string>("account");
    const auto data = crypto::base64Decode(decoder.required<std::string>("data"));
    // One check after the four reads covers them all, and nothing from the entry is kept before
    // it.
    if (!decoder.ok() || !data) return std::nullopt;
    item.data = *data;
    items.push_back(std::move(item));
  }
  return items;
}

// The items; none only when this process could not open the file now. A
// damaged file has been set aside and reads as empty.
std::optional<std::vector<Item>> readItems(const std::filesystem::path& file) {
  auto loaded = loadDocument(file, kLog, decodeItems);
  // This case must stay apart from an empty list: add() would otherwise write a file with only its
  // new item over the ones that could not be read.
  if (loaded.status == DocumentStatus::unavailable) return std::nullopt;
  return std::move(loaded.value).value_or(std::vector<Item>{});
}

// The file's text, once the folder is ready for it; none (logged) when it can't be.
std::optional<std::string> prepareItems(const std::filesystem::path& folder, const std::vector<Item>& items) {
  if (const Status made = ensureDirectory(folder, kFolderMode); !made.ok()) {
    kLog.error("Couldn't create the keychain folder: %{public}s", made.description());
    return std::nullopt;
  }
  // The folder may predate us with looser rights; it holds secrets.
  if (::chmod(folder.c_str(), kFolderMode) != 0) {
    kLog.error("Couldn't restrict the keychain folder: %{public}s", std::strerror(errno));
    return std::nullopt;
  }
  OrderedJson list = OrderedJson::array();
  for (const Item& item : items) {
    OrderedJson entry = OrderedJson::object();
    entry["class"] = item.query.itemClass;
    entry["service"] = item.query.service;
    entry["account"] = item.query.account;
    entry["data"] = crypto::base64Encode(item.data);
    list.push_back(std::move(entry));
  }
  OrderedJson document = OrderedJson::object();
  document["items"] = std::move(list);
  return dumpJson(document);
}

}  // namespace

// The rename keeps the file whole; the flush that makes the pairing survive a
// power cut runs off the main thread, and afterChangesReachDisk waits for it.
std::int32_t FileKeychain::save(const std::string& text) {
  // Counted before the write begins, so the matching flushed() finds its own count however early
  // it comes. The counter is unsigned and would wrap below zero.
  ++flushesInFlight_;
  const Status written =
      writeDocument(file(), text, sync_, Durability::everyWrite, lifetime_.guard([this](const Status&) { flushed(); }));
  if (!written.ok()) {
    // A failed write takes its own count back. Callbacks already waiting belong to earlier
    // flushes, whose completion still runs them.
    --flushesInFlight_;
    kLog.error("Couldn't save the keychain file: %{public}s", written.description());
    return kKeychainIOError;
  }
  return kKeychainSuccess;
}

// With two saves in flight, the first completion brings the count from 2 to 1 and returns; the
// second brings it to 0 and runs everything that waits. The list is emptied before the loop, so a
// callback may queue another one without changing the vector being walked.
void FileKeychain::flushed() {
  if (--flushesInFlight_ > 0) return;
  for (auto& done : std::exchange(waiting_, {})) done();
}

void FileKeychain::afterChangesReachDisk(std::function<void()> done) {
  // With nothing in flight the callback runs inside this call, so a caller must be ready for it
  // before the call returns.
  if (flushesInFlight_ == 0) {
    done();
    return;
  }
  waiting_.push_back(std::move(done));
}

std::optional<std::filesystem::path> FileKeychain::standardFolder(std::string_view bundleIdentifier) {
  const auto data = xdgDataHome();
  if (!data) return std::nullopt;
  return *data / std::string(bundleIdentifier) / "Keychain";
}

KeychainResult FileKeychain::copyMatching(const KeychainQuery& query) {
  const auto items = readItems(file());
  // A file that can't be opened now is an I/O error, not a missing item, so the caller can tell
  // "no pairing" from "unknown".
  if (!items) return {kKeychainIOError, std::nullopt};
  for (const Item& item : *items) {
    if (item.query == query) return {kKeychainSuccess, item.data};
  }
  return {kKeychainItemNotFound, std::nullopt};
}

std::int32_t FileKeychain::deleteItem(const KeychainQuery& query) {
  auto items = readItems(file());
  if (!items) return kKeychainIOError;
  const auto removed = std::erase_if(*items, [&](const Item& item) { return item.query == query; });
  // Nothing matched, so return before any write: the file stays untouched and no flush is started.
  if (removed == 0) return kKeychainItemNotFound;
  const auto text = prepareItems(folder_, *items);
  return text ? save(*text) : kKeychainIOError;
}

std::int32_t FileKeychain::add(const KeychainQuery& query, std::span<const std::uint8_t> data) {
  auto items = readItems(file());
  if (!items) return kKeychainIOError;
  for (const Item& item : *items) {
    // An existing item is never overwritten. To replace one, call deleteItem() first and then
    // add().
    if (item.query == query) return -25299;  // errSecDuplicateItem
  }
  // The new item exists only in this local list until save() succeeds; if the folder can't be
  // prepared, the file remains as it was.
  items->push_back(Item{query, std::vector<std::uint8_t>(data.begin(), data.end())});
  const auto text = prepareItems(folder_, *items);
  return text ? save(*text) : kKeychainIOError;
}

}  // namespace voltaro
