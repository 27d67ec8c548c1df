#pragma once

#include <functional>

namespace voltaro {

// What the desktop asks of applications' colours.
enum class ColorScheme { noPreference, dark, light };

// The desktop's colour scheme. Read on the main thread; until the desktop
// answers, or when it never does, there is no preference.
class ColorSchemeSetting {
 public:
  virtual ~ColorSchemeSetting() = default;
  virtual ColorScheme colorScheme() const = 0;

  // Called on the main thread after colorScheme() changed.
  std::function<void()> onChanged;
};

}  // namespace voltaro
