// Runs the helper role with a test's endpoint:
//   voltaro-test-helper <socket> <client executable> <tool> <power supply root>
#include <cstdio>

#include "linux/system/LowPowerHelperServer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: voltaro-test-helper socket client tool power-supply-root\n");
    return 64;
  }
  voltaro::LowPowerHelperSettings settings;
  settings.endpoint.socketPath = argv[1];
  settings.endpoint.clientRule = {argv[2], std::nullopt, true};
  settings.toolPath = argv[3];
  settings.powerSupplyRoot = argv[4];
  return voltaro::runLowPowerHelper(settings);
}
