/*
 * Turns one request datagram into one action and one reply byte. answerHelperRequest decodes the
 * bytes and hands the request to the Switcher, which runs the tool or calls the charge-limit
 * backend. A failed launch, a refused limit and an absent backend all become a false reply, while
 * undecodable bytes get no reply.
 */
#include "system/LowPowerHelper.h"

#include <algorithm>

#include "system/HelperProtocol.h"

namespace voltaro {
bool Switcher::setLowPowerMode(bool on) {
  ProcessRequest request;
  request.executable = toolPath_;
  request.arguments = {"-a", "lowpowermode", on ? "1" : "0"};
  request.capturesOutput = false;
  request.discardsErrors = false;
  ProcessOutcome outcome = runner_.run(request);
  if (outcome.launchError) {
    log_.error("Couldn't run pmset: %{public}s", *outcome.launchError);
    return false;
  }
  bool done = outcome.exitStatus == 0;
  log_.log("Low Power Mode %{public}s: %{public}s", on ? "on" : "off", done ? "done" : "failed");
  return done;
}

bool Switcher::setChargeLimit(std::uint8_t limit) {
  if (!chargeLimit_) {
    log_.error("Couldn't set the charge limit to %ld: %{public}s", limit, "this battery has no charge limit");
    return false;
  }
  if (limit != kNoChargeLimit) {
    // The list is read anew for each request, and no list counts as an empty one, so then only 100
    // gets through.
    std::vector<std::int64_t> offered = chargeLimit_->offeredLimits().value_or(std::vector<std::int64_t>{});
    if (std::find(offered.begin(), offered.end(), limit) == offered.end()) {
      log_.error("Couldn't set the charge limit to %ld: %{public}s", limit, "not an offered limit");
      return false;
    }
  }
  bool accepted = chargeLimit_->setLimit(limit).value_or(false);
  log_.log("Charge limit %ld: %{public}s", limit, accepted ? "done" : "failed");
  return accepted;
}

std::optional<std::vector<std::uint8_t>> answerHelperRequest(Switcher& switcher,
                                                             std::span<const std::uint8_t> request) {
  std::optional<HelperRequest> decoded = decodeHelperRequest(request);
  if (!decoded) return std::nullopt;
  if (const auto* lowPower = std::get_if<SetLowPowerModeRequest>(&*decoded)) {
    return encodeHelperReply(switcher.setLowPowerMode(lowPower->on));
  }
  // std::get throws on the wrong alternative; this holds because the variant has just two and the
  // other was handled above.
  return encodeHelperReply(switcher.setChargeLimit(std::get<SetChargeLimitRequest>(*decoded).limit));
}

}  // namespace voltaro
