#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltaro {

// What the tray host does with an item, as far as our picture depends on it.
// Hosts differ where the protocol leaves them free: KDE Plasma (its watcher
// lives in kded), Xfce's panel, Waybar and swaybar never draw XAyatanaLabel;
// GNOME Shell's extension and Ayatana's indicator service do. Waybar draws a
// pixmap wider than tall at its height; Plasma and Xfce shrink it into a
// square and swaybar drops it.
struct TrayHostTraits {
  bool showsLabel = true;
  bool takesWidePixmaps = false;
  bool operator==(const TrayHostTraits&) const = default;
};

// The traits of the host whose program (the file name of its executable, as
// in argv[0]) owns the StatusNotifierWatcher name. An unknown program is
// taken to show the label and to want squares, as the protocol promises.
TrayHostTraits trayHostTraits(std::string_view program);

// The file name in argv[0] of the process, from /proc/<pid>/cmdline under
// `procRoot`; none when it can't be read.
std::optional<std::string> processProgram(unsigned pid, const std::string& procRoot = "/proc");

}  // namespace voltaro
