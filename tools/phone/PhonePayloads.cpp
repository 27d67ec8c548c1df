/*
 * Builds the report payload that a phone sends and takes apart the family payload that it
 * receives. Both depend on a reference time, because dates travel as ages: the encoder measures
 * them against `now`, and the decoder turns them back with the message time. The decoder works on
 * a shrinking span and checks the length before each read, so one malformed section rejects the
 * whole payload.
 */
#include "tools/phone/PhonePayloads.h"

#include <limits>

#include "model/AccessoryRecords.h"
#include "model/LinkPayloads.h"

namespace voltaro::phone {
namespace {

constexpr std::uint8_t kFamilyVersion = 0x01;
constexpr std::uint8_t kReadingSection = 0x01;
constexpr std::uint8_t kAccessorySection = 0x02;
constexpr std::size_t kAccessorySectionHeaderSizeInBytes = 2 + kAgeFieldSizeInBytes + 2;

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeReportPayload(const DeviceReport& report, AbsoluteTime now,
                                                             std::uint8_t version) {
  std::vector<std::uint8_t> payload{version};
  // Version 2 names its device in the byte after the version. Version 1 has nowhere to put it, so
  // any other device is refused here instead of being sent as an iPhone.
  if (version == kReportVersion2) {
    payload.push_back(ordinal(report.device));
  } else if (version != kReportVersion1 || report.device != DeviceKind::iPhone) {
    return std::nullopt;
  }
  appendReadingRecord(payload, report.reading, now);
  appendReadingRecord(payload, report.watch, now);
  // The list has no count before it and runs to the end of the payload. An absent list is
  // therefore an empty age field with nothing after it, while an empty list still has its date.
  if (!report.accessories) {
    appendAgeField(payload, std::nullopt, now);
    return payload;
  }
  appendAgeField(payload, report.accessories->updatedAt, now);
  const auto records = encodeAccessoryList(report.accessories->accessories, std::numeric_limits<std::size_t>::max());
  payload.insert(payload.end(), records.begin(), records.end());
  return payload;
}

std::optional<Family> decodeFamilyPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime) {
  if (payload.empty() || payload[0] != kFamilyVersion) return std::nullopt;
  Family family;
  std::span<const std::uint8_t> rest = payload.subspan(1);
  while (!rest.empty()) {
    if (rest.size() < 2) return std::nullopt;
    const auto kind = deviceKindFromOrdinal(rest[1]);
    if (!kind) return std::nullopt;
    if (rest[0] == kReadingSection) {
      if (rest.size() < 2 + kReadingRecordSizeInBytes) return std::nullopt;
      // A record that yields no reading leaves the device out of the map, but its bytes are still
      // stepped over. A later section for the same kind replaces an earlier reading.
      if (auto reading = readReadingRecord(rest.subspan(2, kReadingRecordSizeInBytes), messageTime)) {
        family.readings[*kind] = *reading;
      }
      rest = rest.subspan(2 + kReadingRecordSizeInBytes);
    } else if (rest[0] == kAccessorySection) {
      if (rest.size() < kAccessorySectionHeaderSizeInBytes) return std::nullopt;
      const auto date = readAgeField(rest.subspan(2, kAgeFieldSizeInBytes), messageTime);
      // Big-endian length of the list in bytes, not in accessories: 0x01 0x2C gives 300. The fixed
      // indexes 6 and 7 follow a four-byte age field, so they must move if kAgeFieldSizeInBytes
      // changes.
      const std::size_t count = static_cast<std::size_t>(rest[6] << 8 | rest[7]);
      if (rest.size() < kAccessorySectionHeaderSizeInBytes + count) return std::nullopt;
      auto accessories = decodeAccessoryList(rest.subspan(kAccessorySectionHeaderSizeInBytes, count));
      if (!accessories) return std::nullopt;
      // A list without a date is dropped, though only after it has decoded, so bad records fail
      // the payload even when undated.
      if (date) family.accessories[*kind] = AccessoryList{std::move(*accessories), *date};
      rest = rest.subspan(kAccessorySectionHeaderSizeInBytes + count);
    } else {
      return std::nullopt;
    }
  }
  return family;
}

}  // namespace voltaro::phone
