#pragma once

#include <memory>
#include <string>
#include <variant>

#include "base/MainLoop.h"
#include "linux/system/HelperEndpoint.h"
#include "system/ChargeLimitBackend.h"
#include "system/HelperConnection.h"
#include "system/HelperProtocol.h"

namespace voltaro {

// The helper's answer, or why it could not be had.
using HelperResult = std::variant<bool, std::string>;

// Sends one request over a new connection and waits up to `timeoutSeconds`
// for the reply. Refuses a helper that fails `endpoint.helperRule`. Blocks:
// call it off the main thread.
HelperResult sendHelperRequest(const HelperEndpoint& endpoint, const HelperRequest& request, double timeoutSeconds);

// Connections whose requests wait for their replies on the loop.
class SocketHelperConnector final : public HelperConnector {
 public:
  SocketHelperConnector(MainLoop& loop, HelperEndpoint endpoint) : loop_(loop), endpoint_(std::move(endpoint)) {}
  std::unique_ptr<HelperConnection> connect(std::function<void()> onInvalidated) override;

 private:
  MainLoop& loop_;  // non-owned
  HelperEndpoint endpoint_;
};

// The application's side of the charge limit: reads the threshold in sysfs,
// sets it through the helper (writing needs root). Null without a threshold file.
std::unique_ptr<ChargeLimitBackend> makeHelperChargeLimit(const std::filesystem::path& powerSupplyRoot,
                                                          HelperEndpoint endpoint);

}  // namespace voltaro
