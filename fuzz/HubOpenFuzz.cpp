// open, openReport and openCodeOffer with a fixed key. The first byte picks
// the road: arbitrary sealed bytes (only the length and tag checks run), or
// the rest sealed first so the payload decoders behind open run too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hub/CodeOffer.h"
#include "hub/DeviceReportChannel.h"

namespace {

const voltaro::PrivateChannel& channel() {
  static const voltaro::PrivateChannel instance = [] {
    voltaro::PrivateChannel c;
    for (std::size_t i = 0; i < c.key.size(); ++i) c.key[i] = static_cast<std::uint8_t>(i * 13);
    return c;
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const voltaro::AbsoluteTime now = 800'000'000;
  if (data[0] % 2 == 0) {
    for (std::uint8_t kind = 0; kind < 5; ++kind) {
      (void)channel().open(rest, static_cast<voltaro::MessageKind>(kind), now);
    }
    (void)voltaro::openReport(rest, now, channel());
    (void)voltaro::openCodeOffer(rest, now, channel());
    return 0;
  }
  const std::uint8_t nonce[12] = {};
  const auto report = channel().sealWithNonce(rest, voltaro::MessageKind::phoneReport, now - 30, nonce);
  const auto offer = channel().sealWithNonce(rest, voltaro::MessageKind::codeOffer, now - 30, nonce);
  if (!report || !offer) std::abort();
  const auto opened = channel().open(*report, voltaro::MessageKind::phoneReport, now);
  if (!opened || !std::equal(opened->payload.begin(), opened->payload.end(), rest.begin(), rest.end())) std::abort();
  (void)voltaro::openReport(*report, now, channel());
  const auto codeOffer = voltaro::openCodeOffer(*offer, now, channel());
  if (codeOffer && codeOffer->secret.size() != 32) std::abort();
  return 0;
}
