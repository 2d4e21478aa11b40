// The archive format: named files end to end, separated by two text markers.
//
//   append:  SplitMarker name HereMarker data          (at the end of the file)
//   rewrite: name HereMarker data SplitMarker ...       (a whole new file)
//
// Both the engine (libvantor.so) and the explorer (lodebox) and the lodepak tool use these
// routines, so every one of them reads and writes exactly the same files.
//
// The index holds each entry's name and where its data lies in the file, never the data: an
// open costs the names, not the archive's size. Data is read when it is needed (extraction,
// preview, rewrite) with pread or by copying file ranges, never through a mapping that another
// program's truncation could turn into a crash.
//
// Writes never lose bytes:
// - a file that did not parse cleanly (bytes the index does not hold) opens read-only;
// - every write first takes the archive's exclusive lock (flock on the archive file; it waits
//   a bounded time for another writer, then refuses saying so) and holds it to its last byte;
// - holding the lock, it checks that the path still names the locked file and that the file
//   is the one that was read (device, inode, size, modification and change time), and a
//   rewrite checks again right before its rename; any change refuses and leaves all as it was;
// - an append first leaves an undo record beside the archive (".NAME.undo": the old length,
//   the file's identity, the entry's head and its expected end, synced). The head is written
//   after the entry's name and data, so a torn append never reads as a clean entry, also not
//   through another link. The next writer (or an open that can take the lock) cuts a killed
//   append back only when the file still shows exactly that append; else the record is
//   dropped with a log line and the file left whole;
// - a rewrite goes through a temporary file beside the archive (".NAME.tmp-XXXXXX") renamed
//   over it, keeping the archive's owner, mode and extended attributes;
// - only the lock holder removes the undo record and temporaries of killed writers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pak {

inline constexpr std::string_view SplitMarker = "`*[S-P-L-I-T]*`!";
inline constexpr std::string_view HereMarker = "`*[H-E-R-E]*`!";

// Positions are 16-bit signed numbers for callers, so an index never grows past this.
inline constexpr int MaxEntries = 32767;

using LogFn = std::function<void(const std::string&)>;

struct PakEntry {
  std::string LookupName;  // stored name after its last '\' or '/'; may be empty
  std::string StoredName;  // as it stands in the file (folders with '\')
  uint64_t Offset = 0;     // where the data starts in the file
  uint64_t Length = 0;     // how many bytes of data
  std::string Extension;   // lower case, after the last dot of LookupName
  // The slot holds an entry of the file. An entry whose lookup name is empty (its stored name
  // is empty or ends in a separator) is still an entry: counted, listed by its stored name and
  // kept by rewrites, only never found by a name.
  bool Live = false;

  bool IsFree() const { return !Live; }
};

// Why a file is not a clean archive. Anything but None opens read-only: a rewrite would drop
// bytes the index does not hold, or entries past the cap.
enum class PakProblem {
  None,
  BytesBeforeFirstMarker,  // the file does not start with an entry or a marker (or has no marker)
  PieceWithoutName,        // bytes between two markers without a name marker
  EntryCutByMarker,        // a name marker inside an entry's data cut it short
  TooManyEntries,          // more than MaxEntries entries; only the first MaxEntries are read
  AddInProgress,           // another program is appending; read up to where its add started
  UndoNotPossible,         // a killed add left a torn entry that could not be cut off here
};

// What reading the file found.
struct PakParse {
  PakProblem Problem = PakProblem::None;
  uint64_t At = 0;          // file offset where the first problem lies
  uint64_t Bytes = 0;       // how many bytes it covers
  std::string Name;         // the entry it concerns, if any
  uint64_t Entries = 0;     // entries found in the file (also past the cap)
  uint64_t Size = 0;        // bytes read
  bool SawSplit = false;    // the file holds at least one SplitMarker
  bool Clean() const { return Problem == PakProblem::None; }
};

// The file as it was when read: a write refuses when any of these changed since.
struct FileId {
  dev_t Dev = 0;
  ino_t Ino = 0;
  int64_t Size = -1;
  int64_t MtimeNs = 0;
  int64_t CtimeNs = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of a file as fstat or stat gives it.
FileId IdOf(const struct stat& st);

// Progress and cancel for long work (add, extract, delete). Report is called on the calling
// thread now and then with bytes done and the total; Cancel may be set from any thread, and a
// cancelled operation leaves every file exactly as it was and returns false.
struct Progress {
  std::function<void(uint64_t done, uint64_t total)> Report;
  const std::atomic<bool>* Cancel = nullptr;
  bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
};

// One open archive. PakPath is a native path ('/'-separated), empty when none is open.
struct PakArchive {
  std::string PakPath;
  std::vector<PakEntry> PakIndex = std::vector<PakEntry>(1);  // always at least one slot
  PakParse Parse;   // how the file read; not Clean() = read-only
  FileId Opened;    // the file as last read or written by us
  LogFn Log;        // optional; receives one line per failure
  // How long a write waits for another program's write to the archive to end before it
  // refuses (a cancel through its Progress ends the wait at once).
  int LockWaitMs = 3000;

  bool IsOpen() const { return !PakPath.empty(); }
  bool ReadOnly() const { return !Parse.Clean(); }
  void Reset() {
    PakPath.clear();
    PakIndex.assign(1, PakEntry{});
    Parse = PakParse{};
    Opened = FileId{};
  }
};

// ---- names and paths ----------------------------------------------------------------------
// A '\' in a name given to the kit is a folder separator; a path is absolute when it starts
// with '/' (or '\', which stands for it).
std::string NativePath(std::string_view path);             // every '\' becomes '/'
std::string StoredNameOf(std::string_view path);           // every '/' becomes '\'
bool IsAbsolutePath(std::string_view path);
// path made native; a relative one is put under base (base + "/" + path).
std::string ResolvePath(std::string_view base, std::string_view path);
std::string FileNameOnly(std::string_view path);           // after the last '\' or '/'
std::string FileExtLower(std::string_view name);           // after the last dot, ASCII lower case
std::string TrimSpaces(std::string_view text);             // leading and trailing ' ' only
std::string CutAtNul(std::string_view text);               // up to the first NUL
bool EqualsNoCase(std::string_view a, std::string_view b); // ASCII letters, byte for byte otherwise
bool ContainsMarker(std::string_view bytes);               // either marker anywhere

// A lookup name that may be written under a folder: not empty, not "." or "..", no separator,
// no NUL. Anything else would land outside the target folder or nowhere.
bool IsSafeEntryName(std::string_view lookupName);

// ---- files ---------------------------------------------------------------------------------
// The whole file into out. A file that does not exist is created empty (the archive's own
// habit: opening a new name makes a new, empty archive). False (and a log line) on failure.
bool ReadWholeFile(const std::string& path, std::string& out, const LogFn& log = {});
// Same, but a missing file is a failure and nothing is ever created (for sources being added).
bool ReadExistingFile(const std::string& path, std::string& out, const LogFn& log = {});
// Replace path with exactly these bytes (temp file + rename: never follows a symlink there,
// never leaves half a file). False and a log line on failure.
bool WriteWholeFile(const std::string& path, std::string_view bytes, const LogFn& log = {});

// ---- the index -----------------------------------------------------------------------------
// Build an index from file contents held in memory (offsets are into `contents`). The index
// has at least one slot; entries past MaxEntries are counted, not indexed.
PakParse ParsePakIndex(std::string_view contents, std::vector<PakEntry>& index);
// The words for a parse that was not clean ("" when it was), e.g. "58 bytes before the first
// archive marker are no entry".
std::string ProblemText(const PakParse& parse);
// Rebuild a.PakIndex from the file at a.PakPath (created empty when missing). Undoes a killed
// append and removes the temporary files of a killed rewrite first. A path that is not a
// regular file (folder, pipe, device) is refused without being read. On failure the index is
// one free slot and the result is false; a file that is not clean loads (true) read-only, with
// a log line saying why.
bool LoadPakIndex(PakArchive& a);
int FirstFreeSlot(const PakArchive& a);  // first free position, or the slot count
int LiveCount(const PakArchive& a);      // slots with a lookup name
// Is the file at a.PakPath still the one the index describes? False (and a log line naming
// `what`) when another program changed or replaced it.
bool CheckUnchanged(const PakArchive& a, const char* what);
// The same question without a log line: false when the file at a.PakPath is gone or another.
bool StillAsOpened(const PakArchive& a);

// Takes the last change back to bytes the archive file had before it: `kept` is a second name
// (hard link) the caller gave the file then, `keptDev`/`keptIno` its identity and `keptSize` its
// length. Under the archive's lock, and only while the file is still the one indexed (nothing
// changed it since), the path holds those bytes again: the file is cut back to keptSize where the
// path still names the kept file (only appends since), else the kept file, cut back, takes the
// path's name (a rewrite since). The index is not reloaded. False with a log line saying why.
bool RestoreKept(PakArchive& a, const std::string& kept, dev_t keptDev, ino_t keptIno, uint64_t keptSize);

// Append one entry to the file and put it at FirstFreeSlot. Refused (false, log line, nothing
// written) when the archive is read-only or changed on disk, the name or data holds a marker,
// the lookup name would be empty, or the index is full. A failed, cancelled or killed append
// leaves the file as it was.
bool AppendEntry(PakArchive& a, std::string_view storedName, std::string_view data,
                 const Progress& progress = {});
// The same with the data streamed from a file (constant memory, whatever its size).
bool AppendFile(PakArchive& a, std::string_view storedName, const std::string& sourcePath,
                const Progress& progress = {});
// Replace the file by the live entries of the index, in index order: written to a temporary
// file in the same folder, synced, then renamed over the old one (a crash leaves the old file
// or the new one, whole). The data is copied from the current file by ranges. No live entries
// gives a file of length 0. The index keeps its slots. Refused on a read-only or changed file.
bool RewritePak(PakArchive& a, const Progress& progress = {});
// Free slot `pos` and rewrite; on any failure (or cancel) the slot and the file stay as they
// were. A free or missing slot changes nothing on disk and gives true.
bool DeleteEntryAt(PakArchive& a, int pos, const Progress& progress = {});
// Remove the archive file when it is still exactly the empty file that was opened (nobody has
// written to it since): for a command that created a new archive and then added nothing.
void RemoveIfStillEmpty(PakArchive& a);

// ---- lookups (first match wins, -1 when none) ---------------------------------------------
// The wanted name, cut to FileNameOnly when it is an absolute path.
std::string LookupKey(std::string_view wanted);
// Extraction: case ignored, the slot's lookup name trimmed of spaces.
int FindForExtract(const PakArchive& a, std::string_view wanted);
// Deletion: case ignored, not trimmed.
int FindForDelete(const PakArchive& a, std::string_view wanted);
// Would storedName collide with a live entry? FileNameOnly(storedName) against every lookup
// name, case ignored.
bool IsDuplicate(const PakArchive& a, std::string_view storedName);
// Empty all four fields of a slot (it stays in the index as a free slot).
void FreeSlot(PakArchive& a, int pos);

// ---- reading entries -----------------------------------------------------------------------
// The entry's data into out (for previews and small reads: the caller decides the size).
bool ReadEntryData(const PakArchive& a, int pos, std::string& out);
// Is `target` the archive itself (same device and inode, through any name or link)?
bool IsArchiveItself(const PakArchive& a, const std::string& target);
// Write the entry's data to `target` (temp file + rename). Refused (false, log line) when the
// target is the archive itself (compared by device and inode, so links and "./" are caught)
// or the archive changed on disk.
bool ExtractEntryTo(const PakArchive& a, int pos, const std::string& target, const Progress& progress = {});
// Write the entry's data to an open descriptor (a pipe, a terminal, standard output).
bool ExtractEntryToFd(const PakArchive& a, int pos, int fd, const Progress& progress = {});
// Write the entry's data to folder/LookupName. Refused (false, log line) when the lookup name
// is not a safe single file name, or as ExtractEntryTo.
bool ExtractEntryInto(const PakArchive& a, int pos, const std::string& folder, const Progress& progress = {});
// Is `pos` a live entry whose lookup name an earlier live entry already has (the name extract
// finds first)? extract-all skips those.
bool IsShadowed(const PakArchive& a, int pos);

namespace detail {
// Called at the steps of RewritePak ("temp-written", "synced", "renamed") and of an append
// ("undo-written", "data-written", "synced", "undo-removed"); tests use it to stop a write
// half way. Null in normal use.
extern void (*RewriteStageHook)(const char* stage);
extern void (*AppendStageHook)(const char* stage);
// Every write also passes "before-lock", "lock-busy" (once, when another writer holds the
// lock), "before-write" (locked and checked, nothing written yet) and, in a rewrite,
// "before-rename" (before the last check). With KV_PAK_HOLD="STAGE,READY_FD,GO_FD" in the
// environment a process stops at STAGE: it writes a byte to READY_FD and waits for a byte (or
// the end) on GO_FD. Tests use it to hold one program at a chosen point while another runs.
}  // namespace detail

}  // namespace pak
