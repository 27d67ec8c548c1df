/*
 * Writes documents and flushes them to disk, on a worker or on the calling thread. writeDocument
 * decides whether a flush is due and leaves it to the given DiskSync; both implementations end in
 * flushFileAndFolder and differ in the thread that waits.
 */
#include "base/DiskSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base/Files.h"
#include "base/Log.h"
#include "base/UniqueFd.h"

namespace voltaro {
namespace {

const Logger& log() {
  static const Logger logger("DiskSync");
  return logger;
}

Status syncDescriptor(const std::filesystem::path& path, int flags, const FsyncCall& fsyncCall) {
  // O_NOFOLLOW makes a symbolic link at the end of the path fail, and O_NONBLOCK keeps the open
  // from waiting on a FIFO.
  const UniqueFd fd(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.isValid()) return Status::failure(std::strerror(errno));
  if (fsyncCall(fd.get()) != 0) return Status::failure(std::strerror(errno));
  return Status::success();
}

}  // namespace

Status flushFileAndFolder(const std::filesystem::path& file, const FsyncCall& fsyncCall) {
  // The data goes first; if that fails, the folder is not flushed and the file's error is
  // returned.
  if (Status data = syncDescriptor(file, 0, fsyncCall); !data.ok()) return data;
  // A bare name such as "notes.json" has no parent path, so the current folder is flushed.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  return syncDescriptor(folder, O_DIRECTORY, fsyncCall);
}

BackgroundDiskSync::BackgroundDiskSync(MainLoop& loop, FsyncCall fsyncCall)
    : loop_(loop), fsync_(std::move(fsyncCall)) {}

FsyncCall BackgroundDiskSync::defaultFsync() {
  return [](int fd) { return ::fsync(fd); };
}

void BackgroundDiskSync::flush(const std::filesystem::path& file, Done done) {
  // The worker gets copies of the path and the fsync call, so it needs nothing from this object
  // while it runs.
  loop_.runInBackground<Status>([file, fsyncCall = fsync_] { return flushFileAndFolder(file, fsyncCall); },
                                [file, done = std::move(done)](Status status) {
                                  if (!status.ok()) {
                                    log().error("Couldn't flush %{public}s to disk: %{public}s", file.string(),
                                                status.description());
                                  }
                                  if (done) done(std::move(status));
                                });
}

void CallingThreadDiskSync::flush(const std::filesystem::path& file, Done done) {
  Status status = flushFileAndFolder(file, BackgroundDiskSync::defaultFsync());
  if (!status.ok()) {
    log().error("Couldn't flush %{public}s to disk: %{public}s", file.string(), status.description());
  }
  if (done) done(std::move(status));
}

Status writeDocument(const std::filesystem::path& path, std::string_view contents, DiskSync& sync,
                     Durability durability, DiskSync::Done done) {
  struct stat before {};
  // Must be asked before the write, which creates the name. lstat counts a dangling link as
  // existing, and an error other than ENOENT also counts as not new, so under firstWrite neither
  // brings a flush.
  const bool isNew = ::lstat(path.c_str(), &before) != 0 && errno == ENOENT;
  Status written = writeFileAtomically(path, contents, 0600, FileSync::none);
  if (!written.ok()) return written;
  if (isNew || durability == Durability::everyWrite) {
    sync.flush(path, std::move(done));
  } else if (done) {
    done(Status::success());
  }
  // Tells of the write alone; a flush that fails is reported to `done`, not here.
  return written;
}

}  // namespace voltaro
