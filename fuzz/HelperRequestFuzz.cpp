// Any byte string a client sends decodes to a request or to none; what decodes
// is exactly the two bytes it re-encodes to.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "system/HelperProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto request = voltaro::decodeHelperRequest(bytes)) {
    if (voltaro::encodeHelperRequest(*request) != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) std::abort();
  }
  if (const auto reply = voltaro::decodeHelperReply(bytes)) {
    if (voltaro::encodeHelperReply(*reply) != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) std::abort();
  }
  return 0;
}
