/*
 * Reads, replaces and appends to files with POSIX calls, creates folders and finds the XDG base
 * folders. A whole-file write goes into a temporary beside its target, which a rename then puts in
 * place. A mutex-guarded, process-wide set records which targets have had their folder scanned for
 * leftover temporaries, so writeFileAtomically and removeStaleTemporaries share that knowledge.
 * Failures come back as values built from errno, which is taken before any cleanup call can change
 * it.
 */
#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "base/UniqueFd.h"

namespace voltaro {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

// An empty or relative value counts as unset, because only a leading "/" is accepted.
std::optional<std::filesystem::path> absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// With HOME=/home/u and XDG_CONFIG_HOME unset or "conf", the result is /home/u/.config.
std::optional<std::filesystem::path> xdgHome(const char* variable, const char* underHome) {
  if (auto path = absoluteEnv(variable)) return path;
  if (auto home = absoluteEnv("HOME")) return *home / underHome;
  return std::nullopt;
}

// mkstemp needs the template to end in these six X's and overwrites them in place; isTemporaryOf
// relies on the same length.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

constexpr std::size_t kReadChunkInBytes = 16 * 1024;
// Far above any file of ours; stops a link to an endless file.
constexpr std::size_t kMaximumReadSizeInBytes = 64 * 1024 * 1024;

// ".<name>.XXXXXX" as mkstemp fills it: six letters or digits.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
  // For the name "a.json" the prefix ".a.json." is 8 long, so an entry must have 14 characters.
  // The length is compared first, which keeps the indexing after it in range.
  const std::size_t prefix = name.size() + 2;
  if (entry.size() != prefix + kTemporarySuffix.size() || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[prefix - 1] != '.') {
    return false;
  }
  for (const char c : entry.substr(prefix)) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

// The files whose folder this process has already cleared of stale temporaries.
std::mutex& clearedMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& clearedFiles() {
  static std::set<std::string> files;
  return files;
}

// True only the first time a path is given. Normalizing is purely textual: "d/./f" and "d/f" count
// as one file, while two routes through a symbolic link count as two and cost one more scan.
bool markCleared(const std::filesystem::path& path) {
  std::lock_guard lock(clearedMutex());
  return clearedFiles().insert(path.lexically_normal().string()).second;
}

// A write killed between mkstemp and rename leaves its temporary behind;
// this program writes each file from one thread, so any such file is stale.
void scanForStaleTemporaries(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::error_code error;
  // The error_code form keeps a missing folder from throwing; the scan just ends, and a write
  // there fails later at mkstemp.
  std::filesystem::directory_iterator entries(path.parent_path(), error);
  if (error) return;
  for (const auto& entry : entries) {
    if (!isTemporaryOf(entry.path().filename().string(), name)) continue;
    // symlink_status does not follow links, so a link or folder with a matching name stays.
    if (entry.symlink_status(error).type() != std::filesystem::file_type::regular) continue;
    ::unlink(entry.path().c_str());
  }
}

}  // namespace

// Scans even when the path is already marked; the mark spares the next writeFileAtomically its own
// scan.
void removeStaleTemporaries(const std::filesystem::path& path) {
  markCleared(path);
  scanForStaleTemporaries(path);
}

// An empty file gives an empty string, not none: inserting nothing sets the fail bit on `buffer`,
// which is not checked.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

std::string RegularFileRead::reason() const {
  // This value is no errno, so strerror has no words for it.
  if (error == kNotRegularFile) return "Not a regular file";
  return errnoText(error);
}

RegularFileRead readRegularFile(const std::filesystem::path& path) {
  using Outcome = RegularFileRead::Outcome;
  // Sorts an errno into an outcome; whatever is not listed, such as EACCES, becomes unreadable.
  const auto failed = [](int error) {
    if (error == ENOENT || error == ENOTDIR) return RegularFileRead{Outcome::missing, {}, error};
    if (error == EMFILE || error == ENFILE || error == ENOMEM) return RegularFileRead{Outcome::unavailable, {}, error};
    return RegularFileRead{Outcome::unreadable, {}, error};
  };
  // Non-blocking: opening a pipe with no writer returns at once, and the
  // check below refuses it before a read could wait on it.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.isValid()) return failed(errno);
  // fstat asks about the open descriptor, so the file checked is the one read even if the path is
  // replaced meanwhile.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed(errno);
  // Opening a folder read-only succeeds, so it has to be caught here.
  if (S_ISDIR(info.st_mode)) return failed(EISDIR);
  if (!S_ISREG(info.st_mode)) return failed(kNotRegularFile);
  std::string text;
  std::array<char, kReadChunkInBytes> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(n));
      // Tested after each chunk, so the text passes the limit by at most 16 KiB; exactly 64 MiB is
      // still accepted.
      if (text.size() > kMaximumReadSizeInBytes) return failed(EFBIG);
    } else if (n == 0) {
      return RegularFileRead{Outcome::read, std::move(text), 0};
    } else if (errno != EINTR) {
      // EINTR matches no branch and simply reads again.
      return failed(errno);
    }
  }
}

Status writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode,
                           FileSync sync) {
  if (markCleared(path)) scanForStaleTemporaries(path);
  // The same folder means the same file system in the usual case, which rename needs.
  std::string temporary =
      (path.parent_path() / ("." + path.filename().string() + "." + std::string(kTemporarySuffix))).string();
  // mkstemp writes the chosen name back into `temporary`, which the later unlink and rename use.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Status::failure(errnoText(errno));

  // Takes the error by value, since close and unlink may overwrite errno.
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Status::failure(errnoText(error));
  };

  // Set before the rename, so the file never appears at `path` with another mode.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(errno);
  std::size_t written = 0;
  // write may take only part: if 4096 of 10000 bytes go out, the next call starts at 4096 with
  // 5904 left.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // Has to precede the rename, or the new name could reach the disk before its data.
  if (sync == FileSync::toDisk && ::fsync(fd) != 0) return fail(errno);
  // close can report a delayed write error. `fail` is not used from here on, because closing again
  // could hit a descriptor number already reused.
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

AppendResult appendToFile(const std::filesystem::path& path, std::string_view contents, unsigned mode) {
  // Without O_CREAT, the first open succeeds only on something that already exists.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  bool created = false;
  UniqueFd fd(::open(path.c_str(), kFlags));
  if (!fd.isValid() && errno == ENOENT) {
    // O_EXCL makes this open succeed only if it makes the file itself, so `created` is never true
    // for a file made by someone else.
    fd = UniqueFd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, static_cast<mode_t>(mode)));
    created = fd.isValid();
    // open applies the umask; ours holds exactly `mode`.
    if (created && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
      return {Status::failure(errnoText(errno)), created};
    }
  }
  if (!fd.isValid()) return {Status::failure(errnoText(errno)), false};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {Status::failure(errnoText(errno)), created};
  if (!S_ISREG(info.st_mode)) return {Status::failure("Not a regular file"), created};
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before ftruncate can change it. The size dates from before the first byte: a
      // 100-byte file that fails after 30 more is cut back to 100.
      const int error = errno;
      (void)::ftruncate(fd.get(), info.st_size);
      return {Status::failure(errnoText(error)), created};
    }
    written += static_cast<std::size_t>(n);
  }
  return {Status::success(), created};
}

Status ensureDirectory(const std::filesystem::path& path, unsigned mode) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return Status::success();
  // The missing folders, innermost first.
  std::vector<std::filesystem::path> missing;
  // mkdir makes one level at a time. For /a/b/c with only /a present this collects /a/b/c, then
  // /a/b, and the loop below creates them in reverse.
  for (std::filesystem::path folder = path; !folder.empty() && !std::filesystem::exists(folder, error);
       folder = folder.parent_path()) {
    missing.push_back(folder);
    // The root is its own parent, so the climb must stop there.
    if (folder == folder.parent_path()) break;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), static_cast<mode_t>(mode)) != 0) {
      if (errno == EEXIST) continue;  // made meanwhile by someone else: theirs to set
      return Status::failure(errnoText(errno));
    }
    // mkdir applies the umask; ours holds exactly `mode`.
    if (::chmod(folder->c_str(), static_cast<mode_t>(mode)) != 0) return Status::failure(errnoText(errno));
  }
  // Catches a plain file at `path`: it exists, so nothing was collected or created above.
  if (!std::filesystem::is_directory(path, error)) return Status::failure("Not a directory");
  return Status::success();
}

std::optional<std::filesystem::path> xdgConfigHome() { return xdgHome("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> xdgDataHome() { return xdgHome("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> xdgRuntimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

}  // namespace voltaro
