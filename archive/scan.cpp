// Finding the markers and building the index from them.
#include "internal.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pak {
namespace internal {

namespace {

constexpr uint64_t kNone = UINT64_MAX;

// The search for "`*[" (the start both markers share): first i in [from, limit) where s holds
// it, or limit. The caller guarantees s holds 3 bytes past every i below limit. Random data has
// a backtick every 256 bytes but "`*" once in 64 KiB, so the vector loops test those two bytes
// at every position with two loads and two compares per vector and look at the third byte only
// on a hit: the search runs well above the speed at which the kernel copies the file in.
size_t FindMarkerStartBytes(const char* s, size_t i, size_t limit) {
  for (; i < limit; ++i) {
    const void* hit = std::memchr(s + i, '`', limit - i);
    if (!hit) return limit;
    i = size_t(static_cast<const char*>(hit) - s);
    if (s[i + 1] == '*' && s[i + 2] == '[') return i;
  }
  return limit;
}

// Of the candidate starts in mask (bit k: position at + k holds "`*"), the first followed by '['.
inline bool FirstOpen(const char* s, size_t at, uint64_t mask, size_t& found) {
  for (; mask; mask &= mask - 1) {
    const size_t k = at + size_t(__builtin_ctzll(mask));
    if (s[k + 2] == '[') {
      found = k;
      return true;
    }
  }
  return false;
}

#if defined(__x86_64__)
size_t FindMarkerStartSse2(const char* s, size_t i, size_t limit) {
  const __m128i tick = _mm_set1_epi8('`'), star = _mm_set1_epi8('*');
  for (; i + 16 <= limit; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, tick), _mm_cmpeq_epi8(b, star)));
    size_t found;
    if (mask && FirstOpen(s, i, uint32_t(mask), found)) return found;
  }
  return FindMarkerStartBytes(s, i, limit);
}

__attribute__((target("avx2"))) size_t FindMarkerStartAvx2(const char* s, size_t i, size_t limit) {
  const __m256i tick = _mm256_set1_epi8('`'), star = _mm256_set1_epi8('*');
  for (; i + 64 <= limit; i += 64) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 33));
    const __m256i h0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, tick), _mm256_cmpeq_epi8(b0, star));
    const __m256i h1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, tick), _mm256_cmpeq_epi8(b1, star));
    const __m256i any = _mm256_or_si256(h0, h1);
    if (_mm256_testz_si256(any, any)) continue;
    const uint64_t mask =
        uint64_t(uint32_t(_mm256_movemask_epi8(h0))) | uint64_t(uint32_t(_mm256_movemask_epi8(h1))) << 32;
    size_t found;
    if (FirstOpen(s, i, mask, found)) return found;
  }
  return FindMarkerStartSse2(s, i, limit);
}

__attribute__((target("avx512f,avx512bw"))) size_t FindMarkerStartAvx512(const char* s, size_t i, size_t limit) {
  const __m512i tick = _mm512_set1_epi8('`'), star = _mm512_set1_epi8('*');
  for (; i + 64 <= limit; i += 64) {
    const __m512i a = _mm512_loadu_si512(s + i), b = _mm512_loadu_si512(s + i + 1);
    const uint64_t mask = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(a, tick), b, star);
    size_t found;
    if (mask && FirstOpen(s, i, mask, found)) return found;
  }
  return FindMarkerStartSse2(s, i, limit);
}
#endif

size_t FindMarkerStart(const char* s, size_t from, size_t limit) {
  static const auto find = MarkerSearches().front().Find;
  return find(s, from, limit);
}

// Marks in s[from, limit): no marker can overlap another, so each start is tested once against
// both. The caller guarantees s holds 16 bytes past every start below `limit`, or that s ends
// the file. Returns where the next scan resumes.
template <typename F>
size_t ScanMarkers(const char* s, size_t n, size_t from, size_t limit, F&& onMark) {
  size_t i = from;
  // Below `fast` a start has a whole marker's bytes after it for the search and the compares
  // below; near the end of s, go byte by byte.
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

}  // namespace

std::vector<MarkerSearch> MarkerSearches() {
  std::vector<MarkerSearch> r;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) r.push_back({"avx512", FindMarkerStartAvx512});
  if (__builtin_cpu_supports("avx2")) r.push_back({"avx2", FindMarkerStartAvx2});
  r.push_back({"sse2", FindMarkerStartSse2});
#endif
  r.push_back({"bytes", FindMarkerStartBytes});
  return r;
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
        e.Live = true;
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
    if (index.empty()) index.emplace_back();
  }
};

// Parse the first `limit` bytes of an open file, reading it in pieces. errno on failure.
//
// Reads are whole pieces at piece-aligned file offsets into a page-aligned place in the buffer
// (the kernel's copy from the page cache runs fastest page to page); the few bytes of a marker
// that a piece's end may cut go just before that place, so nothing else is ever moved.
bool ParseFd(int fd, uint64_t limit, std::vector<PakEntry>& index, PakParse& out) {
  index.clear();
  constexpr size_t kAlign = 4096;  // the read place's alignment; also the room for carried bytes
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  void* raw = nullptr;
  if (::posix_memalign(&raw, kAlign, kAlign + kChunk) != 0) {
    errno = ENOMEM;
    return false;
  }
  const std::unique_ptr<char, Free> buf(static_cast<char*>(raw));
  char* const place = buf.get() + kAlign;  // where each piece is read to
  const char* const bufEnd = place + kChunk;
  char* s = place;    // the bytes at hand start here
  uint64_t base = 0;  // file offset of s[0]
  size_t have = 0;    // bytes at hand
  bool readFailed = false;
  Parser p(index, {});
  p.nameAt = [&](uint64_t off, uint64_t len) -> std::string {
    if (off >= base && off + len <= base + have) return std::string(s + (off - base), size_t(len));
    // A name longer than what is still at hand: read it from the file.
    std::string name(size_t(len), '\0');
    size_t got = 0;
    while (got < name.size()) {
      ssize_t r = ::pread(fd, name.data() + got, name.size() - got, off_t(off + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        readFailed = true;
        break;
      }
      got += size_t(r);
    }
    name.resize(got);
    return name;
  };
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  uint64_t off = 0;
  size_t resume = 0;  // in s
  for (;;) {
    const size_t want = size_t(std::min<uint64_t>(size_t(bufEnd - (s + have)), limit - off));
    ssize_t n = want ? ::pread(fd, s + have, want, off_t(off)) : 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += size_t(n);
    off += uint64_t(n);
    const bool end = n == 0 || off >= limit;
    // Starts that may still be a marker cut by the piece's end wait for the next read.
    const size_t decided = end ? have : (have > 15 ? have - 15 : 0);
    if (resume < decided)
      resume = ScanMarkers(s, have, resume, decided, [&](size_t at, bool split) { p.Mark(base + at, split); });
    if (readFailed) {
      errno = EIO;
      return false;
    }
    if (end) break;
    // A short read leaves room: the next read goes on right after it.
    if (s + have < bufEnd) continue;
    // Keep what is not decided yet (at most 15 bytes) just before the read place; a marker that
    // was matched past `decided` is skipped.
    const size_t keep = std::min(resume, have), carry = have - keep;
    char* to = carry <= kAlign ? place - carry : buf.get();
    std::memmove(to, s + keep, carry);
    s = to;
    base += keep;
    have = carry;
    resume -= keep;
  }
  p.Finish(base + have);
  out = p.r;
  return true;
}

}  // namespace internal

using namespace internal;

bool ContainsMarker(std::string_view bytes) {
  bool found = false;
  ScanMarkers(bytes.data(), bytes.size(), 0, bytes.size(), [&](size_t, bool) { found = true; });
  return found;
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

}  // namespace pak
