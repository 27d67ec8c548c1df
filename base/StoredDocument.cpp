#include "base/StoredDocument.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/UniqueFd.h"

namespace voltaro {
namespace {

// Failures of this process, not of the file: setting the file aside for
// them would throw away a good document.
bool isOwnShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

constexpr std::size_t kReadChunkInBytes = 16 * 1024;
// Far above any document of ours; stops a link to an endless device file.
constexpr std::size_t kMaximumSizeInBytes = 64 * 1024 * 1024;

}  // namespace

DocumentText readDocument(const std::filesystem::path& path, const Logger& log) {
  // Non-blocking: a pipe in place of the document fails instead of waiting.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  int error = 0;
  std::string text;
  if (fd.get() < 0) {
    error = errno;
  } else {
    std::array<char, kReadChunkInBytes> chunk{};
    for (;;) {
      const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
      if (n > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(n));
        if (text.size() > kMaximumSizeInBytes) {
          error = EFBIG;
          break;
        }
      } else if (n == 0) {
        return DocumentText{DocumentStatus::loaded, std::move(text)};
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
  }
  // ENOTDIR: a file where one of its folders should be; there is no document.
  if (error == ENOENT || error == ENOTDIR) return DocumentText{DocumentStatus::missing, {}};
  if (isOwnShortage(error)) {
    log.error("Couldn't read %{public}s: %{public}s", path.string(), std::strerror(error));
    return DocumentText{DocumentStatus::unavailable, {}};
  }
  setDocumentAside(path, std::strerror(error), log);
  return DocumentText{DocumentStatus::setAside, {}};
}

void setDocumentAside(const std::filesystem::path& path, std::string_view reason, const Logger& log) {
  log.error("Couldn't read %{public}s: %{public}s", path.string(), reason);
  std::filesystem::path aside = path;
  aside += kDamagedSuffix;
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    log.error("Couldn't move %{public}s aside: %{public}s", path.string(), std::strerror(errno));
  }
}

}  // namespace voltaro
