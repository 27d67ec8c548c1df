#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Time.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"

// Payloads of the Mac's own messages (see docs/link-format.md):
//   reading  02, level or FF, state ordinal or 00           (3 bytes)
//   list     01, compact accessory records, at most 476 bytes

namespace voltaro {

inline constexpr std::size_t kReadingMessageSizeInBytes = 3;
inline constexpr std::uint8_t kReadingMessageVersion = 0x02;
inline constexpr std::uint8_t kListPayloadVersion = 0x01;
inline constexpr std::size_t kListRecordBudgetInBytes = 475;

std::vector<std::uint8_t> encodeReadingMessage(const std::optional<BatteryReading>& reading);

// What a reading message says: the Mac's reading, dated at the message time,
// or none when the Mac had none.
struct ReadingMessage {
  std::optional<BatteryReading> reading;

  bool operator==(const ReadingMessage&) const = default;
};

// None unless exactly 3 bytes starting 02 with a level of 0–100 or FF; an
// unknown state ordinal reads as `unknown`.
std::optional<ReadingMessage> decodeReadingMessage(std::span<const std::uint8_t> payload, AbsoluteTime messageTime);

// Accessories in list order, as many as fit in 475 bytes of records.
std::vector<std::uint8_t> encodeListPayload(const std::vector<Accessory>& accessories);
// None unless 01 followed by well-formed records.
std::optional<std::vector<Accessory>> decodeListPayload(std::span<const std::uint8_t> payload);

}  // namespace voltaro
