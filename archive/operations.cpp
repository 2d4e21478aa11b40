// Opening an archive and the writes: append, rewrite, delete.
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
#include <sys/xattr.h>
#include <unistd.h>

namespace pak {
namespace internal {

// Where an append's data comes from: fills buf, returns bytes (0 at the end) or -1 (errno).
using Source = std::function<ssize_t(char* buf, size_t n)>;

bool Append(PakArchive& a, std::string_view storedName, uint64_t size, const Source& source,
            const std::string& shown, const Progress& progress) {
  std::string lookup = FileNameOnly(storedName);
  const std::string what = "add " + shown;
  if (lookup.empty()) {
    Say(a.Log, "PAK - Refused to add '" + std::string(storedName) + "' : the name has no file name");
    return false;
  }
  if (ContainsMarker(storedName)) {
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) +
                   " : its name or data holds an archive marker and could not be read back");
    return false;
  }
  int slot = FirstFreeSlot(a);
  if (slot >= MaxEntries) {
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) + " : the archive is full (it holds " +
                   std::to_string(MaxEntries) + " entries, the most it can)");
    return false;
  }
  if (RefuseReadOnly(a, what)) return false;

  const std::string real = RealTarget(a.PakPath);
  Fd fd;
  struct stat st {};
  if (!LockForWrite(a, what, real, progress, AppendStage, fd, st)) return false;
  AppendStage("before-write");
  const off_t oldSize = st.st_size;
  std::string head;
  head.append(SplitMarker).append(storedName).append(HereMarker);

  // The undo record, synced before the first byte of the entry is written.
  const std::string undo = UndoPathOf(real);
  {
    std::string tmp;
    int u = OpenTempBeside(real, tmp);  // named as the archive's own, so a stale one is removed
    if (u < 0) {
      Say(a.Log, "PAK - Cannot " + what + " : cannot make its undo record in the folder " + FolderOfNative(real) +
                     " : " + ErrText(errno));
      return false;
    }
    const std::string record =
        UndoRecordText({uint64_t(oldSize), uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(oldSize) + head.size() + size, head});
    bool ok = WriteAll(u, record) && ::fsync(u) == 0;
    int err = errno;
    if (!FinishTempFile(u, ok, err, tmp, undo, a.Log, "write the undo record for", a.PakPath)) return false;
    SyncFolder(FolderOfNative(real));
  }
  AppendStage("undo-written");

  // The leading marker goes last. Until then a name marker stands in its place, so the torn
  // entry holds two name markers: no reader (through any link to the file) takes it for a
  // clean one. The stand-in, the name and its marker go in one write.
  const size_t lead = SplitMarker.size();
  std::string first = LeadStandIn();
  first.append(head, lead);
  off_t at = oldSize;
  bool ok = WriteAllAt(fd.fd, first.data(), first.size(), &at);
  int err = errno;
  bool marker = false, cancelled = false;
  Work work{progress, size};
  if (ok) {
    // Copy the data, watching for a marker, also one cut by the buffer's edge.
    std::unique_ptr<char[]> buf(new char[kChunk + 16]);
    size_t carry = 0;  // bytes kept from the previous piece, at the front of buf
    for (;;) {
      ssize_t n = source(buf.get() + carry, kChunk);
      if (n < 0) {
        ok = false;
        err = errno;
        break;
      }
      if (n == 0) break;
      const size_t all = carry + size_t(n);
      if (ContainsMarker(std::string_view(buf.get(), all))) {
        marker = true;
        break;
      }
      if (!WriteAllAt(fd.fd, buf.get() + carry, size_t(n), &at)) {
        ok = false;
        err = errno;
        break;
      }
      if (!work.Step(uint64_t(n))) {
        cancelled = true;
        break;
      }
      carry = std::min<size_t>(all, 15);
      std::memmove(buf.get(), buf.get() + all - carry, carry);
    }
  }
  if (ok && !marker && !cancelled) {
    off_t front = oldSize;
    if (!WriteAllAt(fd.fd, head.data(), lead, &front)) {
      ok = false;
      err = errno;
    }
  }
  if (ok && !marker && !cancelled) {
    AppendStage("data-written");
    if (::fsync(fd.fd) != 0) {
      ok = false;
      err = errno;
    }
  }
  if (!ok || marker || cancelled) {
    // Half an entry would run into the next one: take it back out, then the record. The file
    // is then what it was, its modification time included, so it is still the one indexed.
    if (::ftruncate(fd.fd, oldSize) == 0 && ::fsync(fd.fd) == 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      ::futimens(fd.fd, times);
      ::unlink(undo.c_str());
      SyncFolder(FolderOfNative(real));
      struct stat now {};
      if (::fstat(fd.fd, &now) == 0) a.Opened = IdOf(now);
    }
    if (marker)
      Say(a.Log, "PAK - Refused to add " + std::string(storedName) +
                     " : its name or data holds an archive marker and could not be read back");
    else if (!cancelled)
      Say(a.Log, "PAK - Cannot write " + a.PakPath + " : " + ErrText(err));
    return false;
  }
  AppendStage("synced");
  ::unlink(undo.c_str());
  SyncFolder(FolderOfNative(real));
  AppendStage("undo-removed");

  struct stat now {};
  ::fstat(fd.fd, &now);
  a.Opened = IdOf(now);
  if (size_t(slot) == a.PakIndex.size()) a.PakIndex.emplace_back();
  PakEntry& e = a.PakIndex[size_t(slot)];
  e.StoredName.assign(storedName);
  e.LookupName = std::move(lookup);
  e.Extension = FileExtLower(e.LookupName);
  e.Live = true;
  e.Offset = uint64_t(oldSize) + head.size();
  e.Length = uint64_t(at) - e.Offset;
  return true;
}

}  // namespace internal

using namespace internal;

bool LoadPakIndex(PakArchive& a) {
  a.PakIndex.assign(1, PakEntry{});
  a.Parse = PakParse{};
  a.Opened = FileId{};
  // Not blocking: a pipe given as the archive must not hang the open.
  Fd fd(::open(a.PakPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno == ENOENT) {
    std::string none;
    if (!ReadWholeFile(a.PakPath, none, a.Log)) return false;  // creates the empty archive
    fd.fd = ::open(a.PakPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (!fd) {
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) {
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " +
                   (S_ISDIR(st.st_mode) ? ErrText(EISDIR) : std::string("not a regular file")));
    return false;
  }
  const std::string real = RealTarget(a.PakPath);
  PakParse found;
  uint64_t limit = UINT64_MAX;
  {
    // Only the holder of the archive's lock cleans up after killed writers; while another
    // program writes, this open only reads.
    Fd w(::open(real.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    const int lockFd = w ? w.fd : fd.fd;
    const bool locked = ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    struct stat wst {};
    if (locked && w && ::fstat(w.fd, &wst) == 0 && wst.st_dev == st.st_dev && wst.st_ino == st.st_ino) {
      RemoveStaleTemps(real);
      RecoverUndo(real, w.fd, true, limit, found, a.Log);
    } else {
      RecoverUndo(real, fd.fd, false, limit, found, a.Log);
      // No writer at work, but this open cannot write: the torn entry stays unread.
      if (locked && found.Problem == PakProblem::AddInProgress) found.Problem = PakProblem::UndoNotPossible;
    }
    if (locked) ::flock(lockFd, LOCK_UN);
  }
  if (::fstat(fd.fd, &st) != 0) return false;
  std::vector<PakEntry> index;
  PakParse parse;
  if (!ParseFd(fd.fd, std::min<uint64_t>(limit, uint64_t(st.st_size)), index, parse)) {
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  // A file that grew while it was read is read as it was when it was stat'ed.
  if (found.Problem != PakProblem::None) {
    parse.Problem = found.Problem;
    parse.At = found.At;
  }
  a.PakIndex = std::move(index);
  a.Parse = parse;
  a.Opened = IdOf(st);
  if (a.ReadOnly()) Say(a.Log, "PAK - " + a.PakPath + " opens read-only: " + ProblemText(a.Parse));
  return true;
}

int FirstFreeSlot(const PakArchive& a) {
  for (size_t i = 0; i < a.PakIndex.size(); ++i)
    if (a.PakIndex[i].IsFree()) return int(i);
  return int(a.PakIndex.size());
}

int LiveCount(const PakArchive& a) {
  int n = 0;
  for (const auto& e : a.PakIndex)
    if (!e.IsFree()) ++n;
  return n;
}

bool CheckUnchanged(const PakArchive& a, const char* what) {
  struct stat st {};
  int fd = OpenUnchanged(a, what, st);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool StillAsOpened(const PakArchive& a) {
  struct stat st {};
  return ::stat(a.PakPath.c_str(), &st) == 0 && IdOf(st) == a.Opened;
}

bool AppendEntry(PakArchive& a, std::string_view storedName, std::string_view data, const Progress& progress) {
  if (ContainsMarker(data)) {
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) +
                   " : its name or data holds an archive marker and could not be read back");
    return false;
  }
  size_t pos = 0;
  Source src = [&](char* buf, size_t n) -> ssize_t {
    n = std::min(n, data.size() - pos);
    std::memcpy(buf, data.data() + pos, n);
    pos += n;
    return ssize_t(n);
  };
  return Append(a, storedName, data.size(), src, std::string(storedName), progress);
}

bool AppendFile(PakArchive& a, std::string_view storedName, const std::string& sourcePath,
                const Progress& progress) {
  Fd in(::open(sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in || ::fstat(in.fd, &st) != 0) {
    Say(a.Log, "PAK - Cannot read " + sourcePath + " : " + ErrText(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Say(a.Log, "PAK - Cannot read " + sourcePath + " : " +
                   (S_ISDIR(st.st_mode) ? ErrText(EISDIR) : std::string("not a regular file")));
    return false;
  }
  // The source itself would grow while it is read.
  if (a.IsOpen() && IdOf(st).Dev == a.Opened.Dev && IdOf(st).Ino == a.Opened.Ino) {
    Say(a.Log, "PAK - Refused to add " + sourcePath + " : it is the archive itself");
    return false;
  }
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The file as it was when it was opened: what grows later is not part of the entry (the
  // undo record names where the entry ends).
  uint64_t left = uint64_t(st.st_size);
  Source src = [&](char* buf, size_t n) -> ssize_t {
    n = size_t(std::min<uint64_t>(n, left));
    for (;;) {
      ssize_t r = n ? ::read(in.fd, buf, n) : 0;
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) left -= uint64_t(r);
      return r;
    }
  };
  return Append(a, storedName, uint64_t(st.st_size), src, sourcePath, progress);
}

namespace {

// A new file made to replace the archive gets the archive's owner, mode and extended
// attributes; false (errno) when one of them cannot be kept.
bool KeepAttributes(int from, int to, const struct stat& st) {
  struct stat mine {};
  if (::fstat(to, &mine) != 0) return false;
  if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) && ::fchown(to, st.st_uid, st.st_gid) != 0) return false;
  if (::fchmod(to, st.st_mode & 07777) != 0) return false;
  std::vector<char> names(1024);
  ssize_t n;
  while ((n = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) names.resize(names.size() * 4);
  if (n < 0) return errno == ENOTSUP;
  std::vector<char> value;
  for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(names.data() + i)) + 1) {
    const char* name = names.data() + i;
    ssize_t len = ::fgetxattr(from, name, nullptr, 0);
    if (len < 0) return false;
    value.resize(size_t(len) + 1);
    len = ::fgetxattr(from, name, value.data(), value.size());
    if (len < 0 || ::fsetxattr(to, name, value.data(), size_t(len), 0) != 0) return false;
  }
  return true;
}

}  // namespace

bool RewritePak(PakArchive& a, const Progress& progress) {
  const std::string what = "rewrite " + a.PakPath;
  if (RefuseReadOnly(a, what)) return false;
  const std::string target = RealTarget(a.PakPath);
  struct stat st {};
  Fd src;
  if (!LockForWrite(a, what, target, progress, RewriteStage, src, st)) return false;
  RewriteStage("before-write");
  std::string tmp;
  Fd out(OpenTempBeside(target, tmp));  // locked until the new file has its name
  if (!out) {
    Say(a.Log, "PAK - Cannot " + what + " : cannot make a temporary file in the folder " + FolderOfNative(target) +
                   " : " + ErrText(errno));
    return false;
  }
  const int fd = out.fd;
  auto fail = [&](const std::string& why) {
    ::unlink(tmp.c_str());
    if (!why.empty()) Say(a.Log, "PAK - Cannot " + what + " : " + why);
    return false;
  };
  if (!KeepAttributes(src.fd, fd, st))
    return fail("cannot keep its owner, mode or extended attributes : " + ErrText(errno));

  Work work{progress};
  for (const auto& e : a.PakIndex)
    if (!e.IsFree()) work.total += e.Length;
  std::vector<uint64_t> offsets(a.PakIndex.size());
  uint64_t at = 0;
  bool ok = true;
  int err = 0;
  for (size_t i = 0; ok && i < a.PakIndex.size(); ++i) {
    const PakEntry& e = a.PakIndex[i];
    if (e.IsFree()) continue;
    std::string head = e.StoredName;
    head.append(HereMarker);
    ok = WriteAll(fd, head) && CopyRange(src.fd, e.Offset, fd, e.Length, work) && WriteAll(fd, SplitMarker);
    err = errno;
    offsets[i] = at + head.size();
    at += head.size() + e.Length + SplitMarker.size();
  }
  if (ok) RewriteStage("temp-written");
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) RewriteStage("synced");
  if (!ok) return fail(err == ECANCELED ? std::string() : ErrText(err));  // a cancel is no failure to report
  RewriteStage("before-rename");
  // Bytes another program wrote meanwhile (without the lock) would be lost by the rename.
  if (!StillTheLockedFile(src.fd, target, st)) {
    fail({});
    SayChanged(a, what);
    return false;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(ErrText(errno));
  struct stat now {};
  ::fstat(fd, &now);  // after the rename, which may change the file's change time
  RewriteStage("renamed");
  SyncFolder(FolderOfNative(target));
  for (size_t i = 0; i < a.PakIndex.size(); ++i)
    if (!a.PakIndex[i].IsFree()) a.PakIndex[i].Offset = offsets[i];
  a.Opened = IdOf(now);
  return true;
}

bool RestoreKept(PakArchive& a, const std::string& kept, dev_t keptDev, ino_t keptIno, uint64_t keptSize) {
  const std::string what = "undo the last change of " + a.PakPath;
  if (RefuseReadOnly(a, what)) return false;
  const std::string target = RealTarget(a.PakPath);
  struct stat st {};
  Fd fd;
  if (!LockForWrite(a, what, target, {}, [](const char*) {}, fd, st)) return false;
  struct stat old {};
  if (::lstat(kept.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_dev != keptDev || old.st_ino != keptIno ||
      uint64_t(old.st_size) < keptSize) {
    Say(a.Log, "PAK - Cannot " + what + " : the bytes kept for it are gone");
    return false;
  }
  if (st.st_dev == keptDev && st.st_ino == keptIno) {
    // Only appends since: the old bytes are the file's beginning.
    if (::ftruncate(fd.fd, off_t(keptSize)) != 0 || ::fsync(fd.fd) != 0) {
      Say(a.Log, "PAK - Cannot " + what + " : " + ErrText(errno));
      return false;
    }
    return true;
  }
  // A rewrite since: the kept file is the archive as it was.
  if (::truncate(kept.c_str(), off_t(keptSize)) != 0 || ::rename(kept.c_str(), target.c_str()) != 0) {
    Say(a.Log, "PAK - Cannot " + what + " : " + ErrText(errno));
    return false;
  }
  SyncFolder(FolderOfNative(target));
  return true;
}

void RemoveIfStillEmpty(PakArchive& a) {
  if (!a.IsOpen() || a.Opened.Size != 0) return;
  const std::string real = RealTarget(a.PakPath);
  Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.fd, &st) != 0 || !(IdOf(st) == a.Opened) ||
      !StillTheLockedFile(fd.fd, real, st))
    return;
  if (::unlink(real.c_str()) == 0) a.Reset();
}

bool DeleteEntryAt(PakArchive& a, int pos, const Progress& progress) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return true;
  PakEntry kept = a.PakIndex[size_t(pos)];
  FreeSlot(a, pos);
  if (RewritePak(a, progress)) return true;
  a.PakIndex[size_t(pos)] = std::move(kept);  // the file still holds it
  return false;
}

}  // namespace pak
