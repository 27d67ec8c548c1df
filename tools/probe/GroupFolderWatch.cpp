#include "tools/probe/GroupFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace voltaro::probe {
namespace {

// A rename over a document is IN_MOVED_TO; an in-place write IN_CLOSE_WRITE.
constexpr std::uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder on the way appearing, or the watched one going.
constexpr std::uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<GroupFolderWatch> GroupFolderWatch::create(std::filesystem::path folder,
                                                           std::set<std::string> fileNames) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<GroupFolderWatch> watch(new GroupFolderWatch(fd, std::move(folder), std::move(fileNames)));
  if (!watch->arm()) return nullptr;
  return watch;
}

GroupFolderWatch::GroupFolderWatch(int fd, std::filesystem::path folder, std::set<std::string> fileNames)
    : fd_(fd), folder_(std::move(folder)), fileNames_(std::move(fileNames)) {}

GroupFolderWatch::~GroupFolderWatch() { ::close(fd_); }

bool GroupFolderWatch::arm() {
  if (folderWatch_ >= 0) ::inotify_rm_watch(fd_, folderWatch_);
  if (ancestorWatch_ >= 0) ::inotify_rm_watch(fd_, ancestorWatch_);
  folderWatch_ = ancestorWatch_ = -1;
  // From the folder up: the first that exists is watched. Each time an
  // ancestor is watched, the next step down may have appeared just before,
  // so that step is tried again rather than waited for.
  std::filesystem::path target = folder_;
  for (;;) {
    if (target == folder_) {
      folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), kFolderEvents);
      if (folderWatch_ >= 0) return true;
    } else {
      ancestorWatch_ = ::inotify_add_watch(fd_, target.c_str(), kAncestorEvents);
      if (ancestorWatch_ >= 0) {
        ancestor_ = target;
        std::error_code error;
        if (!std::filesystem::is_directory(nextStep(), error)) return true;
        ::inotify_rm_watch(fd_, ancestorWatch_);
        ancestorWatch_ = -1;
        target = folder_;
        continue;
      }
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (!target.has_relative_path()) return false;  // not even the root
    target = target.parent_path();
  }
}

// The folder below the watched ancestor on the way to the group folder.
std::filesystem::path GroupFolderWatch::nextStep() const {
  const std::filesystem::path rest = folder_.lexically_relative(ancestor_);
  return rest.empty() ? folder_ : ancestor_ / *rest.begin();
}

bool GroupFolderWatch::readChanges() {
  bool changed = false;
  bool rearm = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      inotify_event event;
      std::memcpy(&event, buffer + offset, sizeof event);
      const char* name = event.len > 0 ? buffer + offset + sizeof(inotify_event) : "";
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        changed = true;  // events were lost: assume the worst
      } else if (event.wd == folderWatch_) {
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          changed = rearm = true;
        } else if (fileNames_.contains(name)) {
          changed = true;
        }
      } else if (event.wd == ancestorWatch_ &&
                 ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) || nextStep().filename() == name)) {
        rearm = true;
      }
    }
  }
  if (rearm) {
    const bool wasWatched = folderWatch_ >= 0;
    arm();
    // The folder appearing or going is a change; a folder on the way is not yet.
    if (wasWatched || folderWatch_ >= 0) changed = true;
  }
  return changed;
}

}  // namespace voltaro::probe
