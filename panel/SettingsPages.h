#pragma once

namespace voltaro {

// A page of the desktop's own settings the panel links to.
enum class SettingsPage { notifications, battery, bluetooth, loginItems };

// Opens the desktop's settings at a page. A page that cannot be opened has
// no link in the panel. Main thread only.
class SettingsPages {
 public:
  virtual ~SettingsPages() = default;
  virtual bool canOpen(SettingsPage page) const = 0;
  // Starts the settings program without waiting for it; false when it
  // could not be started (logged).
  virtual bool open(SettingsPage page) = 0;
};

}  // namespace voltaro
