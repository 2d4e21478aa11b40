#include "pak.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pak {

namespace detail {
void (*RewriteStageHook)(const char* stage) = nullptr;
void (*AppendStageHook)(const char* stage) = nullptr;
}

namespace {

constexpr uint64_t kNone = UINT64_MAX;
// Read and copy in pieces that stay in the processor's cache.
constexpr size_t kChunk = size_t(256) << 10;

void Say(const LogFn& log, const std::string& line) {
  if (log) log(line);
}

std::string ErrText(int err) { return std::strerror(err); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void RewriteStage(const char* name) {
  if (detail::RewriteStageHook) detail::RewriteStageHook(name);
}
void AppendStage(const char* name) {
  if (detail::AppendStageHook) detail::AppendStageHook(name);
}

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

void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

mode_t DefaultMode() {
  mode_t m = ::umask(0);
  ::umask(m);
  return 0666 & ~m;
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

FileId IdOf(const struct stat& st) {
  FileId id;
  id.Dev = st.st_dev;
  id.Ino = st.st_ino;
  id.Size = int64_t(st.st_size);
  id.MtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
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

// Copy len bytes at offset `off` of `in` to the current position of `out`: in the kernel
// when it can (copy_file_range), else through a buffer. errno is set on failure; a source
// that ends early fails with EIO (the file was cut under us); a cancel fails with ECANCELED.
bool CopyRange(int in, uint64_t off, int out, uint64_t len, Work& work) {
  static constexpr uint64_t kStep = uint64_t(16) << 20;
  bool kernel = true;
  std::unique_ptr<char[]> buf;
  while (len > 0) {
    const size_t want = size_t(std::min(len, kStep));
    ssize_t n = -1;
    if (kernel) {
      loff_t from = loff_t(off);
      n = ::copy_file_range(in, &from, out, nullptr, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM)) {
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
  int err = errno;
  ::close(fd);
  if (!ok) {
    out.clear();
    Say(log, "PAK - Cannot read " + path + " : " + ErrText(err));
  }
  return ok;
}

// First i in [from, limit) where s holds "`*[" (the start both markers share), or limit. The
// caller guarantees s holds 3 bytes past every i below limit. Random data has a backtick every
// 256 bytes but this prefix once in 16 MiB, so the search runs at memory speed.
size_t FindMarkerStart(const char* s, size_t from, size_t limit) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i tick = _mm_set1_epi8('`'), star = _mm_set1_epi8('*'), open = _mm_set1_epi8('[');
  for (; i + 16 <= limit; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 2));
    const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, tick), _mm_cmpeq_epi8(b, star)),
                                      _mm_cmpeq_epi8(c, open));
    if (const int mask = _mm_movemask_epi8(hit)) return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < limit; ++i) {
    const void* hit = std::memchr(s + i, '`', limit - i);
    if (!hit) return limit;
    i = size_t(static_cast<const char*>(hit) - s);
    if (s[i + 1] == '*' && s[i + 2] == '[') return i;
  }
  return limit;
}

// Marks in s[from, limit): no marker can overlap another, so each start is tested once against
// both. The caller guarantees s holds 16 bytes past every start below `limit`, or that s ends
// the file. Returns where the next scan resumes.
template <typename F>
size_t ScanMarkers(const char* s, size_t n, size_t from, size_t limit, F&& onMark) {
  size_t i = from;
  // The vector search reads 18 bytes from each start; near the end of s, go byte by byte.
  const size_t fast = n >= 18 ? std::min(limit, n - 17) : 0;
  while (i < limit) {
    if (i < fast) {
      i = FindMarkerStart(s, i, fast);
      if (i >= fast) continue;
    } else {
      const void* hit = std::memchr(s + i, '`', limit - i);
      if (!hit) return limit;
      i = size_t(static_cast<const char*>(hit) - s);
    }
    if (i + SplitMarker.size() <= n && std::memcmp(s + i, SplitMarker.data(), SplitMarker.size()) == 0) {
      onMark(i, true);
      i += SplitMarker.size();
    } else if (i + HereMarker.size() <= n && std::memcmp(s + i, HereMarker.data(), HereMarker.size()) == 0) {
      onMark(i, false);
      i += HereMarker.size();
    } else {
      ++i;
    }
  }
  return i;
}

// Builds the index from the marks of a file, in file order, whatever feeds it.
struct Parser {
  using NameFn = std::function<std::string(uint64_t off, uint64_t len)>;
  Parser(std::vector<PakEntry>& i, NameFn n) : index(i), nameAt(std::move(n)) {}
  std::vector<PakEntry>& index;
  NameFn nameAt;
  PakParse r;
  uint64_t pieceStart = 0, here1 = kNone, here2 = kNone;
  std::string name;  // of the current piece, once its first HereMarker is seen
  bool firstPiece = true;

  void Problem(PakProblem p, uint64_t at, uint64_t bytes, const std::string& what = {}) {
    if (r.Problem != PakProblem::None) return;
    r.Problem = p;
    r.At = at;
    r.Bytes = bytes;
    r.Name = what;
  }
  void Mark(uint64_t pos, bool split) {
    if (split) {
      r.SawSplit = true;
      ClosePiece(pos);
      pieceStart = pos + SplitMarker.size();
    } else if (here1 == kNone) {
      here1 = pos;
      name = nameAt(pieceStart, pos - pieceStart);
    } else if (here2 == kNone) {
      here2 = pos;
    }
  }
  void ClosePiece(uint64_t end) {
    if (here1 != kNone) {
      ++r.Entries;
      if (here2 != kNone) Problem(PakProblem::EntryCutByMarker, here2, end - here2, name);
      if (index.size() >= size_t(MaxEntries)) {
        Problem(PakProblem::TooManyEntries, pieceStart, 0);
      } else {
        PakEntry e;
        e.StoredName = std::move(name);
        e.LookupName = FileNameOnly(e.StoredName);
        e.Extension = FileExtLower(e.LookupName);
        e.Offset = here1 + HereMarker.size();
        e.Length = (here2 != kNone ? here2 : end) - e.Offset;
        index.push_back(std::move(e));
      }
    } else if (end > pieceStart) {
      Problem(firstPiece ? PakProblem::BytesBeforeFirstMarker : PakProblem::PieceWithoutName, pieceStart,
              end - pieceStart);
    }
    firstPiece = false;
    here1 = here2 = kNone;
    name.clear();
  }
  void Finish(uint64_t size) {
    r.Size = size;
    // Without any SplitMarker the file is not an archive: no entries.
    if (r.SawSplit) {
      ClosePiece(size);
    } else {
      index.clear();
      r.Entries = 0;
      if (size > 0) Problem(PakProblem::BytesBeforeFirstMarker, 0, size);
    }
    // Past the cap, Entries counts every entry of the file.
    // An entry whose lookup name is empty is a free slot like any other; the other entries of
    // the file stay (dropping them all would lose them at the next rewrite).
    if (index.empty()) index.emplace_back();
  }
};

// Parse the first `limit` bytes of an open file, reading it in pieces. errno on failure.
bool ParseFd(int fd, uint64_t limit, std::vector<PakEntry>& index, PakParse& out) {
  index.clear();
  std::unique_ptr<char[]> buf(new char[kChunk + 32]);
  uint64_t base = 0;  // file offset of buf[0]
  size_t have = 0;    // bytes in buf
  bool readFailed = false;
  Parser p(index, {});
  p.nameAt = [&](uint64_t off, uint64_t len) -> std::string {
    if (off >= base && off + len <= base + have) return std::string(buf.get() + (off - base), size_t(len));
    // A name longer than what is still in the buffer: read it from the file.
    std::string s(size_t(len), '\0');
    size_t got = 0;
    while (got < s.size()) {
      ssize_t r = ::pread(fd, s.data() + got, s.size() - got, off_t(off + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        readFailed = true;
        break;
      }
      got += size_t(r);
    }
    s.resize(got);
    return s;
  };
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  uint64_t off = 0;
  size_t resume = 0;  // in buf
  for (;;) {
    const size_t want = size_t(std::min<uint64_t>(kChunk + 32 - have, limit - off));
    ssize_t n = want ? ::pread(fd, buf.get() + have, want, off_t(off)) : 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += size_t(n);
    off += uint64_t(n);
    const bool end = n == 0 || off >= limit;
    // Starts that may still be a marker cut by the buffer's end wait for the next read.
    const size_t decided = end ? have : (have > 15 ? have - 15 : 0);
    if (resume < decided)
      resume = ScanMarkers(buf.get(), have, resume, decided,
                           [&](size_t at, bool split) { p.Mark(base + at, split); });
    if (readFailed) {
      errno = EIO;
      return false;
    }
    if (end) break;
    // Keep what is not decided yet; a marker that was matched past `decided` is skipped.
    const size_t keep = std::min(resume, have);
    std::memmove(buf.get(), buf.get() + keep, have - keep);
    base += keep;
    have -= keep;
    resume -= keep;
  }
  p.Finish(base + have);
  out = p.r;
  return true;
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

}  // namespace

// ---- names and paths ----------------------------------------------------------------------

std::string NativePath(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

std::string StoredNameOf(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '/') c = '\\';
  return r;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

std::string ResolvePath(std::string_view base, std::string_view path) {
  if (IsAbsolutePath(path)) return NativePath(path);
  std::string b = NativePath(base);
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  if (b.empty()) return NativePath(path);
  if (b == "/") return "/" + NativePath(path);
  return b + "/" + NativePath(path);
}

std::string FileNameOnly(std::string_view path) {
  auto cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string FileExtLower(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string r(name.substr(dot + 1));
  for (char& c : r) c = LowerAscii(c);
  return r;
}

std::string TrimSpaces(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string CutAtNul(std::string_view text) {
  auto nul = text.find('\0');
  return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool ContainsMarker(std::string_view bytes) {
  bool found = false;
  ScanMarkers(bytes.data(), bytes.size(), 0, bytes.size(), [&](size_t, bool) { found = true; });
  return found;
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// ---- files ---------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string& out, const LogFn& log) {
  return ReadFile(path, out, true, log);
}

bool ReadExistingFile(const std::string& path, std::string& out, const LogFn& log) {
  return ReadFile(path, out, false, log);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, const LogFn& log) {
  std::string tmp;
  int fd = OpenTempBeside(path, tmp);
  if (fd < 0) {
    Say(log, "PAK - Cannot write " + path + " : " + ErrText(errno));
    return false;
  }
  ::fchmod(fd, DefaultMode());
  bool ok = WriteAll(fd, bytes);
  return FinishTempFile(fd, ok, errno, tmp, path, log, "write", path);
}

// ---- the index -----------------------------------------------------------------------------

PakParse ParsePakIndex(std::string_view s, std::vector<PakEntry>& index) {
  index.clear();
  Parser p(index, [&](uint64_t off, uint64_t len) { return std::string(s.substr(size_t(off), size_t(len))); });
  ScanMarkers(s.data(), s.size(), 0, s.size(), [&](size_t at, bool split) { p.Mark(at, split); });
  p.Finish(s.size());
  return p.r;
}

std::string ProblemText(const PakParse& r) {
  const std::string at = std::to_string(r.At), bytes = std::to_string(r.Bytes);
  switch (r.Problem) {
    case PakProblem::None: return {};
    case PakProblem::BytesBeforeFirstMarker:
      if (!r.SawSplit) return "it is not an archive: none of its " + bytes + " bytes is an archive marker";
      return "it is not a clean archive: " + bytes + " bytes before the first marker are no entry";
    case PakProblem::PieceWithoutName:
      return "it is not a clean archive: " + bytes + " bytes at offset " + at +
             " lie between two markers without a name marker";
    case PakProblem::EntryCutByMarker:
      return "it is not a clean archive: the entry " + r.Name + " is cut by a name marker inside its data at offset " +
             at;
    case PakProblem::TooManyEntries:
      return "it holds " + std::to_string(r.Entries) + " entries, more than " + std::to_string(MaxEntries) +
             "; only the first " + std::to_string(MaxEntries) + " are read";
    case PakProblem::AddInProgress:
      return "another program is adding to it; only its first " + at + " bytes are read";
    case PakProblem::UndoNotPossible:
      return "an interrupted add left a torn entry after byte " + at + " that could not be cut off here";
  }
  return {};
}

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

// ---- lookups -------------------------------------------------------------------------------

std::string LookupKey(std::string_view wanted) {
  return IsAbsolutePath(wanted) ? FileNameOnly(wanted) : std::string(wanted);
}

int FindForExtract(const PakArchive& a, std::string_view wanted) {
  std::string key = LookupKey(wanted);
  for (size_t i = 0; i < a.PakIndex.size(); ++i) {
    const auto& e = a.PakIndex[i];
    if (!e.IsFree() && EqualsNoCase(TrimSpaces(e.LookupName), key)) return int(i);
  }
  return -1;
}

int FindForDelete(const PakArchive& a, std::string_view wanted) {
  std::string key = LookupKey(wanted);
  for (size_t i = 0; i < a.PakIndex.size(); ++i) {
    const auto& e = a.PakIndex[i];
    if (!e.IsFree() && EqualsNoCase(e.LookupName, key)) return int(i);
  }
  return -1;
}

bool IsDuplicate(const PakArchive& a, std::string_view storedName) {
  std::string name = FileNameOnly(storedName);
  for (const auto& e : a.PakIndex)
    if (!e.IsFree() && EqualsNoCase(e.LookupName, name)) return true;
  return false;
}

void FreeSlot(PakArchive& a, int pos) {
  if (pos >= 0 && size_t(pos) < a.PakIndex.size()) a.PakIndex[size_t(pos)] = PakEntry{};
}

bool IsShadowed(const PakArchive& a, int pos) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  return FindForExtract(a, TrimSpaces(a.PakIndex[size_t(pos)].LookupName)) != pos;
}

// ---- reading entries -----------------------------------------------------------------------

bool ReadEntryData(const PakArchive& a, int pos, std::string& out) {
  out.clear();
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  struct stat st {};
  Fd fd(OpenUnchanged(a, "read", st));
  if (!fd) return false;
  out.resize(size_t(e.Length));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::pread(fd.fd, out.data() + got, out.size() - got, off_t(e.Offset + got));
    if (r < 0 && errno == EINTR) continue;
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
  std::string tmp;
  int fd = OpenTempBeside(target, tmp);
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot write " + target + " : " + ErrText(errno));
    return false;
  }
  ::fchmod(fd, DefaultMode());
  Work work{progress, e.Length};
  bool ok = CopyRange(src.fd, e.Offset, fd, e.Length, work);
  int err = errno;
  if (!ok && err == ECANCELED) err = 0;
  return FinishTempFile(fd, ok, err, tmp, target, a.Log, "write", target);
}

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
  if (!IsSafeEntryName(e.LookupName)) {
    Say(a.Log, "PAK - Refused to extract '" + e.LookupName + "' : not a plain file name");
    return false;
  }
  return ExtractEntryTo(a, pos, ResolvePath(folder, e.LookupName), progress);
}

}  // namespace pak
