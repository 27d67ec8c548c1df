/*
 * Moves the process into a private home folder and back: the constructor makes the folder, saves
 * four variables and only then points them inside it, and the destructor restores them and deletes
 * the folder. The environment belongs to the whole process, so overlapping objects must end in
 * reverse order.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace voltaro::testing {
namespace {

constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "voltaro-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // Nullopt records a variable that was unset, so the destructor removes it instead of leaving
    // it empty.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::filesystem::create_directories(runtimeDir());
  std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);
  ::setenv("HOME", root_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

void writeTextFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace voltaro::testing
