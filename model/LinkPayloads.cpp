/*
 * Translates between the link's bytes and the model: incoming reports become a DeviceReport, and a
 * Family becomes the payload to send. Both directions share the age field and the reading record,
 * so each append function must stay the mirror of its read function. No clock is read here; the
 * caller's reference time fixes what an age means. Decoding checks sizes before it slices, and
 * encoding writes the readings before the accessory lists, so lists never take their room.
 */
#include "model/LinkPayloads.h"

#include <algorithm>
#include <cmath>

#include "model/AccessoryRecords.h"

namespace voltaro {
namespace {

constexpr std::uint8_t kHighestLevel = 100;
constexpr std::uint8_t kReportVersion1 = 1;
constexpr std::uint8_t kReportVersion2 = 2;
// Reading, watch and list date after the header.
constexpr std::size_t kReportFixedSizeInBytes = 2 * kReadingRecordSizeInBytes + kAgeFieldSizeInBytes;
constexpr std::uint8_t kFamilyVersion = 1;
constexpr std::uint8_t kReadingSection = 0x01;
constexpr std::uint8_t kAccessorySection = 0x02;
// Section byte, kind, age and record length: 1 + 1 + 4 + 2 = 8 bytes, exactly the gap between the
// 468-byte budget and the 476-byte limit.
constexpr std::size_t kAccessorySectionHeaderSizeInBytes = 1 + 1 + kAgeFieldSizeInBytes + 2;

void appendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // The shift must be signed: the loop ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendUInt16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint32_t ageSeconds(AbsoluteTime date, AbsoluteTime reference) {
  const double difference = reference - date;
  if (!(difference > 0)) return 0;  // future dates, and NaN
  // Capping before the cast keeps the conversion in range, and keeps a very old date from being
  // written as kAbsentAge.
  if (difference >= static_cast<double>(kLongestAgeSeconds)) return kLongestAgeSeconds;
  return static_cast<std::uint32_t>(difference);  // drops the fraction
}

}  // namespace

void appendAgeField(std::vector<std::uint8_t>& out, std::optional<AbsoluteTime> date, AbsoluteTime reference) {
  appendUInt32(out, date ? ageSeconds(*date, reference) : kAbsentAge);
}

std::optional<AbsoluteTime> readAgeField(std::span<const std::uint8_t> bytes, AbsoluteTime reference) {
  if (bytes.size() != kAgeFieldSizeInBytes) return std::nullopt;
  std::uint32_t age = 0;
  for (const std::uint8_t byte : bytes) age = (age << 8) | byte;
  if (age == kAbsentAge) return std::nullopt;
  // The fraction dropped on writing is not recovered: an age of 90.7 s travels as 90, and against
  // a reference of 1000 reads back as 910.
  return reference - static_cast<double>(age);
}

void appendReadingRecord(std::vector<std::uint8_t>& out, const std::optional<BatteryReading>& reading,
                         AbsoluteTime reference) {
  if (!reading) {
    // A level byte of 0xFF is above kHighestLevel, so readReadingRecord() rejects this record on
    // its first byte already.
    out.insert(out.end(), {0xFF, 0x00});
    appendUInt32(out, kAbsentAge);
    return;
  }
  // Clamped before narrowing, since a level of 300 would otherwise wrap to 44 and look valid; it
  // is sent as 100.
  out.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(reading->level, 0, kHighestLevel)));
  out.push_back(rawValue(reading->state));
  appendAgeField(out, reading->updatedAt, reference);
}

std::optional<BatteryReading> readReadingRecord(std::span<const std::uint8_t> bytes, AbsoluteTime reference) {
  // The size test comes first because bytes[0] must not be read from an empty span.
  if (bytes.size() != kReadingRecordSizeInBytes || bytes[0] > kHighestLevel) return std::nullopt;
  const auto updatedAt = readAgeField(bytes.subspan(2, kAgeFieldSizeInBytes), reference);
  if (!updatedAt) return std::nullopt;
  return BatteryReading{bytes[0], chargeStateFromRaw(bytes[1]).value_or(ChargeState::unknown), *updatedAt};
}

std::optional<DeviceReport> decodeReportPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime) {
  if (payload.empty()) return std::nullopt;
  DeviceReport report;
  std::size_t header = 0;
  if (payload[0] == kReportVersion1) {
    report.device = DeviceKind::iPhone;
    header = 1;
  } else if (payload[0] == kReportVersion2) {
    if (payload.size() < 2) return std::nullopt;
    const auto device = deviceKindFromOrdinal(payload[1]);
    if (!device) return std::nullopt;
    report.device = *device;
    header = 2;
  } else {
    return std::nullopt;
  }
  // The checks above guarantee at least `header` bytes, so the unsigned subtraction cannot wrap.
  // With 16 fixed bytes, the shortest report is 17 bytes in version 1 and 18 in version 2.
  if (payload.size() - header < kReportFixedSizeInBytes) return std::nullopt;

  const auto body = payload.subspan(header);
  // An absent or unreadable reading just leaves its field empty; it does not reject the report,
  // unlike a bad accessory list below.
  report.reading = readReadingRecord(body.subspan(0, kReadingRecordSizeInBytes), messageTime);
  report.watch = readReadingRecord(body.subspan(kReadingRecordSizeInBytes, kReadingRecordSizeInBytes), messageTime);
  const auto listDate = readAgeField(body.subspan(2 * kReadingRecordSizeInBytes, kAgeFieldSizeInBytes), messageTime);
  // Decoded even when the list date is absent, so malformed records still fail the whole report.
  auto accessories = decodeAccessoryList(body.subspan(kReportFixedSizeInBytes));
  if (!accessories) return std::nullopt;
  if (listDate) report.accessories = AccessoryList{std::move(*accessories), *listDate};
  return report;
}

std::vector<std::uint8_t> encodeFamilyPayload(const Family& family, AbsoluteTime now) {
  std::vector<std::uint8_t> payload{kFamilyVersion};
  for (const DeviceKind kind : kAllDeviceKinds) {
    const auto it = family.readings.find(kind);
    if (it == family.readings.end()) continue;
    payload.push_back(kReadingSection);
    payload.push_back(ordinal(kind));
    appendReadingRecord(payload, it->second, now);
  }
  for (const DeviceKind kind : kAllDeviceKinds) {
    const auto it = family.accessories.find(kind);
    if (it == family.accessories.end()) continue;
    // Past the budget the subtraction below would wrap to a huge limit. For example, 17 bytes so
    // far leave 451 for records; a full list then ends at 17 + 8 + 451 = 476, and the next kind
    // with a list stops here.
    if (payload.size() > kFamilyAccessoryBudgetInBytes) break;
    const auto records =
        encodeAccessoryList(it->second.accessories, kFamilyAccessoryBudgetInBytes - payload.size());
    payload.reserve(payload.size() + kAccessorySectionHeaderSizeInBytes + records.size());
    payload.push_back(kAccessorySection);
    payload.push_back(ordinal(kind));
    appendAgeField(payload, it->second.updatedAt, now);
    // The length fits 16 bits because the records are limited to less than the 468-byte budget.
    appendUInt16(payload, static_cast<std::uint16_t>(records.size()));
    payload.insert(payload.end(), records.begin(), records.end());
  }
  return payload;
}

}  // namespace voltaro
