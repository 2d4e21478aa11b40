#include "mount/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "pak.h"

namespace vantor::mount {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct Entry {
  std::string stored;
  uint64_t offset = 0, length = 0;
};

struct Mounted {
  std::string path;   // as mounted (native)
  std::string point;  // NormalName of the mount point, with a trailing '/' unless empty
  pak::FileId id;     // the file as it was indexed
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> byName;  // NormalName(point + stored) -> entries
};

std::mutex g_lock;
std::vector<std::shared_ptr<const Mounted>> g_mounts;  // in mounting order


// Where a name's entry lies, copied out of the table so the read needs no lock.
struct Located {
  std::string archive, shown;
  pak::FileId id;
  uint64_t offset = 0, length = 0;
};

bool Locate(std::string_view name, Located* out) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_mounts.empty()) return false;  // the usual case costs no name work
  }
  const std::string key = NormalName(name);
  if (key.empty()) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto m = g_mounts.rbegin(); m != g_mounts.rend(); ++m) {
    auto hit = (*m)->byName.find(key);
    if (hit == (*m)->byName.end()) continue;
    const Entry& e = (*m)->entries[hit->second];
    out->archive = (*m)->path;
    out->shown = (*m)->path + ":" + e.stored;
    out->id = (*m)->id;
    out->offset = e.offset;
    out->length = e.length;
    return true;
  }
  return false;
}

std::string Changed(const Located& at) {
  return at.archive + " was changed on disk by another program since it was mounted; mount it again";
}

bool Same(int fd, const pak::FileId& id) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && pak::IdOf(st) == id;
}

// n bytes at `at`, all of them, or false (errno, or EIO for a file that ends early).
bool ReadAt(int fd, char* out, size_t n, uint64_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out + got, n - got, off_t(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    got += size_t(r);
  }
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The entry still stands where the index put it: its name marker right before its data, and
// right after it the next entry's marker (or a name marker that cut it) or the end of the file.
bool Framed(int fd, const Located& at) {
  const uint64_t head = pak::HereMarker.size();
  if (at.offset < head || at.offset + at.length > uint64_t(at.id.Size)) return false;
  std::string before(head, '\0');
  if (!ReadAt(fd, before.data(), head, at.offset - head) || before != pak::HereMarker) return false;
  const uint64_t end = at.offset + at.length;
  if (end == uint64_t(at.id.Size)) return true;
  const size_t tail = size_t(std::min<uint64_t>(pak::SplitMarker.size(), uint64_t(at.id.Size) - end));
  std::string after(tail, '\0');
  if (!ReadAt(fd, after.data(), tail, end)) return false;
  return StartsWith(after, pak::SplitMarker) || StartsWith(after, pak::HereMarker);
}

// Opens the archive through the file rule and checks it is the file mounted, entry in place.
// The descriptor, or -1 with `why`.
int OpenChecked(const Located& at, std::string* why) {
  std::string refused;
  int fd = sys::OpenRegularFile(at.archive, sys::FileKind::Stream, &refused);
  if (fd < 0) {
    const int err = errno;
    if (why) *why = refused.empty() ? at.archive + " cannot be read: " + std::strerror(err) : refused;
    return -1;
  }
  if (!Same(fd, at.id) || !Framed(fd, at)) {
    ::close(fd);
    if (why) *why = Changed(at);
    return -1;
  }
  return fd;
}

class ArchiveRange final : public EntryRange {
 public:
  ArchiveRange(int fd, Located at) : fd_(fd), at_(std::move(at)) {}
  ~ArchiveRange() override { ::close(fd_); }
  uint64_t Size() const override { return at_.length; }
  const std::string& Shown() const override { return at_.shown; }
  int64_t Read(uint64_t at, void* out, size_t n) override {
    if (at >= at_.length) return 0;
    n = size_t(std::min<uint64_t>(n, at_.length - at));
    // Before and after: a change in between cannot hand over bytes that were never the entry's.
    if (!Same(fd_, at_.id)) return -1;
    if (!ReadAt(fd_, static_cast<char*>(out), n, at_.offset + at)) return -1;
    if (!Same(fd_, at_.id)) return -1;
    return int64_t(n);
  }

 private:
  int fd_;
  Located at_;
};

}  // namespace

std::string NormalName(std::string_view name) {
  if (name.empty() || pak::IsAbsolutePath(name) || name.find('\0') != std::string_view::npos) return {};
  std::string out, part;
  auto flush = [&] {
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    part.clear();
  };
  for (char c : name) {
    if (c == '/' || c == '\\') flush();
    else part += Lower(c);
  }
  flush();
  return out;
}

bool Mount(const std::string& path, std::string_view mountPoint, std::string* why, std::string* refused,
           std::string* note) {
  if (why) why->clear();
  if (refused) refused->clear();
  if (note) note->clear();
  std::string point;
  if (!mountPoint.empty()) {
    // A mount point is a folder under the application folder: "/data" is taken as "data".
    std::string trimmed(mountPoint);
    while (!trimmed.empty() && (trimmed.front() == '/' || trimmed.front() == '\\')) trimmed.erase(0, 1);
    point = NormalName(trimmed);
    if (point.empty() && trimmed.find('\0') != std::string::npos) {
      if (why) *why = "the mount point holds a NUL character";
      return false;
    }
    if (!point.empty()) point += '/';
  }
  // Through the file rule first: a missing file is never created, a FIFO never opened.
  int fd = sys::OpenRegularFile(path, sys::FileKind::Stream, refused);
  if (fd < 0) {
    const int err = errno;
    if (why && (!refused || refused->empty())) *why = path + " cannot be opened: " + std::strerror(err);
    if (why && refused && !refused->empty()) *why = *refused;
    return false;
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  ::close(fd);
  pak::PakArchive a;
  std::vector<std::string> said;
  a.Log = [&said](const std::string& line) { said.push_back(line); };
  a.PakPath = path;
  if (!statted || !pak::LoadPakIndex(a)) {
    if (why) *why = path + " cannot be read" + (said.empty() ? std::string() : ": " + said.front());
    return false;
  }
  // The file indexed must be the one the rule let through (not one put in its place since).
  if (a.Opened.Dev != st.st_dev || a.Opened.Ino != st.st_ino) {
    if (why) *why = path + " was replaced while it was being mounted";
    return false;
  }
  if (a.Parse.Problem == pak::PakProblem::BytesBeforeFirstMarker && !a.Parse.SawSplit) {
    if (why) *why = path + " is not an archive: " + pak::ProblemText(a.Parse);
    return false;
  }
  if (note && a.ReadOnly()) *note = path + " is mounted read-only: " + pak::ProblemText(a.Parse);

  auto m = std::make_shared<Mounted>();
  m->path = path;
  m->point = point;
  m->id = a.Opened;
  for (const pak::PakEntry& e : a.PakIndex) {
    if (e.IsFree()) continue;
    const std::string key = NormalName(point + e.StoredName);
    // A name that stands for a folder, or none, is found by no name.
    if (key.empty() || e.StoredName.empty() || e.StoredName.back() == '\\' || e.StoredName.back() == '/') continue;
    m->entries.push_back(Entry{e.StoredName, e.Offset, e.Length});
    m->byName.emplace(key, m->entries.size() - 1);  // the first of one name wins, as extraction finds it
  }
  std::lock_guard<std::mutex> lock(g_lock);
  g_mounts.erase(std::remove_if(g_mounts.begin(), g_mounts.end(),
                                [&](const auto& old) {
                                  return old->path == path || (old->id.Dev == m->id.Dev && old->id.Ino == m->id.Ino);
                                }),
                 g_mounts.end());
  g_mounts.push_back(std::move(m));
  return true;
}

bool Unmount(const std::string& path) {
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(g_lock);
  // By the name it was mounted under; else by the file that name reaches now.
  auto it = std::find_if(g_mounts.begin(), g_mounts.end(), [&](const auto& m) { return m->path == path; });
  if (it == g_mounts.end() && there)
    it = std::find_if(g_mounts.begin(), g_mounts.end(),
                      [&](const auto& m) { return m->id.Dev == st.st_dev && m->id.Ino == st.st_ino; });
  if (it == g_mounts.end()) return false;
  g_mounts.erase(it);
  return true;
}

void UnmountAll() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_mounts.clear();
}

size_t MountCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_mounts.size();
}

bool Has(std::string_view name) {
  Located at;
  return Locate(name, &at);
}

Found ReadMounted(std::string_view name, sys::FileKind kind, std::string* bytes, std::string* why) {
  bytes->clear();
  Located at;
  if (!Locate(name, &at)) return Found::None;
  const uint64_t limit = sys::FileSizeLimit(kind);
  if (at.length > limit) {
    if (why)
      *why = at.shown + " is too large (" + std::to_string(at.length) + " bytes, at most " + std::to_string(limit) + ")";
    return Found::Refused;
  }
  int fd = OpenChecked(at, why);
  if (fd < 0) return Found::Failed;
  bytes->resize(size_t(at.length));
  const bool read = ReadAt(fd, bytes->data(), bytes->size(), at.offset);
  const int err = errno;
  const bool same = Same(fd, at.id);
  ::close(fd);
  if (!read || !same) {
    bytes->clear();
    if (why) *why = same ? at.archive + " cannot be read: " + std::strerror(err) : Changed(at);
    return Found::Failed;
  }
  return Found::Read;
}

Found OpenMountedRange(std::string_view name, std::unique_ptr<EntryRange>* out, std::string* why) {
  out->reset();
  Located at;
  if (!Locate(name, &at)) return Found::None;
  int fd = OpenChecked(at, why);
  if (fd < 0) return Found::Failed;
  *out = std::make_unique<ArchiveRange>(fd, std::move(at));
  return Found::Read;
}

}  // namespace vantor::mount
