/*
 * Makes a run repeatable by keeping what it takes from outside: inputs, clock readings, random
 * seeds and the engine's random numbers. While recording, each value passes through and is stored;
 * while replaying, the live value is ignored and the next stored one is returned. The four streams
 * have separate cursors, so the game must ask for values in the same order within each stream. A
 * recording stays in memory until SaveRecording packs and writes it, and a replay begins only once
 * Decode has accepted the whole file.
 */
#include "replay.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "atomic_file.h"
#include "places.h"
#include "system.h"

namespace replay {

namespace {

enum class Mode { Live, Record, Replay };
Mode g_mode = Mode::Live;
ReplayData g_data;
std::string g_path;
// The next unread index of each stream; they move only during a replay.
size_t g_frame = 0, g_tick = 0, g_seed = 0, g_random = 0;
std::string g_fault;

constexpr char kMagic[8] = {'K', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
// magic, version u16, build u8, reserved u8, raw length u32, raw crc32 u32, end hash u64
constexpr size_t kHeaderSize = 8 + 2 + 1 + 1 + 4 + 4 + 8;
// Hours of play take well under a megabyte; anything claiming more is not ours.
constexpr uint32_t kMaxRaw = 64u << 20;

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// Values below 128 take one byte.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

template <class T>
void PutLE(std::string& out, T v) {
  // Written byte by byte, so the file does not depend on the machine's byte order.
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

// Reads from bytes it does not own, which must outlive it. Reads that would pass the end return
// false.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool Varint(uint64_t& v) {
    v = 0;
    // Ten bytes at most, enough for 64 bits; a number still unfinished after that is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= b_.size()) return false;
      uint8_t c = static_cast<uint8_t>(b_[pos_++]);
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return true;
    }
    return false;
  }
  template <class T>
  bool LE(T& v) {
    // pos_ never passes the size, so this subtraction cannot wrap.
    if (b_.size() - pos_ < sizeof(T)) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof(T); ++i) x |= static_cast<uint64_t>(static_cast<uint8_t>(b_[pos_ + i])) << (8 * i);
    pos_ += sizeof(T);
    v = static_cast<T>(x);
    return true;
  }
  // A count of records that each take at least `minBytes`: more than the bytes left is a lie.
  bool Count(uint64_t& n, size_t minBytes) { return Varint(n) && n <= (b_.size() - pos_) / minBytes; }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

// Interleaves the signs so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// The order and width of these fields must match ParsePayload exactly; changing either calls for a
// new format version.
std::string Payload(const ReplayData& d) {
  std::string p;
  // Frames in runs of equal input: a held key costs nothing per frame.
  std::string runs;
  uint64_t runCount = 0;
  for (size_t i = 0; i < d.frames.size();) {
    size_t j = i + 1;
    while (j < d.frames.size() && d.frames[j] == d.frames[i]) ++j;
    // Sixty frames with keys 4 and pad 0 take three bytes: 60, 4, 0. Runs are gathered apart
    // because their count is written ahead of them.
    PutVarint(runs, j - i);
    PutVarint(runs, d.frames[i].keys);
    PutVarint(runs, d.frames[i].pad);
    ++runCount;
    i = j;
  }
  PutVarint(p, d.frames.size());
  PutVarint(p, runCount);
  p += runs;
  // Clock readings as differences: a frame's readings are a few milliseconds apart.
  PutVarint(p, d.ticks.size());
  uint32_t last = 0;
  for (uint32_t t : d.ticks) {
    // The unsigned difference survives the clock's wrap: from FFFFFFF0 to 10 is 32. The first
    // entry is the difference from 0.
    PutVarint(p, ZigZag(static_cast<int64_t>(static_cast<int32_t>(t - last))));
    last = t;
  }
  PutVarint(p, d.seeds.size());
  for (uint32_t s : d.seeds) PutLE<uint32_t>(p, s);
  PutVarint(p, d.randoms.size());
  for (float f : d.randoms) {
    uint32_t bits;
    // Floats travel as their raw bits, so a replay gets exactly the recorded value.
    std::memcpy(&bits, &f, 4);
    PutLE<uint32_t>(p, bits);
  }
  return p;
}

// May leave d half filled when it returns false, which is why Decode passes it a local record.
bool ParsePayload(std::string_view raw, ReplayData& d) {
  Reader r(raw);
  uint64_t frames = 0, runs = 0;
  // A run is three numbers of at least one byte each, hence the 3.
  if (!r.Varint(frames) || !r.Count(runs, 3)) return false;
  d.frames.clear();
  for (uint64_t i = 0; i < runs; ++i) {
    uint64_t len = 0, keys = 0, pad = 0;
    if (!r.Varint(len) || !r.Varint(keys) || !r.Varint(pad)) return false;
    // The stored frames never exceed the promised total, so the subtraction cannot wrap. A run of
    // length zero is refused, as Payload writes none.
    if (len == 0 || len > frames - d.frames.size() || keys > UINT32_MAX || pad > UINT32_MAX) return false;
    d.frames.insert(d.frames.end(), len, FrameInput{static_cast<uint32_t>(keys), static_cast<uint32_t>(pad)});
  }
  if (d.frames.size() != frames) return false;
  uint64_t n = 0;
  if (!r.Count(n, 1)) return false;
  d.ticks.resize(n);
  uint32_t last = 0;
  for (uint32_t& t : d.ticks) {
    uint64_t z = 0;
    if (!r.Varint(z)) return false;
    // Addition modulo 2^32 undoes the wrapped differences.
    last += static_cast<uint32_t>(UnZigZag(z));
    t = last;
  }
  if (!r.Count(n, 4)) return false;
  d.seeds.resize(n);
  for (uint32_t& s : d.seeds)
    if (!r.LE(s)) return false;
  if (!r.Count(n, 4)) return false;
  d.randoms.resize(n);
  for (float& f : d.randoms) {
    uint32_t bits = 0;
    if (!r.LE(bits)) return false;
    std::memcpy(&f, &bits, 4);
  }
  // Left over bytes mean the records and their counts disagree.
  return r.AtEnd();
}

// Discards everything held, an unsaved recording included, and returns to live play.
void Reset() {
  g_mode = Mode::Live;
  g_data = ReplayData{};
  g_path.clear();
  g_frame = g_tick = g_seed = g_random = 0;
  g_fault.clear();
}

template <class T>
T Take(const std::vector<T>& v, size_t& next, const char* what) {
  // When a stream runs dry, only the first fault is kept, as later ones tend to follow from it.
  // The caller gets a zero value and carries on; ReplayOver then reports the end.
  if (next < v.size()) return v[next++];
  if (g_fault.empty())
    g_fault = std::string("the recording has no more ") + what + " at frame " + std::to_string(g_frame) +
              ": it was made by a game that played differently";
  return T{};
}

}  // namespace

// This number is stored in the file and compared in Decode, so the values 0 and 1 must not change
// meaning.
uint8_t ThisBuild() {
#ifdef KARVOLA_ALT
  return 1;
#else
  return 0;
#endif
}

std::string Encode(const ReplayData& d) {
  const std::string raw = Payload(d);
  // compressBound gives the worst case size; compress2 then replaces it with the real one, and the
  // string is cut to that.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(packedSize);
  // The length is given because kMagic has no terminating zero.
  std::string out(kMagic, sizeof kMagic);
  PutLE<uint16_t>(out, kFormatVersion);
  out.push_back(static_cast<char>(d.build));
  out.push_back('\0');
  // Size and checksum describe the data before packing, so Decode can check what it unpacked.
  PutLE<uint32_t>(out, static_cast<uint32_t>(raw.size()));
  PutLE<uint32_t>(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size()))));
  PutLE<uint64_t>(out, d.endHash);
  return out + packed;
}

// d changes only on success, and error may be null.
bool Decode(std::string_view bytes, ReplayData& d, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The size is tested first so that memcmp stays inside the data. It also guarantees a full
  // header, so the reads below need no checks of their own.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("not a Karvola replay");
  Reader h(bytes.substr(sizeof kMagic, kHeaderSize - sizeof kMagic));
  uint16_t version = 0;
  uint8_t build = 0, reserved = 0;
  uint32_t rawSize = 0, crc = 0;
  uint64_t endHash = 0;
  h.LE(version);
  h.LE(build);
  h.LE(reserved);
  h.LE(rawSize);
  h.LE(crc);
  h.LE(endHash);
  if (version != kFormatVersion)
    return fail("a replay of format version " + std::to_string(version) + "; this game plays version " +
                std::to_string(kFormatVersion));
  if (build > 1) return fail("not a Karvola replay");
  if (build != ThisBuild())
    return fail(std::string("recorded with ") + (build ? "karvola-alt" : "karvola") + "; play it with that game");
  // Must come before the allocation, which trusts this size.
  if (rawSize > kMaxRaw) return fail("damaged replay (its size is wrong)");
  std::string raw(rawSize, '\0');
  uLongf got = rawSize;
  const std::string_view packed = bytes.substr(kHeaderSize);
  // got goes in as the room available and comes out as the bytes produced; fewer than the header
  // promised is also a failure.
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      got != rawSize)
    return fail("damaged replay (its data does not unpack)");
  if (crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())) != crc)
    return fail("damaged replay (checksum mismatch)");
  ReplayData out;
  out.build = build;
  out.endHash = endHash;
  if (!ParsePayload(raw, out)) return fail("damaged replay (its records do not add up)");
  d = std::move(out);
  return true;
}

bool Recording() { return g_mode == Mode::Record; }
bool Replaying() { return g_mode == Mode::Replay; }

bool StartRecording(const std::string& path, std::string* error) {
  Reset();
  std::filesystem::path p(path);
  // A bare file name has no parent, so the current folder is tested. An unusable folder is thus
  // refused before play starts, not when the recording is saved.
  std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  std::error_code ec;
  if (path.empty() || std::filesystem::is_directory(p, ec)) {
    if (error) *error = "not a file name";
    return false;
  }
  if (!std::filesystem::is_directory(folder, ec) || !sys::FolderWritable(folder)) {
    if (error) *error = "cannot write in the folder " + folder;
    return false;
  }
  g_mode = Mode::Record;
  g_path = path;
  g_data.build = ThisBuild();
  return true;
}

bool SaveRecording(uint64_t endHash, std::string* error) {
  g_data.endHash = endHash;
  // The recording stays in memory whether or not the write succeeds, so a failed save can be tried
  // again.
  if (!sys::WriteFileAtomically(g_path, Encode(g_data))) {
    if (error) *error = "cannot write " + g_path;
    return false;
  }
  return true;
}

bool StartReplay(const std::string& path, std::string* error) {
  Reset();
  std::string bytes;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) || !sys::ReadFileBytes(path, bytes)) {
    if (error) *error = "cannot read the file";
    return false;
  }
  // Reset has already run, so a refused file leaves the game in live mode with no data.
  if (!Decode(bytes, g_data, error)) return false;
  g_mode = Mode::Replay;
  return true;
}

// A fault ends the replay even if frames remain.
bool ReplayOver() { return g_mode == Mode::Replay && (g_frame >= g_data.frames.size() || !g_fault.empty()); }
const std::string& ReplayFault() { return g_fault; }
uint64_t RecordedEndHash() { return g_data.endHash; }

FrameInput NextInput() {
  // Outside a replay this gives an empty input, not the live one.
  if (g_mode != Mode::Replay) return {};
  return Take(g_data.frames, g_frame, "frames");
}

void RecordInput(const FrameInput& f) {
  if (g_mode == Mode::Record) g_data.frames.push_back(f);
}

uint32_t Ticks(uint32_t live) {
  // Each call uses up one reading. Adding or removing a call in the game shifts all later readings
  // and puts existing recordings out of step.
  if (g_mode == Mode::Replay) return Take(g_data.ticks, g_tick, "clock readings");
  if (g_mode == Mode::Record) g_data.ticks.push_back(live);
  return live;
}

// Randomize passes its seed through here, so one stored number is enough to repeat the Rnd draws
// that follow it.
uint32_t Seed(uint32_t live) {
  if (g_mode == Mode::Replay) return Take(g_data.seeds, g_seed, "random seeds");
  if (g_mode == Mode::Record) g_data.seeds.push_back(live);
  return live;
}

// Unlike Rnd's draws, these do not follow from a stored seed, so each one is recorded.
float EngineRandom(float live) {
  if (g_mode == Mode::Replay) return Take(g_data.randoms, g_random, "random numbers");
  if (g_mode == Mode::Record) g_data.randoms.push_back(live);
  return live;
}

void Stop() { Reset(); }

}  // namespace replay
