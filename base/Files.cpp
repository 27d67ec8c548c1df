#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace voltaro {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdgHome(const char* variable, const char* underHome) {
  if (auto path = absoluteEnv(variable)) return path;
  if (auto home = absoluteEnv("HOME")) return *home / underHome;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

Status writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode,
                           FileSync sync) {
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Status::failure(errnoText(errno));

  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Status::failure(errnoText(error));
  };

  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (sync == FileSync::toDisk && ::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Status::failure(errnoText(error));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Status::failure(errnoText(error));
  }
  return Status::success();
}

Status ensureDirectory(const std::filesystem::path& path, unsigned mode) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return Status::success();
  std::filesystem::create_directories(path.parent_path(), error);
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Status::failure(errnoText(errno));
  }
  if (!std::filesystem::is_directory(path, error)) return Status::failure("Not a directory");
  return Status::success();
}

std::optional<std::filesystem::path> xdgConfigHome() { return xdgHome("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> xdgDataHome() { return xdgHome("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> xdgRuntimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

}  // namespace voltaro
