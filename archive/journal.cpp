// How a write keeps every byte: its temporary files, the undo record of an append, the
// check that the file is still the one indexed, and the clean-up after a killed writer.
#include "internal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <memory>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pak {
namespace internal {

namespace {

// A hold asked for through KV_PAK_HOLD (see pak.h): the stage and the two descriptors.
struct Hold {
  std::string stage;
  int ready = -1, go = -1;
};

const Hold& HoldAsked() {
  static const Hold hold = [] {
    Hold h;
    const char* env = std::getenv("KV_PAK_HOLD");
    if (!env) return h;
    std::string s(env);
    const auto c1 = s.find(','), c2 = s.rfind(',');
    if (c1 == std::string::npos || c2 == c1) return h;
    h.stage = s.substr(0, c1);
    h.ready = std::atoi(s.c_str() + c1 + 1);
    h.go = std::atoi(s.c_str() + c2 + 1);
    return h;
  }();
  return hold;
}

void HoldAt(const char* name) {
  const Hold& h = HoldAsked();
  if (h.stage.empty() || h.stage != name) return;
  char c = 'x';
  while (::write(h.ready, &c, 1) < 0 && errno == EINTR) {
  }
  while (::read(h.go, &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void RewriteStage(const char* name) {
  if (detail::RewriteStageHook) detail::RewriteStageHook(name);
  HoldAt(name);
}
void AppendStage(const char* name) {
  if (detail::AppendStageHook) detail::AppendStageHook(name);
  HoldAt(name);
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


std::string LeadStandIn() {
  std::string s(HereMarker);
  s.resize(SplitMarker.size(), '\0');
  return s;
}

// The undo record: "kv-pak-undo2 <old size> <dev> <ino> <expected end> <entry head in hex>".
std::string UndoRecordText(const UndoRecord& r) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : r.Head) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return "kv-pak-undo2 " + std::to_string(r.Old) + " " + std::to_string(r.Dev) + " " + std::to_string(r.Ino) + " " +
         std::to_string(r.End) + " " + hex + "\n";
}

namespace {

bool ParseUndoRecord(const std::string& text, UndoRecord& r) {
  unsigned long long o = 0, d = 0, i = 0, e = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "kv-pak-undo2 %llu %llu %llu %llu %n", &o, &d, &i, &e, &used) != 4) return false;
  r = UndoRecord{o, d, i, e, {}};
  auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t k = size_t(used); k + 1 < text.size() && text[k] != '\n'; k += 2) {
    const int hi = nibble(text[k]), lo = nibble(text[k + 1]);
    if (hi < 0 || lo < 0) return false;
    r.Head += char(hi * 16 + lo);
  }
  return r.Old <= r.End && r.Head.size() > SplitMarker.size();
}

// Does the open file still show exactly the append the record describes: the same file, no
// shorter than before it and no longer than its end, and at the cut point the entry's head
// (its leading marker may still be the stand-in: it is written last)?
bool ShowsTheAppend(int fd, const struct stat& st, const UndoRecord& r) {
  if (uint64_t(st.st_dev) != r.Dev || uint64_t(st.st_ino) != r.Ino) return false;
  const uint64_t size = uint64_t(st.st_size);
  if (size < r.Old || size > r.End) return false;
  std::string at(size_t(std::min<uint64_t>(size - r.Old, r.Head.size())), '\0');
  size_t got = 0;
  while (got < at.size()) {
    ssize_t n = ::pread(fd, at.data() + got, at.size() - got, off_t(r.Old + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  const std::string standIn = LeadStandIn();
  for (size_t k = 0; k < at.size(); ++k)
    if (at[k] != r.Head[k] && !(k < standIn.size() && at[k] == standIn[k])) return false;
  return true;
}

}  // namespace

// The undo record of a killed append, looked at by the holder of the archive's lock (`locked`)
// or by a reader. The holder cuts the append off when the file still shows exactly it, else
// drops the record and leaves the file whole; a reader only reads up to where a living
// appender's entry starts.
void RecoverUndo(const std::string& real, int fd, bool locked, uint64_t& limit, PakParse& parse, const LogFn& log) {
  const std::string undo = UndoPathOf(real);
  struct stat ust {};
  if (::lstat(undo.c_str(), &ust) != 0) return;
  std::string text;
  UndoRecord r;
  const bool valid = ReadExistingFile(undo, text) && ParseUndoRecord(text, r);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const bool shows = valid && ShowsTheAppend(fd, st, r);
  if (!locked) {
    if (shows && r.Old < limit) {
      limit = r.Old;
      parse.Problem = PakProblem::AddInProgress;
      parse.At = r.Old;
    }
    return;
  }
  if (shows && uint64_t(st.st_size) > r.Old) {
    if (::ftruncate(fd, off_t(r.Old)) != 0 || ::fsync(fd) != 0) {
      Say(log, "PAK - Cannot undo an interrupted add to " + real + " : " + ErrText(errno));
      limit = std::min(limit, r.Old);
      parse.Problem = PakProblem::UndoNotPossible;
      parse.At = r.Old;
      return;
    }
    Say(log, "PAK - Undid an interrupted add to " + real + " : cut back to " + std::to_string(r.Old) + " bytes");
  } else if (!shows) {
    Say(log, "PAK - Dropped the undo record of an interrupted add to " + real +
                 " : the file no longer shows that add, so it is left whole");
  }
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

void SayChanged(const PakArchive& a, const std::string& what) {
  Say(a.Log, "PAK - Cannot " + what + " : " + Shown(a) +
                 " was changed on disk by another program since it was opened; open it again");
}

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

int TakeLock(int fd, int waitMs, const Progress& progress, void (*stage)(const char*)) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  bool told = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (!told) {
      told = true;
      stage("lock-busy");
    }
    if (progress.Cancelled()) return ECANCELED;
    if (Clock::now() >= until) return EWOULDBLOCK;
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

bool StillTheLockedFile(int fd, const std::string& real, const struct stat& locked) {
  struct stat now {}, named {};
  return ::fstat(fd, &now) == 0 && IdOf(now) == IdOf(locked) && ::stat(real.c_str(), &named) == 0 &&
         named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

bool LockForWrite(const PakArchive& a, const std::string& what, const std::string& real, const Progress& progress,
                  void (*stage)(const char*), Fd& fd, struct stat& st) {
  stage("before-lock");
  fd.fd = ::open(real.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (!fd) {
    Say(a.Log, "PAK - Cannot " + what + " : " + Shown(a) + " cannot be written : " + ErrText(errno));
    return false;
  }
  const int err = TakeLock(fd.fd, a.LockWaitMs, progress, stage);
  if (err == EWOULDBLOCK) {
    Say(a.Log, "PAK - Cannot " + what + " : another program is writing to " + Shown(a) + " and did not finish within " +
                   std::to_string((a.LockWaitMs + 999) / 1000) + " s; try again when it is done");
    return false;
  }
  if (err == ECANCELED) return false;
  if (err) {
    Say(a.Log, "PAK - Cannot " + what + " : cannot lock " + Shown(a) + " : " + ErrText(err));
    return false;
  }
  if (::fstat(fd.fd, &st) != 0 || !(IdOf(st) == a.Opened) || !StillTheLockedFile(fd.fd, real, st)) {
    SayChanged(a, what);
    return false;
  }
  return true;
}

}  // namespace internal

using namespace internal;

namespace detail {
void (*RewriteStageHook)(const char* stage) = nullptr;
void (*AppendStageHook)(const char* stage) = nullptr;
}

}  // namespace pak
