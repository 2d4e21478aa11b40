// The archive format: named files end to end, separated by two text markers.
//
//   append:  SplitMarker name HereMarker data          (at the end of the file)
//   rewrite: name HereMarker data SplitMarker ...       (a whole new file)
//
// Both the engine (libvantor.so) and the explorer (lodebox) and the lodepak tool use these
// routines, so every one of them reads and writes exactly the same files.
#pragma once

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
  std::string LookupName;  // stored name after its last '\' or '/'; empty = free slot
  std::string StoredName;  // as it stands in the file (folders with '\')
  std::string Data;        // the bytes
  std::string Extension;   // lower case, after the last dot of LookupName

  bool IsFree() const { return LookupName.empty(); }
};

// One open archive. PakPath is a native path ('/'-separated), empty when none is open.
struct PakArchive {
  std::string PakPath;
  std::vector<PakEntry> PakIndex = std::vector<PakEntry>(1);  // always at least one slot
  LogFn Log;  // optional; receives one line per failure

  bool IsOpen() const { return !PakPath.empty(); }
  void Reset() { PakPath.clear(); PakIndex.assign(1, PakEntry{}); }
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
// Build an index from file contents (no file access). The result has at least one slot.
void ParsePakIndex(std::string_view contents, std::vector<PakEntry>& index);
// Rebuild a.PakIndex from the file at a.PakPath (created empty when missing). On a read
// failure the index is one free slot and the result is false.
bool LoadPakIndex(PakArchive& a);
int FirstFreeSlot(const PakArchive& a);  // first free position, or the slot count
int LiveCount(const PakArchive& a);      // slots with a lookup name
// Append one entry to the file and put it at FirstFreeSlot. Refused (false, log line, nothing
// written) when the name or data holds a marker, the lookup name would be empty, or the index
// is full; on a write failure the file is cut back to its old length.
bool AppendEntry(PakArchive& a, std::string_view storedName, std::string data);
// Replace the file by the live entries of the index, in index order: written to a temporary
// file in the same folder, synced, then renamed over the old one (a crash leaves the old file
// or the new one, whole). No live entries gives a file of length 0. The index keeps its slots.
bool RewritePak(PakArchive& a);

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

// ---- writing entries out -------------------------------------------------------------------
// Write the entry's data to folder/LookupName. Refused (false, log line) when the lookup name
// is not a safe single file name.
bool ExtractEntryInto(const PakArchive& a, int pos, const std::string& folder);

namespace detail {
// Called at the steps of RewritePak ("temp-written", "synced", "renamed"); tests use it to stop
// a rewrite half way. Null in normal use.
extern void (*RewriteStageHook)(const char* stage);
}  // namespace detail

}  // namespace pak
