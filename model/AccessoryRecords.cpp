/*
 * Packs accessories into back-to-back byte records and unpacks them again. Encoding stops at a
 * record boundary when the budget runs out, while decoding rejects the whole input on a structural
 * error. Levels and kinds are treated more leniently: values out of range become absent or are
 * guessed from the name.
 */
#include "model/AccessoryRecords.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace voltaro {
namespace {

constexpr std::int64_t kHighestLevel = 100;

std::uint8_t levelByte(const std::optional<std::int64_t>& level) {
  if (!level) return kAbsentLevelByte;
  // Producers clamp already; this keeps a stray value from wrapping.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*level, 0, kHighestLevel));
}

// Bytes 101 to 255 all read as absent, which includes the 0xFF marker.
std::optional<std::int64_t> levelFromByte(std::uint8_t byte) {
  if (byte > kHighestLevel) return std::nullopt;
  return byte;
}

std::string shortenedName(std::string name) {
  while (name.size() > kAccessoryNameLimitInBytes) {
    std::string shorter = text::droppingLastCharacter(name);
    // Each pass must lose at least one byte, or the loop would not end.
    if (shorter.size() >= name.size()) shorter = name.substr(0, name.size() - 1);  // cannot happen with valid text
    name = std::move(shorter);
  }
  return name;
}

}  // namespace

std::vector<std::uint8_t> encodeAccessoryList(const std::vector<Accessory>& accessories, std::size_t budgetInBytes) {
  std::vector<std::uint8_t> bytes;
  for (const auto& accessory : accessories) {
    const std::string name = shortenedName(accessory.name);
    const std::size_t recordSize = kAccessoryRecordHeaderSizeInBytes + name.size();
    // Stops rather than skips, so the output covers an unbroken run from the front. With a budget
    // of 20, names of 5 and 10 bytes need 11 + 16 = 27, so only the first is written, even if a
    // later short one would fit.
    if (bytes.size() + recordSize > budgetInBytes) break;
    bytes.push_back(rawValue(accessory.kind));
    bytes.push_back(levelByte(accessory.level));
    bytes.push_back(levelByte(accessory.left));
    bytes.push_back(levelByte(accessory.right));
    bytes.push_back(levelByte(accessory.chargingCase));
    // Fits one byte because the name was cut to at most 40.
    bytes.push_back(static_cast<std::uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  return bytes;
}

std::optional<std::vector<Accessory>> decodeAccessoryList(std::span<const std::uint8_t> bytes) {
  std::vector<Accessory> accessories;
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // Compares what remains instead of adding to the offset; the offset never passes the size, so
    // the subtraction cannot wrap.
    if (bytes.size() - offset < kAccessoryRecordHeaderSizeInBytes) return std::nullopt;
    const auto header = bytes.subspan(offset, kAccessoryRecordHeaderSizeInBytes);
    const std::size_t nameLength = header[5];
    offset += kAccessoryRecordHeaderSizeInBytes;
    if (bytes.size() - offset < nameLength) return std::nullopt;
    const std::string_view rawName(reinterpret_cast<const char*>(bytes.data() + offset), nameLength);
    if (!text::isValidUtf8(rawName)) return std::nullopt;
    offset += nameLength;

    Accessory accessory;
    const auto kind = accessoryKindFromRaw(header[0]);
    // An unknown kind does not fail the list; like `other`, it falls back to a guess from the
    // name.
    accessory.kind = (!kind || *kind == Accessory::Kind::other) ? guessKind(rawName) : *kind;
    accessory.level = levelFromByte(header[1]);
    accessory.left = levelFromByte(header[2]);
    accessory.right = levelFromByte(header[3]);
    accessory.chargingCase = levelFromByte(header[4]);
    accessory.name = text::trimmed(rawName);
    accessories.push_back(std::move(accessory));
  }
  // Empty input gives an empty list, not none.
  return accessories;
}

}  // namespace voltaro
