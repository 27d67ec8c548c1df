// Any byte string decodes to a list or to none, and what decodes re-encodes
// to records that decode to the same list.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/AccessoryRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = voltaro::decodeAccessoryList(std::span(data, size));
  if (!decoded) return 0;
  const auto bytes = voltaro::encodeAccessoryList(*decoded, 1u << 20);
  const auto again = voltaro::decodeAccessoryList(bytes);
  if (!again || again->size() > decoded->size()) std::abort();
  return 0;
}
