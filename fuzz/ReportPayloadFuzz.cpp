// Any bytes from a peer read as a report or as none: no crash, no overread.
// A report that reads back encodes into a family payload within its limit.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/LinkPayloads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr voltaro::AbsoluteTime kMessageTime = 800'000'000;
  const auto report = voltaro::decodeReportPayload(std::span(data, size), kMessageTime);
  if (!report) return 0;
  const auto payload = voltaro::encodeFamilyPayload(voltaro::family({{report->device, *report}}), kMessageTime);
  if (payload.size() > voltaro::kFamilyPayloadLimitInBytes) std::abort();
  return 0;
}
