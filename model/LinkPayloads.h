#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Time.h"
#include "model/BatteryReading.h"
#include "model/DeviceReport.h"

// Binary forms of the Bluetooth link, big-endian, each read and written against
// a reference time: the sender's clock when writing, the message time when
// reading. Dates travel as whole-second ages before that reference.
//
// Age field (4): reference − date in whole seconds, 0 for future dates, at most
//   FF FF FF FE; FF FF FF FF = no date.
// Reading record (6): level 0–100, charge state ordinal, age of updatedAt;
//   no reading = FF 00 FF FF FF FF.
// Report payload: version (1 or 2), [v2: device ordinal], reading record,
//   watch record, age of the list date, compact accessory records to the end.
//   Version 1 is always an iPhone.
// Family payload: 01, then reading sections 01 kind record(6) and accessory
//   sections 02 kind age(4) n(2) records(n), kinds in ordinal order.

namespace voltaro {

inline constexpr std::size_t kAgeFieldSizeInBytes = 4;
inline constexpr std::size_t kReadingRecordSizeInBytes = 6;
inline constexpr std::uint32_t kAbsentAge = 0xFFFFFFFF;
inline constexpr std::uint32_t kLongestAgeSeconds = 0xFFFFFFFE;
// Accessory sections start at or before this length and stop their records there.
inline constexpr std::size_t kFamilyAccessoryBudgetInBytes = 468;
inline constexpr std::size_t kFamilyPayloadLimitInBytes = 476;

void appendAgeField(std::vector<std::uint8_t>& out, std::optional<AbsoluteTime> date, AbsoluteTime reference);
// None for FF FF FF FF or anything but exactly 4 bytes.
std::optional<AbsoluteTime> readAgeField(std::span<const std::uint8_t> bytes, AbsoluteTime reference);

void appendReadingRecord(std::vector<std::uint8_t>& out, const std::optional<BatteryReading>& reading,
                         AbsoluteTime reference);
// None unless exactly 6 bytes with a level of at most 100 and a date; unknown
// state ordinals read as `unknown`.
std::optional<BatteryReading> readReadingRecord(std::span<const std::uint8_t> bytes, AbsoluteTime reference);

// None for anything malformed; the accessory records are dropped when the
// list date is absent.
std::optional<DeviceReport> decodeReportPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime);

// At most 476 bytes; accessory lists that do not fit are cut or left out.
std::vector<std::uint8_t> encodeFamilyPayload(const Family& family, AbsoluteTime now);

}  // namespace voltaro
