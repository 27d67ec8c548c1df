#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/MainLoop.h"
#include "base/Status.h"

// Making documents durable without the main thread waiting for the disk.
// writeFileAtomically renames a finished temporary into place; renaming over
// an existing file is safe across a power cut on common file systems, but a
// new name may point at an empty file until the data and the folder reach the
// disk. So a document's first version (and every version of the few that must
// survive, such as the pairing) is flushed: fsync of the file, then of its
// folder, on the loop's workers.

namespace voltaro {

class DiskSync {
 public:
  using Done = std::function<void(Status)>;
  virtual ~DiskSync() = default;
  // Flushes `file` (as it is when the flush runs) and the folder holding it.
  // `done`, when given, runs on the main thread afterwards with the outcome.
  // Main thread.
  virtual void flush(const std::filesystem::path& file, Done done = {}) = 0;
};

// The one system call a flush makes, on a descriptor; fsync(2) outside tests.
using FsyncCall = std::function<int(int fd)>;

// fsync of the file, then of its folder, on the calling thread.
Status flushFileAndFolder(const std::filesystem::path& file, const FsyncCall& fsyncCall);

// Flushes on the loop's workers; a failure is logged ("Couldn't flush …").
class BackgroundDiskSync final : public DiskSync {
 public:
  explicit BackgroundDiskSync(MainLoop& loop, FsyncCall fsyncCall = defaultFsync());
  void flush(const std::filesystem::path& file, Done done = {}) override;

  static FsyncCall defaultFsync();

 private:
  MainLoop& loop_;  // non-owned
  FsyncCall fsync_;
};

// Flushes on the calling thread, before flush returns: for tools without a loop.
class CallingThreadDiskSync final : public DiskSync {
 public:
  void flush(const std::filesystem::path& file, Done done = {}) override;
};

enum class Durability {
  firstWrite,  // flushed when the file did not exist before this write
  everyWrite,
};

// writeFileAtomically (0600, no fsync on this thread), then the flush that
// `durability` asks for. `done`, when given, runs once that flush has ended,
// or at once when none was needed; never when the write failed.
Status writeDocument(const std::filesystem::path& path, std::string_view contents, DiskSync& sync,
                     Durability durability, DiskSync::Done done = {});

}  // namespace voltaro
