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
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) + " : the archive is full");
    return false;
  }
  if (RefuseReadOnly(a, what)) return false;

  const std::string real = RealTarget(a.PakPath);
  Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.fd, &st) != 0) {
    Say(a.Log, "PAK - Cannot write " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  if (!(IdOf(st) == a.Opened)) {
    Say(a.Log, "PAK - Cannot " + what + " : " + a.PakPath +
                   " was changed on disk by another program since it was opened; open it again");
    return false;
  }
  if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
    Say(a.Log, "PAK - Cannot " + what + " : another program is writing to " + a.PakPath);
    return false;
  }
  const off_t oldSize = st.st_size;

  // The undo record, synced before the first byte of the entry is written.
  const std::string undo = UndoPathOf(real);
  {
    std::string tmp;
    int u = OpenTempBeside(real, tmp);  // named as the archive's own, so a stale one is removed
    const std::string record = "kv-pak-undo " + std::to_string(uint64_t(oldSize)) + " " +
                               std::to_string(uint64_t(st.st_dev)) + " " + std::to_string(uint64_t(st.st_ino)) +
                               "\n";
    bool ok = u >= 0 && WriteAll(u, record) && ::fsync(u) == 0;
    int err = errno;
    if (u < 0 || !FinishTempFile(u, ok, err, tmp, undo, a.Log, "write the undo record for", a.PakPath))
      return false;
    SyncFolder(FolderOfNative(real));
  }
  AppendStage("undo-written");

  off_t at = oldSize;
  std::string head;
  head.append(SplitMarker).append(storedName).append(HereMarker);
  bool ok = WriteAllAt(fd.fd, head.data(), head.size(), &at);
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
  RemoveStaleTemps(real);
  PakParse found;
  uint64_t limit = UINT64_MAX;
  RecoverUndo(real, fd.fd, limit, found, a.Log);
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
  Source src = [&](char* buf, size_t n) -> ssize_t {
    for (;;) {
      ssize_t r = ::read(in.fd, buf, n);
      if (r < 0 && errno == EINTR) continue;
      return r;
    }
  };
  return Append(a, storedName, uint64_t(st.st_size), src, sourcePath, progress);
}

bool RewritePak(PakArchive& a, const Progress& progress) {
  if (RefuseReadOnly(a, "rewrite " + a.PakPath)) return false;
  struct stat st {};
  Fd src(OpenUnchanged(a, "rewrite", st));
  if (!src) return false;
  if (::flock(src.fd, LOCK_EX | LOCK_NB) != 0) {
    Say(a.Log, "PAK - Cannot rewrite " + a.PakPath + " : another program is writing to it");
    return false;
  }
  const std::string target = RealTarget(a.PakPath);
  std::string tmp;
  int fd = OpenTempBeside(target, tmp);
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot rewrite " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  // Keep the old file's permissions.
  ::fchmod(fd, st.st_mode & 07777);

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
  struct stat now {};
  if (ok && ::fstat(fd, &now) != 0) {
    ok = false;
    err = errno;
  }
  if (err == ECANCELED) err = 0;  // a cancel is no failure to report
  if (!FinishTempFile(fd, ok, err, tmp, target, a.Log, "rewrite", a.PakPath)) return false;
  RewriteStage("renamed");
  SyncFolder(FolderOfNative(target));
  for (size_t i = 0; i < a.PakIndex.size(); ++i)
    if (!a.PakIndex[i].IsFree()) a.PakIndex[i].Offset = offsets[i];
  a.Opened = IdOf(now);
  return true;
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
