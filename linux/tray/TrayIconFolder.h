#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Log.h"

namespace voltaro {

// One size of the icon theme: `size` logical pixels drawn at `scale`.
struct IconThemeSize {
  int size = 0;
  int scale = 1;
  int pixels() const { return size * scale; }
  // "22x22" or "22x22@2".
  std::string folderName() const;
};

// The sizes tray hosts ask for, and twice the small ones for HiDPI panels.
inline constexpr std::array<IconThemeSize, 10> kIconThemeSizes{{
    {16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1}, {64, 1}, {16, 2}, {22, 2}, {24, 2}, {32, 2}}};

// The tray item's current picture as PNG files in an icon theme of our own,
// for hosts that load an item's icon by name (Ayatana's indicator service
// reads nothing else; Plasma, Waybar and Xfce take it at the size they
// draw instead of shrinking the largest pixmap):
//   <root>/hicolor/index.theme
//   <root>/hicolor/<size>x<size>[@2]/status/<name>.png
// Hosts cache icons by name, so every distinct picture gets a name of its
// own (from its pixels); the files of the picture before are removed once
// the new ones are written. `root` is the item's IconThemePath; it should end
// in "icons" (Plasma takes the folder above it as the application's name).
// The folder is emptied when the object is made and when it ends. Main
// thread only.
class TrayIconFolder {
 public:
  explicit TrayIconFolder(std::filesystem::path root);
  ~TrayIconFolder();
  TrayIconFolder(const TrayIconFolder&) = delete;
  TrayIconFolder& operator=(const TrayIconFolder&) = delete;

  // Writes the picture that `draw(pixels)` draws, square, at every size of
  // kIconThemeSizes and returns its icon name; the same pixels give the same
  // name without writing. None when a file couldn't be written (logged once
  // until a write succeeds); then the previous picture's files stay.
  std::optional<QString> publish(const std::function<QImage(int pixels)>& draw);

  const std::filesystem::path& root() const { return root_; }
  // The file of `name` at `size`.
  std::filesystem::path file(const QString& name, IconThemeSize size) const;

 private:
  bool writeIndex();
  void remove(const QString& name);

  Logger log_{"TrayItem"};
  std::filesystem::path root_;
  std::optional<QString> current_;
  bool hasIndex_ = false;
  bool hasLoggedFailure_ = false;
};

// $XDG_RUNTIME_DIR/<bundleIdentifier>/icons; none without a runtime folder.
std::optional<std::filesystem::path> trayIconFolderPath(const std::string& bundleIdentifier);

}  // namespace voltaro
