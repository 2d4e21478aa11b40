// Names and paths, and looking entries up by name.
#include "internal.h"

#include <string>

namespace pak {

using namespace internal;

// ---- names and paths ----------------------------------------------------------------------

std::string NativePath(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

// The reverse of NativePath: "a/b.txt" is stored as "a\b.txt".
std::string StoredNameOf(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '/') c = '\\';
  return r;
}

// Either separator at the front counts; a drive prefix such as "C:\" does not.
bool IsAbsolutePath(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// An absolute path ignores base. Otherwise "/data//" and "a\b" give "/data/a/b".
std::string ResolvePath(std::string_view base, std::string_view path) {
  if (IsAbsolutePath(path)) return NativePath(path);
  std::string b = NativePath(base);
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  if (b.empty()) return NativePath(path);
  // The root keeps its slash in the loop above, so joining with another would give "//".
  if (b == "/") return "/" + NativePath(path);
  return b + "/" + NativePath(path);
}

// A path ending in a separator gives an empty name, which Append refuses.
std::string FileNameOnly(std::string_view path) {
  auto cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Only the part after the last dot counts: "A.TAR.GZ" gives "gz", and both "a" and "a." give an
// empty string.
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

// Folds A to Z only, whatever the locale; other bytes, such as those of accented UTF-8 letters,
// must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}


bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given so that the NUL counts as one of the characters looked for instead of
  // ending the string.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// ---- lookups -------------------------------------------------------------------------------

std::string LookupKey(std::string_view wanted) {
  // Only an absolute path is cut to its file name; a relative "dir\a.txt" is looked up whole.
  return IsAbsolutePath(wanted) ? FileNameOnly(wanted) : std::string(wanted);
}

// The first match wins. Spaces around the entry's name are ignored but those in wanted are not:
// "a.txt" finds " a.txt ", while "a.txt " finds nothing.
int FindForExtract(const PakArchive& a, std::string_view wanted) {
  std::string key = LookupKey(wanted);
  for (size_t i = 0; i < a.PakIndex.size(); ++i) {
    const auto& e = a.PakIndex[i];
    if (!e.IsFree() && !e.LookupName.empty() && EqualsNoCase(TrimSpaces(e.LookupName), key)) return int(i);
  }
  return -1;
}

// Unlike FindForExtract, spaces must match here, so a delete does not hit an entry whose name
// differs by them.
int FindForDelete(const PakArchive& a, std::string_view wanted) {
  std::string key = LookupKey(wanted);
  for (size_t i = 0; i < a.PakIndex.size(); ++i) {
    const auto& e = a.PakIndex[i];
    if (!e.IsFree() && !e.LookupName.empty() && EqualsNoCase(e.LookupName, key)) return int(i);
  }
  return -1;
}

bool IsDuplicate(const PakArchive& a, std::string_view storedName) {
  std::string name = FileNameOnly(storedName);
  for (const auto& e : a.PakIndex)
    if (!e.IsFree() && !e.LookupName.empty() && EqualsNoCase(e.LookupName, name)) return true;
  return false;
}

// The slot is emptied in place, so the positions of the other entries stay valid and Append can
// reuse it.
void FreeSlot(PakArchive& a, int pos) {
  if (pos >= 0 && size_t(pos) < a.PakIndex.size()) a.PakIndex[size_t(pos)] = PakEntry{};
}

bool IsShadowed(const PakArchive& a, int pos) {
  if (pos < 0 || size_t(pos) >= a.PakIndex.size() || a.PakIndex[size_t(pos)].IsFree()) return false;
  if (a.PakIndex[size_t(pos)].LookupName.empty()) return false;  // found by no name, shadowed by none
  // With "a.txt" at 0 and "A.TXT" at 2, looking up the latter returns 0, so position 2 is
  // shadowed.
  return FindForExtract(a, TrimSpaces(a.PakIndex[size_t(pos)].LookupName)) != pos;
}

}  // namespace pak
