#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace voltaro {

// The whole file, or none when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// What reading a file of ours found. `error` is an errno value; kNotRegularFile
// stands for anything but a regular file or a folder (a pipe, a device, a socket).
struct RegularFileRead {
  enum class Outcome {
    read,
    // Nothing there: no such file or folder on the way (ENOENT, ENOTDIR), or
    // a symbolic link to nothing.
    missing,
    // Something there that cannot be read as a file: a folder, a pipe, a
    // device, denied access, an I/O error, more than 64 MiB.
    unreadable,
    // This process ran out of descriptors or memory: the file may be fine.
    unavailable,
  };
  Outcome outcome = Outcome::missing;
  std::string text;  // only when read
  int error = 0;     // unless read

  // The reason in words, as strerror gives it.
  std::string reason() const;
};
inline constexpr int kNotRegularFile = -1;

// Reads a regular file (following symbolic links) without ever waiting: it
// is opened non-blocking and checked with fstat before any read, so a pipe
// or a device in its place is refused instead of blocking or being read.
RegularFileRead readRegularFile(const std::filesystem::path& path);

// Whether an atomic write waits for its data to reach the disk before the
// rename. Without it readers still see the old file or the new one, but a
// crash right after the write may lose the new contents. The application's
// main thread never waits for the disk: it writes with `none`.
enum class FileSync { toDisk, none };

// Writes to a temporary file in the same folder (".<name>.XXXXXX"), flushes it
// to disk (unless told not to) and renames it over `path`, so readers see the
// old file or the new one, never half of one; a symbolic link at `path` is
// replaced, never written through. `mode` applies to the new file whatever the
// umask. The first write of `path` in this process first removes the
// temporaries an interrupted earlier write left (later writes skip that folder
// scan: this process renames or removes every temporary it makes). The folder
// must exist.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600,
                           FileSync sync = FileSync::toDisk);

// Appends `contents` to the regular file at `path` with one write, creating
// the file (with exactly `mode`) when it is missing; the folder must exist.
// A symbolic link, a pipe or anything else but a regular file at `path` is
// refused, never written through or waited on. A write that fails part-way
// is cut off again, so the file ends where it did.
struct AppendResult {
  Status status;
  bool created = false;  // the file did not exist before
};
AppendResult appendToFile(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600);

// Removes the temporaries of `path` (".<name>.XXXXXX", regular files only)
// that a write killed before its rename left; the owner of a document calls it
// when it loads the document at start. Later writes of `path` by this process
// then need no folder scan.
void removeStaleTemporaries(const std::filesystem::path& path);

// Creates the folder and its missing parents, each with exactly `mode`
// whatever the umask; folders that exist keep their mode.
Status ensureDirectory(const std::filesystem::path& path, unsigned mode = 0700);

// XDG base folders, honouring XDG_CONFIG_HOME / XDG_DATA_HOME / XDG_RUNTIME_DIR
// and HOME. None when neither the variable nor HOME gives an absolute path.
std::optional<std::filesystem::path> xdgConfigHome();
std::optional<std::filesystem::path> xdgDataHome();
// XDG_RUNTIME_DIR only; there is no safe fallback for a runtime folder.
std::optional<std::filesystem::path> xdgRuntimeDir();

}  // namespace voltaro
