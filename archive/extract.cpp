// Reading entries: into memory, to a file, to a descriptor.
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

using namespace internal;

// ---- reading entries -----------------------------------------------------------------------

bool ReadEntryData(const PakArchive& a, int pos, std::string& out) {
  // Emptied before the checks, so out is empty after each failure.
  out.clear();
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  struct stat st {};
  // OpenUnchanged logs its own reason, and gives a descriptor only while the file still matches
  // the index, so e.Offset and e.Length still apply.
  Fd fd(OpenUnchanged(a, "read", st));
  if (!fd) return false;
  out.resize(size_t(e.Length));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::pread(fd.fd, out.data() + got, out.size() - got, off_t(e.Offset + got));
    if (r < 0 && errno == EINTR) continue;
    // pread gives 0 at the end of the file without setting errno, so an archive cut short during
    // the read is reported as EIO.
    if (r <= 0) {
      Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(r < 0 ? errno : EIO));
      out.clear();
      return false;
    }
    got += size_t(r);
  }
  return true;
}

namespace {
// Device and inode identify a file, so another spelling, a hard link or a symlink to it matches. A
// target that does not exist fails both calls and counts as different.
bool SameFile(const struct stat& st, const std::string& target) {
  for (bool follow : {true, false}) {
    struct stat t {};
    const int r = follow ? ::stat(target.c_str(), &t) : ::lstat(target.c_str(), &t);
    if (r == 0 && t.st_dev == st.st_dev && t.st_ino == st.st_ino) return true;
  }
  return false;
}
}  // namespace

bool IsArchiveItself(const PakArchive& a, const std::string& target) {
  struct stat st {};
  if (::stat(a.PakPath.c_str(), &st) == 0 && SameFile(st, target)) return true;
  // The file as it was opened, should another have taken its name since.
  st.st_dev = a.Opened.Dev;
  // SameFile reads only device and inode, so these two are enough, even when the stat above
  // failed.
  st.st_ino = a.Opened.Ino;
  return a.Opened.Size >= 0 && SameFile(st, target);
}

bool ExtractEntryTo(const PakArchive& a, int pos, const std::string& target, const Progress& progress) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  struct stat st {};
  Fd src(OpenUnchanged(a, "read", st));
  if (!src) return false;
  // Never over the archive itself, by whatever name or link the target reaches it.
  if (SameFile(st, target)) {
    Say(a.Log, "PAK - Refused to extract " + e.LookupName + " to " + target +
                   " : that is the open archive itself, which it would replace");
    return false;
  }
  // What a killed extraction to this name left behind goes now (what a living one holds stays).
  RemoveStaleTemps(target);
  std::string tmp;
  // Kept as a plain int because FinishTempFile closes it; an Fd would close it a second time. The
  // temporary lies in the target's folder, so the final rename stays within one folder.
  int fd = OpenTempBeside(target, tmp);
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot write " + target + " : " + ErrText(errno));
    return false;
  }
  ::fchmod(fd, DefaultMode());
  Work work{progress, e.Length};
  bool ok = CopyRange(src.fd, e.Offset, fd, e.Length, work);
  int err = errno;
  // With error 0, FinishTempFile still removes the temporary but logs nothing, as a cancel is no
  // failure to report.
  if (!ok && err == ECANCELED) err = 0;
  return FinishTempFile(fd, ok, err, tmp, target, a.Log, "write", target);
}

// Writes from fd's current position and leaves fd open for the caller. After a failure or cancel,
// the bytes already written stay there.
bool ExtractEntryToFd(const PakArchive& a, int pos, int fd, const Progress& progress) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  struct stat st {};
  Fd src(OpenUnchanged(a, "read", st));
  if (!src) return false;
  Work work{progress, e.Length};
  if (CopyRange(src.fd, e.Offset, fd, e.Length, work)) return true;
  if (errno != ECANCELED) Say(a.Log, "PAK - Cannot write " + e.LookupName + " out : " + ErrText(errno));
  return false;
}

bool ExtractEntryInto(const PakArchive& a, int pos, const std::string& folder, const Progress& progress) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  // A name that passes holds no separator, so ResolvePath cannot take it for an absolute path:
  // folder "out/" and name "a.txt" give "out/a.txt".
  if (!IsSafeEntryName(e.LookupName)) {
    Say(a.Log, "PAK - Refused to extract '" + e.LookupName + "' : not a plain file name");
    return false;
  }
  return ExtractEntryTo(a, pos, ResolvePath(folder, e.LookupName), progress);
}

}  // namespace pak
