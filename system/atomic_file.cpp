/*
 * Bytes go to a hidden temporary file in the target's folder, and a rename puts it in the target's
 * place once they are synced. The calls run Open, Write as often as needed, then Commit. Between
 * them fd_ and temp_ hold the state: fd_ is -1 when nothing is open, temp_ is empty when there is
 * no file to remove. Open and the destructor both go through Abort, which clears up an attempt
 * that was not committed.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace sys {
namespace {

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is replaced through the file it names, so the link itself survives.
std::string FinalTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// The multiplier is odd, so each counter value gives a different salt within one process; the
// random seed and the process id keep processes apart.
uint64_t NameSalt() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32);
  return seed + 0x9E3779B97F4A7C15ull * ++counter;
}

void SyncFolder(const std::string& folder) {
  int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(FinalTarget(target)) {}

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open() {
  Abort();
  if (target_.empty() || target_.back() == '/') return false;
  std::string folder = FolderOf(target_);
  std::string base = BaseOf(target_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    char salt[20];
    std::snprintf(salt, sizeof salt, "%016llx", static_cast<unsigned long long>(NameSalt()));
    // For the root folder the prefix is empty, so the name starts with "/." and not "//.".
    std::string name = (folder == "/" ? std::string() : folder) + "/." + base + ".tmp-" + salt;
    // 0666 so the umask decides a new file's permissions, as a plain create would.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(name);
      return true;
    }
    // Only a name already taken is worth another salt; other errors end the attempt.
    if (errno != EEXIST) return false;
  }
  return false;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  struct stat st;
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {  // never replace a folder or a device
      Abort();
      return false;
    }
    fchmod(fd_, st.st_mode & 07777);
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) { /* keeping the owner is best effort */ }
  }
  bool ok = fsync(fd_) == 0;
  // close stands first in the expression so that it runs even when fsync failed.
  ok = (close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok || rename(temp_.c_str(), target_.c_str()) != 0) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  SyncFolder(FolderOf(target_));
  return true;
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile f(path);
  return f.Open() && f.Write(bytes.data(), bytes.size()) && f.Commit();
}

}  // namespace sys
