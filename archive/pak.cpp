#include "pak.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace pak {

namespace detail {
void (*RewriteStageHook)(const char* stage) = nullptr;
}

namespace {

void Say(const LogFn& log, const std::string& line) {
  if (log) log(line);
}

std::string ErrText(int err) { return std::strerror(err); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void Stage(const char* name) {
  if (detail::RewriteStageHook) detail::RewriteStageHook(name);
}

// Write every iovec fully (writev may stop early); advances through the array.
bool WriteAll(int fd, std::vector<iovec>& v) {
  size_t i = 0;
  while (i < v.size()) {
    int n = int(std::min<size_t>(v.size() - i, IOV_MAX));
    ssize_t w = ::writev(fd, &v[i], n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t left = size_t(w);
    while (i < v.size() && left >= v[i].iov_len) {
      left -= v[i].iov_len;
      ++i;
    }
    if (i < v.size() && left > 0) {
      v[i].iov_base = static_cast<char*>(v[i].iov_base) + left;
      v[i].iov_len -= left;
    }
    // Skip empty pieces so a zero-length writev never loops forever.
    while (i < v.size() && v[i].iov_len == 0) ++i;
  }
  return true;
}

iovec Io(std::string_view s) { return iovec{const_cast<char*>(s.data()), s.size()}; }

std::string FolderOfNative(const std::string& path) {
  auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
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

// A fresh temporary file beside target; name returned in tmp.
int OpenTempBeside(const std::string& target, std::string& tmp) {
  std::string folder = FolderOfNative(target);
  std::string base = target.substr(target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1);
  tmp = folder + "/." + base + ".tmp-XXXXXX";
  return ::mkostemp(tmp.data(), O_CLOEXEC);
}

// Copy into a fresh buffer with its pages made present in one call first: faulting a large
// new buffer in page by page costs more than the copy itself.
void Reserve(std::string& out, size_t n) {
  out.reserve(n);
  if (n >= (size_t(1) << 16)) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    uintptr_t b = (reinterpret_cast<uintptr_t>(out.data()) + page - 1) & ~(page - 1);
    uintptr_t e = (reinterpret_cast<uintptr_t>(out.data()) + n) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (e > b) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#endif
  }
}

void CopyInto(std::string& out, const char* src, size_t n) {
  Reserve(out, n);
  out.assign(src, n);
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
  Reserve(out, st.st_size > 0 ? size_t(st.st_size) : 0);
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

// Positions of every marker in one pass: a backtick starts both markers, and no marker can
// overlap another, so each backtick is tested once against both.
struct Mark {
  size_t pos;
  bool split;
};

template <typename F>
void ScanMarkers(std::string_view s, F&& onMark) {
  const char* base = s.data();
  const size_t n = s.size();
  size_t i = 0;
  while (i + HereMarker.size() <= n) {
    const void* hit = std::memchr(base + i, '`', n - i - HereMarker.size() + 1);
    if (!hit) break;
    i = size_t(static_cast<const char*>(hit) - base);
    if (i + SplitMarker.size() <= n && std::memcmp(base + i, SplitMarker.data(), SplitMarker.size()) == 0) {
      onMark(Mark{i, true});
      i += SplitMarker.size();
    } else if (std::memcmp(base + i, HereMarker.data(), HereMarker.size()) == 0) {
      onMark(Mark{i, false});
      i += HereMarker.size();
    } else {
      ++i;
    }
  }
}

// A file mapped read-only (no copy until the pieces are taken out).
struct Mapped {
  const char* data = nullptr;
  size_t size = 0;
  ~Mapped() {
    if (data && size) ::munmap(const_cast<char*>(data), size);
  }
};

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
    Say(log, std::string("PAK - Cannot ") + verb + " " + shown + " : " + ErrText(err));
  }
  return ok;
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
  ScanMarkers(bytes, [&](Mark) { found = true; });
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
  ::fchmod(fd, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  std::vector<iovec> v{Io(bytes)};
  bool ok = WriteAll(fd, v);
  return FinishTempFile(fd, ok, errno, tmp, path, log, "write", path);
}

// ---- the index -----------------------------------------------------------------------------

void ParsePakIndex(std::string_view s, std::vector<PakEntry>& index) {
  index.clear();
  // Per piece: where it starts, and its first two HereMarkers.
  size_t pieceStart = 0;
  bool sawSplit = false;
  size_t here1 = std::string_view::npos, here2 = std::string_view::npos;
  auto closePiece = [&](size_t pieceEnd) {
    if (here1 != std::string_view::npos) {
      PakEntry e;
      e.StoredName.assign(s.substr(pieceStart, here1 - pieceStart));
      e.LookupName = FileNameOnly(e.StoredName);
      e.Extension = FileExtLower(e.LookupName);
      size_t dataStart = here1 + HereMarker.size();
      size_t dataEnd = here2 != std::string_view::npos ? here2 : pieceEnd;
      CopyInto(e.Data, s.data() + dataStart, dataEnd - dataStart);
      index.push_back(std::move(e));
    }
    here1 = here2 = std::string_view::npos;
  };
  ScanMarkers(s, [&](Mark m) {
    if (m.split) {
      sawSplit = true;
      closePiece(m.pos);
      pieceStart = m.pos + SplitMarker.size();
    } else if (here1 == std::string_view::npos) {
      here1 = m.pos;
    } else if (here2 == std::string_view::npos) {
      here2 = m.pos;
    }
  });
  // Without any SplitMarker the file is not an archive: no entries.
  if (sawSplit) closePiece(s.size());
  // An entry whose lookup name is empty is a free slot like any other; the other entries of
  // the file stay (dropping them all would lose them at the next rewrite).
  if (index.empty()) index.emplace_back();
}

bool LoadPakIndex(PakArchive& a) {
  a.PakIndex.assign(1, PakEntry{});
  int fd = ::open(a.PakPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    std::string none;
    return ReadWholeFile(a.PakPath, none, a.Log);  // creates the empty archive
  }
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(err));
    return false;
  }
  auto readThrough = [&] {
    std::string bytes;
    bool ok = ReadFd(fd, bytes);
    int err = errno;
    ::close(fd);
    if (!ok) {
      Say(a.Log, "PAK - Cannot read " + a.PakPath + " : " + ErrText(err));
      return false;
    }
    ParsePakIndex(bytes, a.PakIndex);
    return true;
  };
  // A pipe or device: no size to map, read it through.
  if (!S_ISREG(st.st_mode)) return readThrough();
  if (st.st_size == 0) {
    ::close(fd);
    return true;
  }
  Mapped m;
  void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  // Not mappable (an odd file system): read it instead.
  if (p == MAP_FAILED) return readThrough();
  ::close(fd);
  m.data = static_cast<const char*>(p);
  m.size = size_t(st.st_size);
  ::madvise(p, m.size, MADV_SEQUENTIAL);
  ParsePakIndex(std::string_view(m.data, m.size), a.PakIndex);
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

bool AppendEntry(PakArchive& a, std::string_view storedName, std::string data) {
  std::string lookup = FileNameOnly(storedName);
  if (lookup.empty()) {
    Say(a.Log, "PAK - Refused to add '" + std::string(storedName) + "' : the name has no file name");
    return false;
  }
  if (ContainsMarker(storedName) || ContainsMarker(data)) {
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) +
                   " : its name or data holds an archive marker and could not be read back");
    return false;
  }
  int slot = FirstFreeSlot(a);
  if (slot >= MaxEntries) {
    Say(a.Log, "PAK - Refused to add " + std::string(storedName) + " : the archive is full");
    return false;
  }
  int fd = ::open(a.PakPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot write " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  struct stat st {};
  off_t oldSize = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  std::vector<iovec> v{Io(SplitMarker), Io(storedName), Io(HereMarker), Io(data)};
  bool ok = WriteAll(fd, v);
  int err = errno;
  if (!ok && oldSize >= 0) {
    // Half an entry would run into the next one: take it back out.
    if (::ftruncate(fd, oldSize) != 0) { /* nothing more to do */ }
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    Say(a.Log, "PAK - Cannot write " + a.PakPath + " : " + ErrText(err));
    return false;
  }
  if (size_t(slot) == a.PakIndex.size()) a.PakIndex.emplace_back();
  PakEntry& e = a.PakIndex[size_t(slot)];
  e.StoredName.assign(storedName);
  e.LookupName = std::move(lookup);
  e.Extension = FileExtLower(e.LookupName);
  e.Data = std::move(data);
  return true;
}

bool RewritePak(PakArchive& a) {
  const std::string target = RealTarget(a.PakPath);
  std::string tmp;
  int fd = OpenTempBeside(target, tmp);
  if (fd < 0) {
    Say(a.Log, "PAK - Cannot rewrite " + a.PakPath + " : " + ErrText(errno));
    return false;
  }
  // Keep the old file's permissions.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0)
    ::fchmod(fd, st.st_mode & 07777);
  else
    ::fchmod(fd, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());

  std::vector<iovec> v;
  v.reserve(a.PakIndex.size() * 4);
  for (const auto& e : a.PakIndex) {
    if (e.IsFree()) continue;
    v.push_back(Io(e.StoredName));
    v.push_back(Io(HereMarker));
    v.push_back(Io(e.Data));
    v.push_back(Io(SplitMarker));
  }
  bool ok = WriteAll(fd, v);
  int err = errno;
  if (ok) Stage("temp-written");
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) Stage("synced");
  if (!FinishTempFile(fd, ok, err, tmp, target, a.Log, "rewrite", a.PakPath)) return false;
  Stage("renamed");
  SyncFolder(FolderOfNative(target));
  return true;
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

// ---- writing entries out -------------------------------------------------------------------

bool ExtractEntryInto(const PakArchive& a, int pos, const std::string& folder) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size()) return false;
  const PakEntry& e = a.PakIndex[size_t(pos)];
  if (!IsSafeEntryName(e.LookupName)) {
    Say(a.Log, "PAK - Refused to extract '" + e.LookupName + "' : not a plain file name");
    return false;
  }
  return WriteWholeFile(ResolvePath(folder, e.LookupName), e.Data, a.Log);
}

}  // namespace pak
