#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {
namespace {

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool Refuse(std::string* refused, const std::string& why) {
  if (refused) *refused = why;
  return false;
}

// The kind and size of what `fd` (or, before opening, `path`) is.
bool Acceptable(const struct stat& st, const std::string& path, uint64_t limit, std::string* refused) {
  if (!S_ISREG(st.st_mode)) {
    std::string kind = KindName(st.st_mode);
    return Refuse(refused, path + " is " + kind + (kind == "not a regular file" ? "" : ", not a regular file"));
  }
  if (static_cast<uint64_t>(st.st_size) > limit)
    return Refuse(refused, path + " is too large (" + std::to_string(st.st_size) + " bytes, at most " +
                               std::to_string(limit) + ")");
  return true;
}

// Opens with O_NONBLOCK so a FIFO cannot stall the open, checks what it opened, then turns
// the flag off again so reads of a regular file behave as usual.
int OpenChecked(const std::string& path, int flags, uint64_t limit, std::string* refused) {
  if (refused) refused->clear();
  // The system would see only the part before a NUL: another file than the one named.
  if (path.find('\0') != std::string::npos) {
    Refuse(refused, path.substr(0, path.find('\0')) + "... holds a NUL character");
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  // A device is not even opened (opening some has effects of its own).
  if (::stat(path.c_str(), &st) == 0 && !Acceptable(st, path, limit, refused)) {
    errno = EINVAL;
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    // A FIFO opened for writing without a reader, put in place after the look above.
    if (errno == ENXIO) Refuse(refused, path + " is a FIFO, not a regular file");
    return -1;
  }
  // Checked again on what was opened: the name may have changed hands since the look above.
  if (fstat(fd, &st) != 0 || !Acceptable(st, path, limit, refused)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

}  // namespace

uint64_t FileSizeLimit(FileKind kind) {
  switch (kind) {
    case FileKind::Text: return uint64_t{16} << 20;
    case FileKind::Picture: return uint64_t{256} << 20;
    case FileKind::Sound: return uint64_t{128} << 20;
    case FileKind::Stream: break;
  }
  return UINT64_MAX;
}

int OpenRegularFile(const std::string& path, FileKind kind, std::string* refused) {
  return OpenChecked(path, O_RDONLY, FileSizeLimit(kind), refused);
}

int OpenRegularFileForAppend(const std::string& path, std::string* refused) {
  return OpenChecked(path, O_WRONLY | O_APPEND | O_CREAT, UINT64_MAX, refused);
}

bool ReadFileBytes(const std::string& path, std::string& out, FileKind kind, std::string* refused) {
  out.clear();
  const uint64_t limit = FileSizeLimit(kind);
  int fd = OpenRegularFile(path, kind, refused);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    // The file may grow while it is read: the limit holds for what is read, not only for the
    // size seen at the open.
    if (out.size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      out.clear();
      return Refuse(refused, path + " is too large (over " + std::to_string(limit) + " bytes)");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool DialogsDisabled() {
  const char* v = std::getenv("VANTOR_NO_DIALOGS");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace sys
