// INI files with the private-profile rules the kit's callers expect: sections in square brackets,
// key=value lines, section and key names compared without regard to ASCII case, spaces and tabs
// around names and values ignored, a value read back cut to 254 bytes, a missing file or key
// read as the empty text. A write changes only the line of the key it writes (or adds that line,
// or adds the section at the end): every other byte of the file stays as it was. New lines end
// in CR LF. Files are replaced atomically (temporary file, fsync, rename).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sys {

inline constexpr size_t kIniValueMax = 254;

// ---- over a file's bytes (no file access)

// The first value of key in any section named `section`; false when there is none. Uncut.
bool IniLookup(std::string_view contents, std::string_view section, std::string_view key, std::string* value);
// As the private-profile read gives it: empty when missing, at most kIniValueMax bytes.
std::string IniGet(std::string_view contents, std::string_view section, std::string_view key);
// Whether a section, key and value can be written so that they read back the same way: names
// not empty after trimming, no CR, LF or NUL anywhere, no '=' in a key and no key starting with
// '[' or ';'.
bool IniWritable(std::string_view section, std::string_view key, std::string_view value);
// Sets key in the first section of that name (replacing the value of its first such key, else
// adding the key after the section's last non-blank line), or appends the section. False, and
// `contents` unchanged, when !IniWritable.
bool IniSet(std::string& contents, std::string_view section, std::string_view key, std::string_view value);

struct IniUpdate {
  std::string section, key, value;
};
// Several keys in one pass, with the same result as IniSet for each in turn. False, and
// `contents` unchanged, when any of them is not IniWritable.
bool IniSetAll(std::string& contents, const std::vector<IniUpdate>& updates);

// Every value of a file parsed once, for readers that look up many keys.
class IniDocument {
 public:
  explicit IniDocument(std::string_view contents);
  // Same answer as IniLookup on the contents.
  bool Lookup(std::string_view section, std::string_view key, std::string* value) const;
  std::string Get(std::string_view section, std::string_view key) const;  // as IniGet

 private:
  std::unordered_map<std::string, std::string> values_;  // lower(section) NUL lower(key)
};

// ---- files (native paths)

// Files are read through the regular-file rule (regular_file.h); `refused` says why one that is
// there was turned away (a FIFO, a device, too large).
std::string ReadIniValue(std::string_view section, std::string_view key, const std::string& file,
                         std::string* refused = nullptr);
// False when the file cannot be written (folder missing or not writable, the path is a
// folder or no regular file) or the names or value cannot be stored; the file is then unchanged.
bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, const std::string& file,
                   std::string* refused = nullptr);

// Several keys in one replacement of the file: all of them or none.
bool WriteIniValues(const std::vector<IniUpdate>& updates, const std::string& file, std::string* refused = nullptr);

}  // namespace sys
