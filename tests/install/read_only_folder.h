// Makes a folder read-only for this process, root included: as root a read-only bind mount of
// the folder onto itself in a mount namespace of the process's own (root writes into a chmod 0555
// folder anyway); as an ordinary user taking the write bits is enough.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kvtest {

class ReadOnlyFolder {
 public:
  // Empty `error()` when the folder is read-only now.
  explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    if (geteuid() != 0) {
      if (chmod(folder_.c_str(), 0555) != 0) error_ = std::strerror(errno);
      chmodded_ = error_.empty();
      return;
    }
    static const std::string namespaceError = OwnMountNamespace();
    if (!namespaceError.empty()) {
      error_ = namespaceError;
      return;
    }
    if (mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      error_ = std::string("read-only bind mount: ") + std::strerror(errno);
      umount2(folder_.c_str(), MNT_DETACH);
      return;
    }
    mounted_ = true;
  }
  ~ReadOnlyFolder() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (chmodded_) chmod(folder_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  const std::string& error() const { return error_; }

 private:
  // Mounts made here stay in this process and vanish with it.
  static std::string OwnMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("private mounts: ") + std::strerror(errno);
    return {};
  }

  std::string folder_, error_;
  bool mounted_ = false, chmodded_ = false;
};

}  // namespace kvtest
