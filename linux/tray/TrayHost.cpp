#include "linux/tray/TrayHost.h"

#include <array>

#include "base/Files.h"

namespace voltaro {
namespace {

struct KnownHost {
  std::string_view program;
  TrayHostTraits traits;
};

constexpr TrayHostTraits kNoLabelWide{false, true};
constexpr TrayHostTraits kNoLabelSquare{false, false};
constexpr TrayHostTraits kLabel{true, false};

constexpr std::array<KnownHost, 10> kKnownHosts{{
    // Plasma's tray draws every icon in a square cell, a wide one shrunk
    // to fit it.
    {"plasmashell", kNoLabelSquare},
    {"kded5", kNoLabelSquare},
    {"kded6", kNoLabelSquare},
    // Xfce's panel shrinks any pixmap larger than its icon size to fit a
    // square; it runs a plugin outside its process through the wrapper.
    {"xfce4-panel", kNoLabelSquare},
    {"wrapper-2.0", kNoLabelSquare},
    {"waybar", kNoLabelWide},
    {"swaybar", kNoLabelSquare},
    {"gnome-shell", kLabel},
    {"ayatana-indicator-application-service", kLabel},
    {"indicator-application-service", kLabel},
}};

}  // namespace

TrayHostTraits trayHostTraits(std::string_view program) {
  for (const KnownHost& host : kKnownHosts) {
    if (host.program == program) return host.traits;
  }
  return kLabel;
}

std::optional<std::string> processProgram(unsigned pid, const std::string& procRoot) {
  const RegularFileRead read = readRegularFile(procRoot + "/" + std::to_string(pid) + "/cmdline");
  if (read.outcome != RegularFileRead::Outcome::read) return std::nullopt;
  const std::string first = read.text.substr(0, read.text.find('\0'));
  const std::string program = first.substr(first.find_last_of('/') + 1);
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace voltaro
