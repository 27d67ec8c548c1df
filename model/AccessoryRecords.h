#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/Accessory.h"

// The compact accessory record of the Bluetooth link, concatenated with no
// separator or count:
//   0  kind raw value
//   1  level          (0xFF when absent)
//   2  left           (0xFF when absent)
//   3  right          (0xFF when absent)
//   4  charging case  (0xFF when absent)
//   5  n = name length in bytes
//   6  n bytes of UTF-8 name

namespace voltaro {

inline constexpr std::size_t kAccessoryRecordHeaderSizeInBytes = 6;
inline constexpr std::size_t kAccessoryNameLimitInBytes = 40;
inline constexpr std::uint8_t kAbsentLevelByte = 0xFF;

// Records for `accessories` in order, names shortened by whole characters to
// at most 40 bytes; stops before the first record that would exceed
// `budgetInBytes`. May be empty.
std::vector<std::uint8_t> encodeAccessoryList(const std::vector<Accessory>& accessories, std::size_t budgetInBytes);

// None when the bytes are malformed (a short header or name, invalid UTF-8).
std::optional<std::vector<Accessory>> decodeAccessoryList(std::span<const std::uint8_t> bytes);

}  // namespace voltaro
