/*
 * Fills a FontLayout from font.ini, or from a built-in 11 by 11 grid that it then tries to write
 * out, and turns characters into source rectangles of the font texture. Loading rebuilds the
 * lookup on success and on failure, because CharIndex reads only the lookup tables and not
 * CharTable. For drawing, NextLetter cuts one character off a text and TextLetterSprite finds its
 * cell through CharIndex and places it. Code that changes CharTable must call RebuildLookup before
 * the next lookup.
 */
#include "text/font_metrics.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "atomic_file.h"
#include "ini.h"
#include "module.h"
#include "mount/mounts.h"
#include "numeric.h"

namespace vantor {
namespace {

constexpr const char* kFontIni = "font.ini";
constexpr const char* kSecValue = "Signs value";
constexpr const char* kSecPos = "Signs position";
constexpr const char* kSecSize = "Letter sizes";

// Rows 7 to 9 of the default grid; the rest is spaces, digits and letters.
constexpr std::string_view kPunctuation[] = {
    ".", ",", ":", ";", "'", "\"", "-", "+", "\\", "/", "*",              // row 7
    "=", "(", ")", "[", "]", "<", ">", "_", "!", "?", "#",                // row 8
    "&", "$", "\xE2\x82\xAC", "%", "\xC2\xA9", "@", " ", " ", " ", " ", " "  // row 9
};

// Only spaces go, so a tab stays part of a cell's value; ParseInt16 does its own trimming and
// drops tabs too.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Cell(int i) { return std::to_string(i); }

}  // namespace

std::string_view DefaultFontChar(int cell) {
  // Built once, on the first call, and kept until the program ends, so the returned views stay
  // valid.
  static const std::array<std::string, kFontCells> table = [] {
    std::array<std::string, kFontCells> t;
    t.fill(" ");
    // Cell 0 stays a space, digits take cells 1 to 10, capitals 11 to 36, small letters 44 to 69
    // and punctuation 77 to 109. The cells between and after these ranges keep the space from
    // fill.
    for (int d = 0; d <= 9; ++d) t[1 + d] = std::string(1, static_cast<char>('0' + d));
    for (int k = 0; k < 26; ++k) {
      t[11 + k] = std::string(1, static_cast<char>('A' + k));  // rows 1 to 3
      t[44 + k] = std::string(1, static_cast<char>('a' + k));  // rows 4 to 6
    }
    for (int k = 0; k < 33; ++k) t[77 + k] = std::string(kPunctuation[k]);
    return t;
  }();
  if (cell < 0 || cell >= kFontCells) return {};
  return table[cell];
}

void FontLayout::RebuildLookup() {
  for (auto& c : asciiCell) c = -1;
  otherCell.clear();
  for (int i = kFontCells - 1; i >= 0; --i) {  // backwards, so the first match wins
    std::string_view v = TrimSpaces(CharTable[i]);
    // The array has 128 entries, so a lone byte of 128 or more must go to the map instead of being
    // used as an index.
    if (v.size() == 1 && static_cast<unsigned char>(v[0]) < 128) {
      asciiCell[static_cast<unsigned char>(v[0])] = static_cast<int16_t>(i);
    } else {
      // A blank cell trims to an empty string and lands here. A space looked up by CharIndex trims
      // the same way, so it finds the first blank cell, which is cell 0 in the default layout.
      otherCell[std::string(v)] = static_cast<int16_t>(i);
    }
  }
}

int16_t CharIndex(const FontLayout& layout, std::string_view ch) {
  ch = TrimSpaces(ch);
  if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 128) {
    int16_t c = layout.asciiCell[static_cast<unsigned char>(ch[0])];
    // An unlisted character falls back to cell 0, so the result can index LetterPos without a
    // check.
    return c < 0 ? 0 : c;
  }
  auto it = layout.otherCell.find(std::string(ch));
  return it == layout.otherCell.end() ? 0 : it->second;
}

bool ParseInt16(std::string_view text, int16_t* out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes '-' but not '+'
  if (digits.empty()) return false;
  char first = digits.front() == '-' && digits.size() > 1 ? digits[1] : digits.front();
  if (!(first >= '0' && first <= '9') && first != '.') return false;  // no "inf", "nan"
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
  // The whole text must be used up, so "22px" is refused, while "1e3" is read as 1000.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v)) return false;
  double r = RoundEven(v);
  // The range is tested after rounding: 32767.4 becomes 32767 and fits, but 32767.5 becomes 32768
  // and is refused. *out is left alone on every failure.
  if (r < -32768.0 || r > 32767.0) return false;
  *out = static_cast<int16_t>(r);
  return true;
}

std::string_view NextLetter(std::string_view text, size_t pos) {
  if (pos >= text.size()) return {};
  unsigned char b = static_cast<unsigned char>(text[pos]);
  // The lead byte gives the length: 0xE2, which starts the euro sign, shifts to 0xE and means
  // three bytes. A continuation byte or an impossible lead byte counts as one.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (pos + n > text.size()) return text.substr(pos, 1);
  for (size_t k = 1; k < n; ++k) {
    // A broken sequence yields one byte rather than none, so a caller that advances by the
    // returned size still reaches the end.
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return text.substr(pos, 1);
  }
  return text.substr(pos, n);
}

SpriteVars TextLetterSprite(const FontLayout& L, float radValue, int letter, std::string_view ch, float x,
                            float y, float scale, float turnDegrees) {
  SpriteVars sv{};
  // With a width of 22, letter 1490 sits at 32758, but letter 1491 would sit at 32780 and wraps to
  // -32756. The product is made in 64 bits and narrowed through uint16_t, and scaling comes after
  // the wrap.
  int16_t offset = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(letter - 1) * L.LetterWidth));
  sv.Translation = {x + static_cast<float>(offset) * scale, y};
  int16_t k = CharIndex(L, ch);
  sv.SrcRect = {L.LetterPos[k].X, L.LetterPos[k].Y, L.LetterPos[k].X + L.LetterWidth,
                L.LetterPos[k].Y + L.LetterHeight};
  sv.Rotation = turnDegrees != 0.0f ? -turnDegrees * radValue : 0.0f;
  sv.Scaling = {scale, scale};
  sv.Center = {static_cast<float>(L.LetterWidth / 2.0 * scale), static_cast<float>(L.LetterHeight / 2.0 * scale)};
  return sv;
}

bool LoadFontMetrics(FontLayout& layout, std::string* error) {
  // By the time a value proves damaged, CharTable has already been replaced, so the lookup is
  // rebuilt to match it. Positions read before the bad one also stay in the layout.
  auto fail = [&](const std::string& why) {
    if (error) *error = "Damaged " + std::string(kFontIni) + ": " + why;
    layout.RebuildLookup();
    return false;
  };

  // An installed program's font.ini is the user's, written on the first start: not having it
  // yet is no fault worth a log line.
  std::error_code ec;
  // A mounted archive's font.ini comes before the disk's (and none is written then).
  std::string bytes, why;
  const mount::Found mounted = mount::ReadMounted(kFontIni, sys::FileKind::Text, &bytes, &why);
  // A mounted file that was refused or failed to read ends the load here; the copy on disk is not
  // tried in its place.
  if (mounted == mount::Found::Refused || mounted == mount::Found::Failed) {
    if (error) *error = why;
    layout.RebuildLookup();
    return false;
  }
  if (mounted == mount::Found::Read ||
      (UserFilesInUse() ? std::filesystem::exists(AppFile(kFontIni), ec) : FileExistsInApp(kFontIni))) {
    // One read of the file; each value as the private-profile read gives it.
    std::string refused;
    if (mounted != mount::Found::Read && !sys::ReadFileBytes(AppFile(kFontIni), bytes, sys::FileKind::Text, &refused)) {
      if (error) *error = refused.empty() ? AppFile(kFontIni) + " cannot be read" : refused;
      layout.RebuildLookup();
      return false;
    }
    const sys::IniDocument ini(bytes);
    for (int i = 0; i < kFontCells; ++i) layout.CharTable[i] = ini.Get(kSecValue, Cell(i));
    for (int i = 0; i < kFontCells; ++i) {
      std::string v = ini.Get(kSecPos, Cell(i));
      if (v.empty()) continue;  // the cell keeps its corner
      size_t x = v.find('x');
      if (x == std::string::npos) return fail("[" + std::string(kSecPos) + "] " + Cell(i) + "=" + v + " has no x");
      // A second x ends the Y part, so "24x47x9" is read as 24 and 47.
      size_t x2 = v.find('x', x + 1);
      std::string_view sx(v.data(), x);
      std::string_view sy(v.data() + x + 1, (x2 == std::string::npos ? v.size() : x2) - x - 1);
      int16_t px = 0, py = 0;
      // Both halves go into temporaries first, so a bad Y cannot leave a cell with only its X
      // changed.
      if (!ParseInt16(sx, &px) || !ParseInt16(sy, &py)) {
        return fail("[" + std::string(kSecPos) + "] " + Cell(i) + "=" + v + " is not a position");
      }
      layout.LetterPos[i].X = px;
      layout.LetterPos[i].Y = py;
    }
    const char* keys[2] = {"Width", "Height"};
    int16_t* dst[2] = {&layout.LetterWidth, &layout.LetterHeight};
    for (int k = 0; k < 2; ++k) {
      std::string v = ini.Get(kSecSize, keys[k]);
      // Unlike an empty position, an empty size is an error, because ParseInt16 refuses empty
      // text.
      if (!ParseInt16(v, dst[k])) {
        return fail("[" + std::string(kSecSize) + "] " + keys[k] + "=" + v + " is not a size");
      }
    }
    layout.RebuildLookup();
    return true;
  }

  // Missing (logged above where it is a fault). Take the default layout and write it down, all of
  // it in one replacement of the file.
  std::vector<sys::IniUpdate> updates;
  updates.reserve(2 * kFontCells + 2);
  for (int i = 0; i < kFontCells; ++i) {
    layout.CharTable[i] = std::string(DefaultFontChar(i));
    updates.push_back({kSecValue, Cell(i), layout.CharTable[i]});
  }
  int n = 0;
  for (int r = 0; r <= 10; ++r) {
    for (int c = 0; c <= 10; ++c, ++n) {
      // Cells are 22 pixels wide with a gap of 1, after a margin of 1. Cell 12 is row 1, column 1
      // and starts at 24,24; the last, cell 120, starts at 231,231.
      layout.LetterPos[n].X = static_cast<int16_t>(23 * c + 1);
      layout.LetterPos[n].Y = static_cast<int16_t>(23 * r + 1);
      updates.push_back(
          {kSecPos, Cell(n), std::to_string(layout.LetterPos[n].X) + "x" + std::to_string(layout.LetterPos[n].Y)});
    }
  }
  layout.LetterWidth = 22;
  layout.LetterHeight = 22;
  updates.push_back({kSecSize, "Width", "22"});
  updates.push_back({kSecSize, "Height", "22"});
  // A folder that cannot take the file is no error: the defaults stay in use.
  sys::WriteIniValues(updates, AppWriteFile(kFontIni, false));
  layout.RebuildLookup();
  return true;
}

}  // namespace vantor
