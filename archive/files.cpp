// Descriptors, byte copies and whole files: the plain file work under every operation.
#include "internal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pak {
namespace internal {

// Moves bytes between descriptors, files and strings, retrying calls cut off by a signal and going
// on after short reads and writes. The descriptor helpers return false with the reason in errno;
// ReadFile and WriteWholeFile turn that into a log line through Say, which stays silent when log
// is empty. WriteWholeFile fills a temporary file beside the target and lets FinishTempFile rename
// it into place, so the old content stays until the new is complete. IdOf condenses a stat result
// into the identity by which an opened archive is later recognised.
void Say(const LogFn& log, const std::string& line) {
  if (log) log(line);
}

std::string ErrText(int err) { return std::strerror(err); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// With at set, pwrite is used and the descriptor's own position stays put; with null, write goes
// on from that position. After a failure, *at stands just past the bytes that were written.
bool WriteAllAt(int fd, const char* p, size_t n, off_t* at) {
  while (n > 0) {
    ssize_t w = at ? ::pwrite(fd, p, n, *at) : ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
    if (at) *at += w;
  }
  return true;
}
bool WriteAll(int fd, std::string_view s) { return WriteAllAt(fd, s.data(), s.size(), nullptr); }

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
std::string FolderOfNative(const std::string& path) {
  auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::string BaseOfNative(const std::string& path) {
  auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The real file behind path (so a rewrite replaces the file a symlink points to, not the link).
std::string RealTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string r(real);
  std::free(real);
  return r;
}

// Syncing the folder is what makes a rename or unlink inside it last through a crash. It is best
// effort: a failure is not reported.
void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// The umask can only be read by setting it, so it is put back at once. A umask of 022 gives 0644;
// writers apply this because mkostemp creates files with 0600.
mode_t DefaultMode() {
  mode_t m = ::umask(0);
  ::umask(m);
  return 0666 & ~m;
}


// Copy len bytes at offset `off` of `in` to the current position of `out`: in the kernel
// when it can (copy_file_range), else through a buffer. errno is set on failure; a source
// that ends early fails with EIO (the file was cut under us); a cancel fails with ECANCELED.
bool CopyRange(int in, uint64_t off, int out, uint64_t len, Work& work) {
  static constexpr uint64_t kStep = uint64_t(16) << 20;
  bool kernel = true;
  std::unique_ptr<char[]> buf;
  while (len > 0) {
    // The step bounds the wait between progress reports: 40 MiB goes as 16, 16 and 8 MiB if each
    // kernel copy is complete.
    const size_t want = size_t(std::min(len, kStep));
    ssize_t n = -1;
    if (kernel) {
      loff_t from = loff_t(off);
      n = ::copy_file_range(in, &from, out, nullptr, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM)) {
        // off, len and the position of out count only finished bytes, so the buffered path takes
        // over exactly where the kernel copy stopped.
        kernel = false;
        continue;
      }
    } else {
      if (!buf) buf.reset(new char[kChunk]);
      const size_t part = std::min(want, kChunk);
      n = ::pread(in, buf.get(), part, off_t(off));
      if (n < 0 && errno == EINTR) continue;
      if (n > 0 && !WriteAll(out, std::string_view(buf.get(), size_t(n)))) return false;
    }
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    off += uint64_t(n);
    len -= uint64_t(n);
    // Asked after the last piece too, so a cancel seen then still fails the copy. With len 0 the
    // loop is skipped and nothing is reported.
    if (!work.Step(uint64_t(n))) {
      errno = ECANCELED;
      return false;
    }
  }
  return true;
}

// Read an open descriptor to its end (sized by fstat, then whatever grew meanwhile).
bool ReadFd(int fd, std::string& out) {
  out.clear();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // A size of 0 is no proof of an empty file (a pipe has none to tell), so the second loop reads
  // on regardless.
  out.resize(st.st_size > 0 ? size_t(st.st_size) : 0);
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  out.resize(got);
  char more[65536];
  for (;;) {
    ssize_t r = ::read(fd, more, sizeof more);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    out.append(more, size_t(r));
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& out, bool create, const LogFn& log) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    int c = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (c < 0) {
      Say(log, "PAK - Cannot create " + path + " : " + ErrText(errno));
      return false;
    }
    ::close(c);
    return true;
  }
  if (fd < 0) {
    Say(log, "PAK - Cannot read " + path + " : " + ErrText(errno));
    return false;
  }
  bool ok = ReadFd(fd, out);
  // Saved first, because close may change errno.
  int err = errno;
  ::close(fd);
  if (!ok) {
    out.clear();
    Say(log, "PAK - Cannot read " + path + " : " + ErrText(err));
  }
  return ok;
}

}  // namespace internal

using namespace internal;

FileId IdOf(const struct stat& st) {
  FileId id;
  id.Dev = st.st_dev;
  id.Ino = st.st_ino;
  id.Size = int64_t(st.st_size);
  id.MtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Writing moves the change time even if the modification time is set back afterwards, so both
  // are kept.
  id.CtimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

// ---- files ---------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string& out, const LogFn& log) {
  return ReadFile(path, out, true, log);
}

bool ReadExistingFile(const std::string& path, std::string& out, const LogFn& log) {
  return ReadFile(path, out, false, log);
}

// path is not resolved first, so if it names a symlink, the rename replaces the link itself.
bool WriteWholeFile(const std::string& path, std::string_view bytes, const LogFn& log) {
  std::string tmp;
  int fd = OpenTempBeside(path, tmp);
  if (fd < 0) {
    Say(log, "PAK - Cannot write " + path + " : " + ErrText(errno));
    return false;
  }
  ::fchmod(fd, DefaultMode());
  bool ok = WriteAll(fd, bytes);
  // FinishTempFile looks at this errno only when ok is false, so a stale value after a good write
  // does no harm.
  return FinishTempFile(fd, ok, errno, tmp, path, log, "write", path);
}

}  // namespace pak
