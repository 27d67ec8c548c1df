/*
 * Turns battery readings and accessory lists into link payloads and back. Both kinds start with a
 * version byte, which the decoders check before they trust the rest; list records themselves are
 * handed to the accessory record codec.
 */
#include "hub/LinkMessages.h"

#include <algorithm>

#include "model/AccessoryRecords.h"

namespace voltaro {

std::vector<std::uint8_t> encodeReadingMessage(const std::optional<BatteryReading>& reading) {
  if (!reading) return {kReadingMessageVersion, kAbsentLevelByte, 0x00};
  // Clamping comes before the narrowing cast, which would wrap 256 to 0. A level of 130 goes out
  // as 100, which the decoder still accepts.
  const auto level = static_cast<std::uint8_t>(std::clamp<std::int64_t>(reading->level, 0, 100));
  return {kReadingMessageVersion, level, rawValue(reading->state)};
}

std::optional<ReadingMessage> decodeReadingMessage(std::span<const std::uint8_t> payload, AbsoluteTime messageTime) {
  if (payload.size() != kReadingMessageSizeInBytes || payload[0] != kReadingMessageVersion) return std::nullopt;
  // Must precede the range check, which would reject FF (255). The result is a valid message
  // without a reading, unlike nullopt.
  if (payload[1] == kAbsentLevelByte) return ReadingMessage{};
  if (payload[1] > 100) return std::nullopt;
  const ChargeState state = chargeStateFromRaw(payload[2]).value_or(ChargeState::unknown);
  return ReadingMessage{BatteryReading{payload[1], state, messageTime}};
}

std::vector<std::uint8_t> encodeListPayload(const std::vector<Accessory>& accessories) {
  std::vector<std::uint8_t> payload{kListPayloadVersion};
  const auto records = encodeAccessoryList(accessories, kListRecordBudgetInBytes);
  payload.insert(payload.end(), records.begin(), records.end());
  return payload;
}

std::optional<std::vector<Accessory>> decodeListPayload(std::span<const std::uint8_t> payload) {
  if (payload.empty() || payload[0] != kListPayloadVersion) return std::nullopt;
  return decodeAccessoryList(payload.subspan(1));
}

}  // namespace voltaro
