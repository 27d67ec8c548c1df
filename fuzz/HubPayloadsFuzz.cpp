// The payload decoders of the link and the pairing parsers, fed directly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/Json.h"
#include "hub/CodeOffer.h"
#include "hub/LinkMessages.h"
#include "hub/Pairing.h"
#include "model/LinkPayloads.h"
#include "tools/phone/PhonePayloads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // A fixed time keeps a run repeatable: the same input gives the decoders the same arguments.
  const voltaro::AbsoluteTime time = 800'000'000;
  (void)voltaro::decodeReadingMessage(bytes, time);
  (void)voltaro::decodeListPayload(bytes);
  (void)voltaro::decodeCodeOfferPayload(bytes, time);
  (void)voltaro::decodeReportPayload(bytes, time);
  (void)voltaro::phone::decodeFamilyPayload(bytes, time);
  // The text view shares the input's bytes without a copy and relies on its length, as no
  // terminating zero is promised.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)voltaro::pairingFromURL(text);
  // pairingFromJson takes a parsed value, so it runs only for valid JSON.
  if (const auto json = voltaro::parseJson(text)) (void)voltaro::pairingFromJson(*json);
  return 0;
}
