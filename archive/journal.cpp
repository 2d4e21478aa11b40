// How a write keeps every byte: its temporary files, the undo record of an append, the
// check that the file is still the one indexed, and the clean-up after a killed writer.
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

void RewriteStage(const char* name) {
  if (detail::RewriteStageHook) detail::RewriteStageHook(name);
}
void AppendStage(const char* name) {
  if (detail::AppendStageHook) detail::AppendStageHook(name);
}

// The temporary files of writes to `target` are ".NAME.tmp-XXXXXX" beside it. Each is locked
// while its writer lives, so the next open can tell a killed writer's leftovers from live ones.
std::string TempPrefix(const std::string& target) {
  std::string r(".");
  r += BaseOfNative(target);
  r += ".tmp-";
  return r;
}
int OpenTempBeside(const std::string& target, std::string& tmp) {
  tmp = FolderOfNative(target) + "/" + TempPrefix(target) + "XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

std::string UndoPathOf(const std::string& realTarget) {
  std::string r = FolderOfNative(realTarget);
  r += "/.";
  r += BaseOfNative(realTarget);
  r += ".undo";
  return r;
}

// The tail of every write through a temporary file: close it, put it in place of `target`
// when all went well so far (`ok`; `err` is the errno of an earlier failure), else remove it
// and log "PAK - Cannot <verb> <shown> : <reason>".
bool FinishTempFile(int fd, bool ok, int err, const std::string& tmp, const std::string& target,
                    const LogFn& log, const char* verb, const std::string& shown) {
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    if (err) Say(log, std::string("PAK - Cannot ") + verb + " " + shown + " : " + ErrText(err));
  }
  return ok;
}


// A killed append leaves its undo record (".NAME.undo": "kv-pak-undo <old size> <dev> <ino>")
// beside the archive. Cut the archive back to the old size, unless the appender still lives
// (it holds a lock on the archive): then read only up to where its entry starts.
void RecoverUndo(const std::string& real, int readFd, uint64_t& limit, PakParse& parse, const LogFn& log) {
  const std::string undo = UndoPathOf(real);
  struct stat ust {};
  if (::lstat(undo.c_str(), &ust) != 0) return;
  auto readRecord = [&](uint64_t& old, uint64_t& dev, uint64_t& ino) {
    std::string text;
    if (!ReadExistingFile(undo, text)) return false;
    unsigned long long o = 0, d = 0, i = 0;
    if (std::sscanf(text.c_str(), "kv-pak-undo %llu %llu %llu", &o, &d, &i) != 3) return false;
    old = o, dev = d, ino = i;
    return true;
  };
  uint64_t old = 0, dev = 0, ino = 0;
  struct stat st {};
  ::fstat(readFd, &st);
  Fd w(::open(real.c_str(), O_RDWR | O_CLOEXEC));
  if (w && ::flock(w.fd, LOCK_EX | LOCK_NB) != 0) {
    if (readRecord(old, dev, ino) && dev == uint64_t(st.st_dev) && ino == uint64_t(st.st_ino) && old < limit) {
      limit = old;
      parse.Problem = PakProblem::AddInProgress;
      parse.At = old;
    }
    return;
  }
  // Read under the lock: an appender removes its record before it lets go.
  const bool valid = readRecord(old, dev, ino);
  const bool ours = valid && dev == uint64_t(st.st_dev) && ino == uint64_t(st.st_ino);
  if (!w) {
    if (ours && old < limit) {
      limit = old;
      parse.Problem = PakProblem::UndoNotPossible;
      parse.At = old;
    }
    return;
  }
  if (ours && old <= uint64_t(st.st_size)) {
    if (::ftruncate(w.fd, off_t(old)) != 0 || ::fsync(w.fd) != 0) {
      Say(log, "PAK - Cannot undo an interrupted add to " + real + " : " + ErrText(errno));
      limit = std::min(limit, old);
      parse.Problem = PakProblem::UndoNotPossible;
      parse.At = old;
      return;
    }
    Say(log, "PAK - Undid an interrupted add to " + real + " : cut back to " + std::to_string(old) + " bytes");
    limit = old;
  }
  // A record for another file, or none that can be read, belongs to nothing any more.
  ::unlink(undo.c_str());
  SyncFolder(FolderOfNative(real));
}

// Remove the temporaries killed writers left beside the archive (no living writer locks them).
void RemoveStaleTemps(const std::string& real) {
  const std::string folder = FolderOfNative(real), prefix = TempPrefix(real);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* ent = ::readdir(d)) {
    std::string_view n(ent->d_name);
    if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + std::string(n);
    Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!f || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;  // a writer is at work
    ::unlink(path.c_str());
  }
  ::closedir(d);
}

std::string Shown(const PakArchive& a) { return a.PakPath; }

// Open the archive for reading and make sure it is the file the index describes.
int OpenUnchanged(const PakArchive& a, const char* what, struct stat& st) {
  int fd = ::open(a.PakPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Say(a.Log, std::string("PAK - Cannot ") + what + " " + Shown(a) + " : " + ErrText(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(IdOf(st) == a.Opened)) {
    ::close(fd);
    Say(a.Log, std::string("PAK - Cannot ") + what + " " + Shown(a) +
                   " : the file was changed on disk by another program since it was opened; open it again");
    return -1;
  }
  return fd;
}

bool RefuseReadOnly(const PakArchive& a, const std::string& what) {
  if (!a.ReadOnly()) return false;
  Say(a.Log, "PAK - Cannot " + what + " : " + Shown(a) + " is open read-only because " + ProblemText(a.Parse));
  return true;
}

}  // namespace internal

using namespace internal;

namespace detail {
void (*RewriteStageHook)(const char* stage) = nullptr;
void (*AppendStageHook)(const char* stage) = nullptr;
}

}  // namespace pak
