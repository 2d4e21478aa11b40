/*
 * Keeps a ranked high-score table in memory and translates it to and from INI keys; the caller
 * does the file work. Loading needs ReadSetup first, which fixes the table's shape, then
 * ReadPlaces, which sizes the places and fills them. CheckScorePos and EnterScore answer 0 until
 * ScoreTableLoaded is true, and nothing here sets that flag. EnterScore changes the table and
 * appends matching key updates to a list, so the list has to reach the file for the two to stay
 * equal.
 */
#include "extra/score_table.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantor {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Key(int place, const char* what) { return std::to_string(place) + what; }

// Score and name always go out, values only where flagged. valuesToWrite is indexed without a
// check, so it needs at least as many flags as the entry has values.
void WritePlace(const HighScoreTable& t, int place, const std::vector<bool>& valuesToWrite,
                std::vector<sys::IniUpdate>* writes) {
  if (!writes) return;
  const ScoreEntry& e = t.ScoreTable[place];
  writes->push_back({"scores", Key(place, "_score"), ScoreText(e.Score)});
  writes->push_back({"scores", Key(place, "_name"), e.Name});
  for (size_t m = 0; m < e.Values.size(); ++m)
    if (valuesToWrite[m]) writes->push_back({"scores", Key(place, "_value_") + std::to_string(m), e.Values[m]});
}

}  // namespace

// The grammar is checked by hand because strtod alone would also take "inf", "nan" and hex, and
// would stop quietly at trailing text. "5." and ".5" pass; "." and "1e" fail. On failure *out is
// untouched.
bool ParseDecimal(std::string_view text, double* out) {
  std::string_view s = TrimBlanks(text);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  double v = std::strtod(std::string(s).c_str(), nullptr);
  // Well-formed text can still overflow: "1e999" becomes infinity and is refused here.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseWholeNumber(std::string_view text, int16_t* out) {
  double v;
  if (!ParseDecimal(text, &v)) return false;
  double r = std::nearbyint(v);  // halves to the even one
  // The range is tested after rounding, so 32767.4 is accepted as 32767 while 32767.5 rounds to
  // 32768 and fails.
  if (r < -32768 || r > 32767) return false;
  *out = static_cast<int16_t>(r);
  return true;
}

std::string ScoreText(float score) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(score));
  return buf;
}

bool ValidShape(int topX, int additionalValues) {
  return topX >= 0 && topX <= kMaxScorePlaces && additionalValues >= 0 && additionalValues <= kMaxScoreValueIndex;
}

std::string StorableText(std::string_view text) {
  if (sys::IniWritable("scores", "name", text)) return std::string(text);
  std::string out;
  bool inBreak = false;
  // Only the first character of a run of breaks adds a space: "a\r\nb" becomes "a b".
  for (char c : text) {
    bool breaks = c == '\r' || c == '\n' || c == '\0';
    if (breaks && !inBreak) out += ' ';
    if (!breaks) out += c;
    inBreak = breaks;
  }
  return std::string(TrimBlanks(out));
}

void MakeEmptyPlaces(HighScoreTable& t) {
  // Two more than TopX, for place 0 and the pushed-out place: a TopX of 10 gives indexes 0 to 11.
  t.ScoreTable.assign(static_cast<size_t>(t.TopX) + 2, ScoreEntry{});
  for (auto& e : t.ScoreTable) e.Values.assign(static_cast<size_t>(t.AdditionalValues) + 1, std::string());
}

bool ReadSetup(const sys::IniDocument& doc, HighScoreTable& t) {
  int16_t topX, extra;
  if (!ParseWholeNumber(doc.Get("setup", "TopX"), &topX)) return false;
  if (!ParseWholeNumber(doc.Get("setup", "additionalValues"), &extra)) return false;
  if (!ValidShape(topX, extra)) return false;
  t.TopX = topX;
  t.AdditionalValues = extra;
  return true;
}

bool ReadPlaces(const sys::IniDocument& doc, HighScoreTable& t) {
  MakeEmptyPlaces(t);
  for (int n = 0; n <= t.TopX + 1; ++n) {
    ScoreEntry& e = t.ScoreTable[n];
    std::string text = doc.Get("scores", Key(n, "_score"));
    double v = 0;
    if (!TrimBlanks(text).empty() && !ParseDecimal(text, &v)) return false;
    v = std::floor(v);  // the table keeps whole scores
    // Tested before the cast, since converting a double beyond float's range is undefined.
    if (std::fabs(v) > FLT_MAX) return false;
    e.Score = static_cast<float>(v);
    e.Name = doc.Get("scores", Key(n, "_name"));
    for (int m = 0; m <= t.AdditionalValues; ++m) e.Values[m] = doc.Get("scores", Key(n, "_value_") + std::to_string(m));
  }
  return true;
}

// The comparison is strict, so a score equal to a ranked one is placed below it. Place 0 is not
// consulted.
int16_t CheckScorePos(const HighScoreTable& t, float score) {
  if (!t.ScoreTableLoaded) return 0;
  for (int n = 1; n <= t.TopX; ++n)
    if (score > t.ScoreTable[n].Score) return static_cast<int16_t>(n);
  return static_cast<int16_t>(t.TopX + 1);
}

int16_t EnterScore(HighScoreTable& t, float score, const std::string& name,
                   const std::vector<std::optional<std::string>>& values, std::vector<sys::IniUpdate>* writes) {
  if (!t.ScoreTableLoaded || !std::isfinite(score)) return 0;
  const std::vector<bool> all(static_cast<size_t>(t.AdditionalValues) + 1, true);
  // Works from the bottom up so that each entry is copied down before its place is overwritten.
  // With places 100, 80, 50 and a new 90, 50 moves to place 4, 80 to place 3, and 90 enters at
  // place 2; the updates are listed in that same order.
  for (int n = t.TopX; n >= 1; --n) {
    if (!(score > t.ScoreTable[n].Score)) continue;
    // Ties rank below: the old entry moves down only when the new score beats it.
    t.ScoreTable[n + 1] = t.ScoreTable[n];
    WritePlace(t, n + 1, all, writes);
    // The test for place 1 comes first so that place 0 never takes part in the ranking.
    if (n != 1 && score > t.ScoreTable[n - 1].Score) continue;
    ScoreEntry& e = t.ScoreTable[n];
    e.Score = score;
    // A name the file cannot hold is entered cleaned: left out of the file, the place would read
    // back with the name of the entry that just moved down.
    e.Name = StorableText(name);
    // Values not supplied stay as place n held them, and their keys are left out of the updates
    // because they have not changed.
    std::vector<bool> supplied(e.Values.size(), false);
    for (size_t m = 0; m < e.Values.size() && m < values.size(); ++m) {
      if (!values[m]) continue;
      e.Values[m] = StorableText(*values[m]);
      supplied[m] = true;
    }
    WritePlace(t, n, supplied, writes);
    return static_cast<int16_t>(n);
  }
  return 0;
}

}  // namespace vantor
