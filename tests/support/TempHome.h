#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace voltaro::testing {

// A fresh temporary folder used as HOME, with the XDG variables pointing into
// it, for the lifetime of the object; the previous environment comes back after.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path configHome() const { return root_ / ".config"; }
  std::filesystem::path dataHome() const { return root_ / ".local/share"; }
  std::filesystem::path runtimeDir() const { return root_ / "run"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes `contents` to `path`, creating its folders.
void writeTextFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace voltaro::testing
