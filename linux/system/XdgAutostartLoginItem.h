#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "system/LoginItem.h"

namespace voltaro {

// The desktop entry that opens `executable` at login (Type=Application,
// Exec with the path quoted as the desktop entry format asks).
std::string autostartEntry(const std::filesystem::path& executable);

// The login item as an XDG autostart entry,
// "<autostart folder>/<bundle identifier>.desktop". On when the file exists
// and is not marked Hidden=true; approval is never needed.
class XdgAutostartLoginItem final : public LoginItemService {
 public:
  // `autostartFolder`: usually "$XDG_CONFIG_HOME/autostart"; none when there is no home.
  XdgAutostartLoginItem(std::optional<std::filesystem::path> autostartFolder, std::string bundleIdentifier,
                        std::filesystem::path executable);
  // The user's folder, this application and its own executable.
  static XdgAutostartLoginItem forThisApplication();

  ServiceStatus status() const override;
  Status registerItem() override;
  Status unregisterItem() override;
  void openApprovalSettings() override {}

  std::optional<std::filesystem::path> entryPath() const;

 private:
  std::optional<std::filesystem::path> folder_;
  std::string bundleIdentifier_;
  std::filesystem::path executable_;
};

}  // namespace voltaro
