// What the archive's source files share among themselves; not for callers (they use pak.h).
#pragma once

#include "pak.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pak::internal {

// Read and copy in pieces that stay in the processor's cache.
inline constexpr size_t kChunk = size_t(256) << 10;

void Say(const LogFn& log, const std::string& line);
std::string ErrText(int err);
char LowerAscii(char c);

// Closes a descriptor when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
  explicit operator bool() const { return fd >= 0; }
};

// ---- files.cpp ----
bool WriteAllAt(int fd, const char* p, size_t n, off_t* at);
bool WriteAll(int fd, std::string_view s);
std::string FolderOfNative(const std::string& path);
std::string BaseOfNative(const std::string& path);
std::string RealTarget(const std::string& path);
void SyncFolder(const std::string& folder);
mode_t DefaultMode();

// Reports progress and watches the cancel flag across one operation.
struct Work {
  const Progress& p;
  uint64_t total = 0, done = 0;
  bool Step(uint64_t n) {
    done += n;
    if (p.Report) p.Report(done, total);
    return !p.Cancelled();
  }
};

bool CopyRange(int in, uint64_t off, int out, uint64_t len, Work& work);
bool ReadFd(int fd, std::string& out);
bool ReadFile(const std::string& path, std::string& out, bool create, const LogFn& log);

// ---- scan.cpp ----
// The searches for where a marker may start ("`*[") that this processor runs, widest first; the
// scan uses the first. Find gives the first i in [from, limit) where s holds "`*[", or limit;
// s must hold 3 bytes past every i below limit.
struct MarkerSearch {
  const char* Name;
  size_t (*Find)(const char* s, size_t from, size_t limit);
};
std::vector<MarkerSearch> MarkerSearches();
bool ParseFd(int fd, uint64_t limit, std::vector<PakEntry>& index, PakParse& out);

// ---- journal.cpp ----
void RewriteStage(const char* name);
void AppendStage(const char* name);
std::string TempPrefix(const std::string& target);
int OpenTempBeside(const std::string& target, std::string& tmp);
std::string UndoPathOf(const std::string& realTarget);
bool FinishTempFile(int fd, bool ok, int err, const std::string& tmp, const std::string& target,
                    const LogFn& log, const char* verb, const std::string& shown);
// What an append leaves beside the archive until its last byte is synced.
struct UndoRecord {
  uint64_t Old = 0, Dev = 0, Ino = 0;  // the file's length and identity before the append
  uint64_t End = 0;                    // its length once the whole entry is written
  std::string Head;                    // SplitMarker name HereMarker, as written at Old
};
std::string UndoRecordText(const UndoRecord& r);
// What an append writes where its leading SplitMarker goes, until the rest is written: a
// HereMarker padded to the SplitMarker's length.
std::string LeadStandIn();
void RecoverUndo(const std::string& real, int fd, bool locked, uint64_t& limit, PakParse& parse, const LogFn& log);
void RemoveStaleTemps(const std::string& real);
std::string Shown(const PakArchive& a);
void SayChanged(const PakArchive& a, const std::string& what);
int OpenUnchanged(const PakArchive& a, const char* what, struct stat& st);
bool RefuseReadOnly(const PakArchive& a, const std::string& what);
// Waits up to waitMs for the exclusive lock on fd, telling `stage` "lock-busy" once. 0, or
// EWOULDBLOCK (still taken), ECANCELED, or the errno of a failure.
int TakeLock(int fd, int waitMs, const Progress& progress, void (*stage)(const char*));
// Is fd still exactly `locked` (nothing written to it) and still the file `real` names?
bool StillTheLockedFile(int fd, const std::string& real, const struct stat& locked);
// The first step of every write: open the archive for writing, take its lock (bounded wait),
// then check that the path still names the locked file and that it is the file indexed.
// False with a log line saying why (a cancel says nothing).
bool LockForWrite(const PakArchive& a, const std::string& what, const std::string& real, const Progress& progress,
                  void (*stage)(const char*), Fd& fd, struct stat& st);

}  // namespace pak::internal
