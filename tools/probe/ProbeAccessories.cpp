// voltaro-probe accessories [--json]: runs the accessory reader once with the
// configured tools and prints what it found.

#include <cstdio>
#include <string>
#include <vector>

#include "accessories/MacAccessories.h"
#include "base/Json.h"
#include "linux/accessories/AccessoryToolRunner.h"
#include "linux/process/PosixProcessRunner.h"
#include "testing/ManualLoop.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

const char* kindName(Accessory::Kind kind) {
  switch (kind) {
    case Accessory::Kind::other: return "other";
    case Accessory::Kind::headphones: return "headphones";
    case Accessory::Kind::speaker: return "speaker";
    case Accessory::Kind::keyboard: return "keyboard";
    case Accessory::Kind::mouse: return "mouse";
    case Accessory::Kind::trackpad: return "trackpad";
    case Accessory::Kind::gameController: return "gameController";
    case Accessory::Kind::pencil: return "pencil";
  }
  return "other";
}

std::string levelText(const char* label, const std::optional<std::int64_t>& level) {
  return level ? std::string(" ") + label + std::to_string(*level) + "%" : std::string();
}

int runAccessories(const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg != "--json") {
      std::fprintf(stderr, "voltaro-probe accessories: unknown option %s\nusage: voltaro-probe accessories [--json]\n",
                   arg.c_str());
      return 2;
    }
    json = true;
  }

  PosixProcessRunner processes;
  AccessoryToolRunner tools(processes, accessoryToolsFolder());
  ManualLoop loop(wallClockNow());
  MacAccessories reader(loop, tools);
  MacAccessories::Result result;
  AbsoluteTime readAt = 0;
  reader.read([&](MacAccessories::Result r) {
    result = std::move(r);
    readAt = wallClockNow();
  });
  loop.runUntilIdle();  // runs the background work here, then hands the result back

  if (json) {
    const std::string text = result ? dumpJson(toJson(AccessoryList{*result, readAt})) : "null";
    std::printf("%s\n", text.c_str());
    return result ? 0 : 1;
  }
  if (!result) {
    std::printf("no result: the Bluetooth report could not be read (tools in %s)\n",
                accessoryToolsFolder().c_str());
    return 1;
  }
  if (result->empty()) std::printf("no connected accessories\n");
  for (const auto& accessory : *result) {
    std::printf("%s (%s)%s%s%s%s\n", accessory.name.c_str(), kindName(accessory.kind),
                levelText("", accessory.level).c_str(), levelText("left ", accessory.left).c_str(),
                levelText("right ", accessory.right).c_str(), levelText("case ", accessory.chargingCase).c_str());
  }
  return 0;
}

const bool registered = registerProbeCommand(
    {"accessories", "runs the Bluetooth accessory reader once (--json: the AccessoryList JSON)", runAccessories});

}  // namespace
}  // namespace voltaro::probe
