/*
 * Reads and edits INI text held in memory, with ForEachLine as the one parser behind lookups, the
 * IniDocument index and the editor. Names match without regard to ASCII case or outer blanks, and
 * the first matching key wins. IniSetAll gathers its changes as byte ranges of the old text and
 * applies them in one pass, so comments, spacing and order elsewhere stay as they were. The file
 * functions read everything, work on the text and, for a write, replace the file through
 * WriteFileAtomically.
 */
#include "ini.h"

#include <sys/stat.h>

#include <algorithm>

#include "atomic_file.h"

namespace sys {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into s itself, which lets ForEachLine turn a trimmed value's data pointer
// back into an offset.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Only ASCII letters fold, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LowerCopy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

enum class Kind { Other, Section, Key };

// The views and offsets refer to the text being walked, so they hold only while that text is
// unchanged.
struct Line {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key, trimmed
  std::string_view value;  // trimmed value of a key line
  size_t begin = 0;        // first byte of the line
  size_t contentEnd = 0;   // before the line end (LF, or CR LF)
  size_t end = 0;          // after the LF, or the end of the text
  size_t valueBegin = 0;   // first byte of the trimmed value
  size_t valueEnd = 0;     // after the trimmed value; blanks around it are left alone on a write
  bool blank = true;       // nothing but blanks
  bool hasBreak = false;   // ends in LF
};

// Every line of the text, classified as the private-profile reader sees it. A '[' line without a
// closing ']' is an ordinary line; ';' starts a comment; a line without '=' holds no key.
template <class F>
void ForEachLine(std::string_view text, F&& visit) {
  // The visitor returns false to stop the walk early. Empty text has no lines and never calls it.
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    Line ln;
    ln.begin = pos;
    size_t lf = text.find('\n', pos);
    ln.end = lf == std::string_view::npos ? text.size() : lf + 1;
    ln.contentEnd = lf == std::string_view::npos ? text.size() : lf;
    ln.hasBreak = lf != std::string_view::npos;
    if (ln.contentEnd > ln.begin && text[ln.contentEnd - 1] == '\r') --ln.contentEnd;
    size_t p = ln.begin;
    if (first && text.substr(p, 3) == "\xEF\xBB\xBF") p += 3;  // a byte-order mark is not part of a name
    first = false;
    while (p < ln.contentEnd && IsBlank(text[p])) ++p;
    std::string_view rest = text.substr(p, ln.contentEnd - p);
    ln.blank = rest.empty();
    if (!rest.empty() && rest[0] == '[') {
      // The last ']' closes the name, so "[a]b]" names the section "a]b" and anything after that
      // bracket is ignored.
      size_t close = rest.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        ln.kind = Kind::Section;
        ln.name = Trim(rest.substr(1, close - 1));
      }
    }
    if (ln.kind == Kind::Other && !rest.empty() && rest[0] != ';') {
      size_t eq = rest.find('=');
      if (eq != std::string_view::npos) {
        ln.kind = Kind::Key;
        ln.name = Trim(rest.substr(0, eq));
        // For "k = v" with CR LF at offset 0, eq is 2 and after is 3; the value spans 4 to 5,
        // contentEnd is 5 and end is 7.
        size_t after = p + eq + 1;
        ln.value = Trim(text.substr(after, ln.contentEnd - after));
        // An empty value gets the spot right after '=', so a write puts the new text there, ahead
        // of any trailing blanks.
        ln.valueBegin = ln.value.empty() ? after : static_cast<size_t>(ln.value.data() - text.data());
        ln.valueEnd = ln.valueBegin + ln.value.size();
      }
    }
    if (!visit(ln)) return;
    pos = ln.end;
  }
}

std::string CutValue(std::string_view v) {
  size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  if (v.size() > kIniValueMax) v = v.substr(0, kIniValueMax);
  return std::string(v);
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// The NUL between the names keeps "ab" + "c" apart from "a" + "bc". IniSetAll and IniDocument
// build their ids from parsed lines in the same form, and the lookups depend on the two staying
// equal.
std::string MapKey(std::string_view section, std::string_view key) {
  std::string k = LowerCopy(Trim(section));
  k.push_back('\0');
  k += LowerCopy(Trim(key));
  return k;
}

}  // namespace

bool IniLookup(std::string_view contents, std::string_view section, std::string_view key, std::string* value) {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false, found = false;
  ForEachLine(contents, [&](const Line& ln) {
    if (ln.kind == Kind::Section) {
      // Each section line decides anew, so a second section of the same name is searched too when
      // the first lacks the key.
      inSection = SameName(ln.name, section);
    } else if (inSection && ln.kind == Kind::Key && SameName(ln.name, key)) {
      if (value) *value = std::string(ln.value);
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

std::string IniGet(std::string_view contents, std::string_view section, std::string_view key) {
  std::string v;
  if (!IniLookup(contents, section, key, &v)) return {};
  return CutValue(v);
}

// Refuses what would not read back as the same entry: a line break would start another line, '='
// in a key would move the split, and a leading '[' or ';' would make the line a section or a
// comment. A value may contain '=', as the split is at the first one.
bool IniWritable(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view s = Trim(section), k = Trim(key);
  if (s.empty() || k.empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
  if (k.find('=') != std::string_view::npos || k[0] == '[' || k[0] == ';') return false;
  return true;
}

bool IniSet(std::string& contents, std::string_view section, std::string_view key, std::string_view value) {
  return IniSetAll(contents, {IniUpdate{std::string(section), std::string(key), std::string(value)}});
}

bool IniSetAll(std::string& contents, const std::vector<IniUpdate>& updates) {
  // All updates are checked before anything changes, so one bad entry leaves contents untouched.
  for (const auto& u : updates)
    if (!IniWritable(u.section, u.key, u.value)) return false;

  // One entry per key; a key written twice keeps its first place and its last value.
  struct Pending {
    std::string section, key, value;
    bool done = false;
  };
  std::vector<Pending> pending;
  std::unordered_map<std::string, size_t> byKey;
  for (const auto& u : updates) {
    std::string id = MapKey(u.section, u.key);
    // The size before the push is the index the new entry will get.
    auto [it, fresh] = byKey.emplace(id, pending.size());
    if (fresh) pending.push_back({std::string(Trim(u.section)), std::string(Trim(u.key)), u.value});
    else pending[it->second].value = u.value;
  }

  struct SectionSpot {
    size_t insertAt = 0;  // after the last non-blank line of the first section of that name
    bool needsBreak = false;
  };
  std::unordered_map<std::string, SectionSpot> spots;  // by lower-case name
  struct Edit {
    size_t pos, len;
    std::string text;
  };
  std::vector<Edit> edits;
  std::string current;
  bool inSection = false;
  // The pointer stays good while spots gains entries, because unordered_map does not move its
  // elements on a rehash.
  SectionSpot* firstSpot = nullptr;  // set while inside the first section of its name
  ForEachLine(contents, [&](const Line& ln) {
    if (ln.kind == Kind::Section) {
      current = LowerCopy(ln.name);
      inSection = true;
      // The spot starts just below the header, so a section without lines still takes new keys
      // there.
      auto [it, fresh] = spots.emplace(current, SectionSpot{ln.end, !ln.hasBreak});
      firstSpot = fresh ? &it->second : nullptr;
      return true;
    }
    if (inSection && ln.kind == Kind::Key) {
      std::string id = current;
      id.push_back('\0');
      id += LowerCopy(ln.name);
      auto it = byKey.find(id);
      // Only the first occurrence is rewritten, the one IniLookup returns; later duplicates keep
      // their old values.
      if (it != byKey.end() && !pending[it->second].done) {
        pending[it->second].done = true;
        edits.push_back({ln.valueBegin, ln.valueEnd - ln.valueBegin, pending[it->second].value});
      }
    }
    // Blank lines do not move the spot, so new keys land before the gap that separates this
    // section from the next.
    if (firstSpot && !ln.blank) *firstSpot = SectionSpot{ln.end, !ln.hasBreak};
    return true;
  });

  // Keys of sections already in the file go after the section's last line, in the order given.
  std::unordered_map<std::string, size_t> insertEdit;  // section -> index in edits
  std::vector<std::string> newSections;
  std::unordered_map<std::string, std::string> newSectionText;
  for (const auto& p : pending) {
    if (p.done) continue;
    std::string line = p.key + "=" + p.value + "\r\n";
    std::string sec = LowerCopy(p.section);
    auto spot = spots.find(sec);
    if (spot != spots.end()) {
      // Keys added to one section share a single edit, so they keep their order and a missing line
      // break is supplied once.
      auto [it, fresh] = insertEdit.emplace(sec, edits.size());
      if (fresh) edits.push_back({spot->second.insertAt, 0, spot->second.needsBreak ? "\r\n" : ""});
      edits[it->second].text += line;
    } else {
      auto [it, fresh] = newSectionText.emplace(sec, "[" + p.section + "]\r\n");
      if (fresh) newSections.push_back(sec);
      it->second += line;
    }
  }

  // Two edits can share a position, and the stable sort then keeps the value ahead of the added
  // line. With "[a]", LF and "k=" at the end of the text, setting k to 1 and adding j=2 puts both
  // edits at offset 6; swapped, j=2 would run into "k=".
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.pos < b.pos; });
  std::string out;
  size_t added = 0;
  for (const auto& e : edits) added += e.text.size();
  for (const auto& s : newSections) added += newSectionText[s].size();
  out.reserve(contents.size() + added + 2);
  size_t at = 0;
  for (const auto& e : edits) {
    // at is the first old byte not yet copied; a replacement skips len bytes, an insertion skips
    // none.
    out.append(contents, at, e.pos - at);
    out += e.text;
    at = e.pos + e.len;
  }
  out.append(contents, at, std::string::npos);
  if (!newSections.empty()) {
    // A header must start its own line, so text without a final line feed is closed first.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    for (const auto& s : newSections) out += newSectionText[s];
  }
  contents = std::move(out);
  return true;
}

// Names and values are copied, so the index does not need contents afterwards.
IniDocument::IniDocument(std::string_view contents) {
  std::string current;
  bool haveSection = false;
  ForEachLine(contents, [&](const Line& ln) {
    if (ln.kind == Kind::Section) {
      current = LowerCopy(ln.name);
      haveSection = true;
    } else if (haveSection && ln.kind == Kind::Key) {
      std::string k = current;
      k.push_back('\0');
      k += LowerCopy(ln.name);
      values_.emplace(std::move(k), std::string(ln.value));  // the first one wins, as in IniLookup
    }
    return true;
  });
}

// Gives the whole stored value, while Get cuts it at the first NUL and at kIniValueMax bytes.
bool IniDocument::Lookup(std::string_view section, std::string_view key, std::string* value) const {
  auto it = values_.find(MapKey(section, key));
  if (it == values_.end()) return false;
  if (value) *value = it->second;
  return true;
}

std::string IniDocument::Get(std::string_view section, std::string_view key) const {
  auto it = values_.find(MapKey(section, key));
  return it == values_.end() ? std::string() : CutValue(it->second);
}

// An empty result can mean a failed read, an absent key or an empty value.
std::string ReadIniValue(std::string_view section, std::string_view key, const std::string& file,
                         std::string* refused) {
  std::string bytes;
  if (!ReadFileBytes(file, bytes, FileKind::Text, refused)) return {};
  return IniGet(bytes, section, key);
}

bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, const std::string& file,
                   std::string* refused) {
  return WriteIniValues({IniUpdate{std::string(section), std::string(key), std::string(value)}}, file, refused);
}

bool WriteIniValues(const std::vector<IniUpdate>& updates, const std::string& file, std::string* refused) {
  if (refused) refused->clear();
  if (file.empty()) return false;
  std::string bytes;
  if (!ReadFileBytes(file, bytes, FileKind::Text, refused)) {
    struct stat st;
    // When stat fails as well, the text starts out empty and the write creates the file.
    if (stat(file.c_str(), &st) == 0) return false;  // there, but a folder or unreadable: leave it
    bytes.clear();
  }
  // A refused update returns here, before the file is touched.
  if (!IniSetAll(bytes, updates)) return false;
  return WriteFileAtomically(file, bytes);
}

}  // namespace sys
