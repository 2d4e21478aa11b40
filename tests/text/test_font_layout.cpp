// The bitmap-font layout from "font.ini", the character lookup, the letter placement of
// DrawText and the line layout of DrawFont, without drawing.
#include <cmath>

#include "text/font_metrics.h"
#include "text/font_system.h"
#include "graphics/texture.h"
#include "ini.h"
#include "module.h"
#include "text_fixture.h"

namespace {

using namespace vantor;
using texttest::ReadText;
using texttest::TempFolder;

// The fixture points the module's application path at its own temporary folder, so LoadFontMetrics
// looks for font.ini there and log.txt is written beside it. TearDown clears the path because it
// is shared state that outlives the fixture.
class FontIniTest : public ::testing::Test {
 protected:
  void SetUp() override { Module().AppPath = dir.path().string(); }
  void TearDown() override { Module().AppPath.clear(); }
  // Binary mode keeps each \r\n as written. The temporary stream closes at the end of the
  // statement, so the file is complete before a test loads it.
  void Write(const std::string& text) { std::ofstream(dir.path() / "font.ini", std::ios::binary) << text; }
  std::string Log() const { return ReadText(dir.path() / "log.txt"); }
  TempFolder dir;
};

TEST_F(FontIniTest, MissingFileWritesTheDefaultLayout) {
  FontLayout layout;
  std::string error;
  ASSERT_TRUE(LoadFontMetrics(layout, &error)) << error;
  EXPECT_NE(Log().find("File is missing : " + dir.path().string() + "/font.ini\r\n"), std::string::npos) << Log();

  std::string bytes = ReadText(dir.path() / "font.ini");
  sys::IniDocument ini(bytes);
  for (int i = 0; i < kFontCells; ++i) {
    std::string pos = ini.Get("Signs position", std::to_string(i));
    // Cells run row by row, 11 to a row, at a pitch of 23: 22 pixels of letter and one of gap
    // after a one-pixel margin. Cell 13 is column 2 of row 1, giving 47x24.
    EXPECT_EQ(pos, std::to_string(23 * (i % 11) + 1) + "x" + std::to_string(23 * (i / 11) + 1)) << i;
    std::string value;
    // The result of Lookup is tested rather than the value, because a key holding a space reads
    // back empty and would look the same as an absent one.
    EXPECT_TRUE(ini.Lookup("Signs value", std::to_string(i), &value)) << i;
  }
  EXPECT_EQ(ini.Get("Signs position", "0"), "1x1");
  EXPECT_EQ(ini.Get("Signs position", "120"), "231x231");
  EXPECT_EQ(ini.Get("Letter sizes", "Width"), "22");
  EXPECT_EQ(ini.Get("Letter sizes", "Height"), "22");
  // Sections in the order of the layout, keys in increasing order.
  EXPECT_LT(bytes.find("[Signs value]"), bytes.find("[Signs position]"));
  EXPECT_LT(bytes.find("[Signs position]"), bytes.find("[Letter sizes]"));
  // Offset 0 means that nothing, not even a byte order mark or a blank line, comes before the
  // first section.
  EXPECT_EQ(bytes.find("[Signs value]\r\n0="), 0u) << bytes.substr(0, 40);

  // Read back, the written file gives the same layout, the awkward characters included.
  FontLayout again;
  // The first load left a file behind, so this one takes the reading path. The fresh layout can
  // get its values only from there.
  ASSERT_TRUE(LoadFontMetrics(again, &error)) << error;
  for (int i = 0; i < kFontCells; ++i) {
    std::string expected(DefaultFontChar(i));
    if (expected == " ") expected.clear();  // a stored space reads back empty
    EXPECT_EQ(again.CharTable[i], expected) << "cell " << i;
    EXPECT_EQ(again.LetterPos[i].X, layout.LetterPos[i].X);
    EXPECT_EQ(again.LetterPos[i].Y, layout.LetterPos[i].Y);
  }
  EXPECT_EQ(again.LetterWidth, 22);
  EXPECT_EQ(again.LetterHeight, 22);
}

TEST_F(FontIniTest, DefaultCharacters) {
  // The cases hold both ends of each run of characters: digits in cells 1 to 10, capitals in 11 to
  // 36, small letters in 44 to 69. An off-by-one shift of a run shows at its ends. Some cells hold
  // characters of several bytes, which is why a cell is a string and not a char.
  const std::pair<int, const char*> cases[] = {
      {0, " "}, {1, "0"}, {10, "9"}, {11, "A"}, {36, "Z"}, {37, " "}, {44, "a"}, {69, "z"}, {77, "."},
      {82, "\""}, {85, "\\"}, {87, "*"}, {88, "="}, {98, "#"}, {99, "&"}, {101, "\xE2\x82\xAC"},
      {103, "\xC2\xA9"}, {104, "@"}, {105, " "}, {120, " "}};
  for (auto [cell, ch] : cases) EXPECT_EQ(DefaultFontChar(cell), ch) << cell;
}

TEST_F(FontIniTest, CustomLayoutIsRead) {
  Write(
      "[Signs value]\r\n0=?\r\n1=  b \r\n2=\xC3\xA9\r\n"
      "[Signs position]\r\n0=5x6\r\n1=24x47x3\r\n2= 12.5 x 13.5 \r\n3=\r\n"
      "[Letter sizes]\r\nWidth=16\r\nHeight= 20 \r\n");
  FontLayout layout;
  // A position other than zero is set beforehand, so that a cell left alone can be told from one
  // reset to 0,0.
  layout.LetterPos[3] = {7, 8};
  std::string error;
  ASSERT_TRUE(LoadFontMetrics(layout, &error)) << error;
  EXPECT_EQ(layout.CharTable[0], "?");
  EXPECT_EQ(layout.CharTable[1], "b");
  EXPECT_EQ(layout.CharTable[5], "");  // missing keys read empty
  EXPECT_EQ(layout.LetterPos[0].X, 5);
  EXPECT_EQ(layout.LetterPos[0].Y, 6);
  EXPECT_EQ(layout.LetterPos[1].X, 24);  // pieces after the second are ignored
  EXPECT_EQ(layout.LetterPos[1].Y, 47);
  // It takes both halves to pin the rounding down: rounding up would give 13 and 14, cutting off
  // would give 12 and 13, and only ties to even give 12 and 14.
  EXPECT_EQ(layout.LetterPos[2].X, 12);  // halves to even
  EXPECT_EQ(layout.LetterPos[2].Y, 14);
  EXPECT_EQ(layout.LetterPos[3].X, 7);   // an empty position leaves the cell where it was
  EXPECT_EQ(layout.LetterPos[3].Y, 8);
  EXPECT_EQ(layout.LetterWidth, 16);
  EXPECT_EQ(layout.LetterHeight, 20);
  // No RebuildLookup call is needed here: after LoadFontMetrics the lookup already matches the
  // table that was read.
  EXPECT_EQ(CharIndex(layout, "b"), 1);
  EXPECT_EQ(CharIndex(layout, "\xC3\xA9"), 2);
  // An unknown character gives the same answer as the one in cell 0, so callers can't tell the two
  // apart and cell 0 serves as the fallback picture.
  EXPECT_EQ(CharIndex(layout, "x"), 0);  // absent from this table
  // A space has to match an empty cell because stored spaces are trimmed away on reading. Cells 0
  // to 2 are filled here, so cell 3 is the first match.
  EXPECT_EQ(CharIndex(layout, " "), 3);  // the first empty cell
}

TEST_F(FontIniTest, DamagedFileIsAnError) {
  // Valid sizes follow each bad position, so that only the position can make those loads fail.
  const char* const kGood = "[Letter sizes]\r\nWidth=22\r\nHeight=22\r\n";
  // Each case pairs a file with the words its error must quote, so that a user can find the bad
  // entry. 99999 is refused because it doesn't fit 16 bits, and 0x10 because hexadecimal isn't
  // accepted. Text without sections is reported as an empty Width.
  const std::pair<std::string, std::string> cases[] = {
      {"[Signs position]\r\n4=24\r\n" + std::string(kGood), "4=24 has no x"},
      {"[Signs position]\r\n4=ax1\r\n" + std::string(kGood), "4=ax1"},
      {"[Signs position]\r\n4=1x\r\n" + std::string(kGood), "4=1x"},
      {"[Signs position]\r\n4=1x99999\r\n" + std::string(kGood), "4=1x99999"},
      {"[Signs position]\r\n4=infx1\r\n" + std::string(kGood), "4=infx1"},
      {"[Letter sizes]\r\nHeight=22\r\n", "Width="},
      {"[Letter sizes]\r\nWidth=22\r\nHeight=\r\n", "Height="},
      {"[Letter sizes]\r\nWidth=0x10\r\nHeight=22\r\n", "Width=0x10"},
      {"garbage \x01\x02 no sections", "Width="},
  };
  for (const auto& [text, words] : cases) {
    Write(text);
    FontLayout layout;
    std::string error;
    EXPECT_FALSE(LoadFontMetrics(layout, &error)) << text;
    EXPECT_NE(error.find("font.ini"), std::string::npos) << error;
    EXPECT_NE(error.find(words), std::string::npos) << error;
  }
}

TEST_F(FontIniTest, AFolderIsSaidToBeOne) {
  std::filesystem::create_directory(dir.path() / "font.ini");
  FontLayout layout;
  std::string error;
  // A folder of that name must not count as a missing file, which would lead to writing the
  // default layout over it.
  EXPECT_FALSE(LoadFontMetrics(layout, &error));
  EXPECT_EQ(error, (dir.path() / "font.ini").string() + " is a folder, not a regular file");
}

TEST(FontNumbers, ParseInt16) {
  // Numbers may carry blanks, a sign, a fraction or an exponent, and are rounded with ties to
  // even: 2.5 gives 2 and 3.5 gives 4. 32768 is one past the largest int16_t and is refused, not
  // wrapped to -32768.
  const std::tuple<const char*, bool, int16_t> cases[] = {
      {"22", true, 22},   {" 22 ", true, 22}, {"-3", true, -3},   {"+4", true, 4},      {"2.5", true, 2},
      {"3.5", true, 4},   {"1e2", true, 100}, {"32767", true, 32767}, {"-32768", true, -32768},
      {"32768", false, 0}, {"", false, 0},   {" ", false, 0},    {"x", false, 0},      {"1 2", false, 0},
      {"nan", false, 0},  {"-inf", false, 0}, {"0x10", false, 0}, {"-", false, 0},     {"+", false, 0}};
  for (auto [text, ok, value] : cases) {
    int16_t v = 0;
    EXPECT_EQ(ParseInt16(text, &v), ok) << '"' << text << '"';
    // The output is compared only on success, so callers shouldn't rely on what a failed parse
    // leaves in it.
    if (ok) {
      EXPECT_EQ(v, value) << text;
    }
  }
}

// Builds the default layout in memory, with the same characters and grid as the file written by
// LoadFontMetrics, so that these tests need no folder.
FontLayout DefaultLayout() {
  FontLayout l;
  for (int i = 0; i < kFontCells; ++i) {
    l.CharTable[i] = std::string(DefaultFontChar(i));
    l.LetterPos[i] = {static_cast<int16_t>(23 * (i % 11) + 1), static_cast<int16_t>(23 * (i / 11) + 1)};
  }
  l.LetterWidth = l.LetterHeight = 22;
  // The table was filled by hand, so the lookup must be rebuilt before CharIndex is asked.
  l.RebuildLookup();
  return l;
}

TEST(CharIndexTest, DefaultTable) {
  FontLayout l = DefaultLayout();
  // A space gives 0 although cells 37, 105 and 120 hold one too. The empty string, characters
  // outside the table and a stray byte also end at cell 0.
  const std::pair<const char*, int> cases[] = {
      {"A", 11}, {"1", 2}, {"a", 44}, {"Z", 36}, {" ", 0}, {"", 0}, {"\xC3\xA9", 0}, {"\xE2\x82\xAC", 101},
      {"\xC2\xA9", 103}, {"\"", 82}, {"#", 98}, {"~", 0}, {"\x80", 0}};
  for (auto [ch, cell] : cases) EXPECT_EQ(CharIndex(l, ch), cell) << ch;
  // Duplicates: the first cell wins.
  l.CharTable[50] = "A";
  // Without the rebuild the check would prove nothing, since "A" was already found in cell 11
  // before the duplicate was added.
  l.RebuildLookup();
  EXPECT_EQ(CharIndex(l, "A"), 11);
}

TEST(LetterPlacement, A1AtDefaultAndDoubleSize) {
  FontLayout l = DefaultLayout();
  // atan(1) x 4 is pi, so this is the number of radians in one degree.
  const float rad = static_cast<float>(std::atan(1.0) * 4 / 180);
  // The third argument counts letters from 1, and x grows by the letter width times the scale for
  // each one before it: the second letter starts at 100 + 22 = 122. "A" is cell 11, column 0 of
  // row 1, so its source starts at 1,24; right and bottom are exclusive.
  SpriteVars a = TextLetterSprite(l, rad, 1, "A", 100, 50, 1, 0);
  SpriteVars one = TextLetterSprite(l, rad, 2, "1", 100, 50, 1, 0);
  EXPECT_EQ(a.Translation.x, 100);
  EXPECT_EQ(a.Translation.y, 50);
  EXPECT_EQ(a.SrcRect.left, 1);
  EXPECT_EQ(a.SrcRect.top, 24);
  EXPECT_EQ(a.SrcRect.right, 23);
  EXPECT_EQ(a.SrcRect.bottom, 46);
  EXPECT_EQ(one.Translation.x, 122);
  EXPECT_EQ(one.SrcRect.left, 47);
  EXPECT_EQ(one.SrcRect.top, 1);
  EXPECT_EQ(a.Center.x, 11);
  EXPECT_EQ(a.Rotation, 0);

  // Doubling the scale doubles the pitch, 100 + 44 = 144, and moves the centre of rotation from 11
  // to 22, the middle of the enlarged letter.
  SpriteVars big = TextLetterSprite(l, rad, 2, "1", 100, 50, 2, 90);
  EXPECT_EQ(big.Translation.x, 144);
  EXPECT_EQ(big.Scaling.x, 2);
  EXPECT_EQ(big.Center.x, 22);
  EXPECT_EQ(big.Center.y, 22);
  EXPECT_FLOAT_EQ(big.Rotation, -90 * rad);  // clockwise on screen
}

TEST(LetterPlacement, PitchWrapsAt16Bits) {
  FontLayout l = DefaultLayout();
  // Letter 1491: 1490 x 22 = 32780, which wraps to -32756.
  SpriteVars s = TextLetterSprite(l, 0, 1491, "A", 0, 0, 1, 0);
  EXPECT_EQ(s.Translation.x, -32756);
  // The last letter still in range: 1489 x 22 = 32758, below the limit of 32767.
  SpriteVars t = TextLetterSprite(l, 0, 1490, "A", 0, 0, 1, 0);
  EXPECT_EQ(t.Translation.x, 32758);
}

TEST(LetterPlacement, NextLetterWalksUtf8) {
  // The literal is split before "b" because b is a hexadecimal digit and would otherwise be read
  // as part of the \xFF escape.
  std::string s = "a\xE2\x82\xAC\xC3\xA9\xFF" "b";
  std::vector<std::string> letters;
  // The step is the length of the letter just returned, so a stray byte must come back as one
  // letter of size 1. An empty result would loop forever.
  for (size_t pos = 0; pos < s.size();) {
    std::string_view ch = NextLetter(s, pos);
    letters.emplace_back(ch);
    pos += ch.size();
  }
  EXPECT_EQ(letters, (std::vector<std::string>{"a", "\xE2\x82\xAC", "\xC3\xA9", "\xFF", "b"}));
  EXPECT_EQ(NextLetter("\xE2\x82", 0), "\xE2");  // cut short: one stray byte
}

// Every character 10 pixels wide; lines 12 high.
std::vector<TextLine> Lay(std::string_view text, int w, int h, int32_t flags) {
  // Word breaking is added to each case, so the tables list only the other flags. Counting bytes
  // as letters holds because the cases are plain ASCII.
  return LayoutFontText(text, w, h, flags | kFmtWordBreak, 12,
                        [](std::string_view s) { return static_cast<int>(s.size()) * 10; });
}

struct LayoutCase {
  const char* text;
  int w, h;
  int32_t flags;
  std::vector<std::tuple<std::string, int, int>> lines;  // text, x, y
};

TEST(FontLayoutTest, WrapAndAlign) {
  // "aaa bbb" is 70 wide and fits in 75, while adding " ccc" makes 110 and wraps. Blanks at a
  // break are dropped and don't count for alignment: "aaa" centred in 50 starts at (50 - 30) / 2 =
  // 10. On a single line each \r and \n becomes a space and nothing wraps. Centring a 12-high line
  // in 30 gives 9, the bottom gives 18.
  const LayoutCase cases[] = {
      {"aaa bbb ccc", 75, 50, 0, {{"aaa bbb", 0, 0}, {"ccc", 0, 12}}},
      {"aaa bbb ccc", 200, 50, 0, {{"aaa bbb ccc", 0, 0}}},
      {"aaaaaaaaaa b", 30, 50, 0, {{"aaaaaaaaaa", 0, 0}, {"b", 0, 12}}},  // a long word stands alone
      {"ab\r\ncd\nef\rgh", 200, 50, 0, {{"ab", 0, 0}, {"cd", 0, 12}, {"ef", 0, 24}, {"gh", 0, 36}}},
      {"a\r\n\r\nb", 200, 50, 0, {{"a", 0, 0}, {"", 0, 12}, {"b", 0, 24}}},
      {"ab", 100, 30, kFmtCenter, {{"ab", 40, 0}}},
      {"ab", 100, 30, kFmtRight, {{"ab", 80, 0}}},
      {"aaa bbb", 50, 30, kFmtCenter, {{"aaa", 10, 0}, {"bbb", 10, 12}}},
      {"ab", 100, 30, kFmtVCenter, {{"ab", 0, 0}}},  // vertical alignment needs a single line
      {"ab", 100, 30, kFmtVCenter | kFmtSingleLine, {{"ab", 0, 9}}},
      {"ab", 100, 30, kFmtBottom | kFmtSingleLine, {{"ab", 0, 18}}},
      {"aaa bbb\r\nccc", 30, 30, kFmtSingleLine, {{"aaa bbb  ccc", 0, 0}}},
      {"  lead", 200, 30, 0, {{"  lead", 0, 0}}},
      {"ab   cd", 20, 30, 0, {{"ab", 0, 0}, {"cd", 0, 12}}},
  };
  for (const LayoutCase& c : cases) {
    auto lines = Lay(c.text, c.w, c.h, c.flags);
    // The count must match before the loop below may index both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text << " flags " << c.flags;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, std::get<0>(c.lines[i])) << c.text;
      EXPECT_EQ(lines[i].x, std::get<1>(c.lines[i])) << c.text << " line " << i;
      EXPECT_EQ(lines[i].y, std::get<2>(c.lines[i])) << c.text << " line " << i;
    }
  }
}

TEST(FontLayoutTest, Prefixes) {
  // A doubled & stands for one &, a single one disappears and keeps the letter after it, and one
  // at the end disappears too.
  EXPECT_EQ(StripPrefixes("a&&b&c&"), "a&bc");
}

// Long texts lay out in time that follows their length: the measure sees each letter a bounded
// number of times however many words share a line (it used to see the line so far per word).
TEST(FontLayoutTest, MeasuringIsLinearInTheTextsLength) {
  for (int words : {1000, 20000}) {
    std::string text;
    for (int i = 0; i < words; ++i) text += "word ";
    size_t measured = 0;
    auto measure = [&](std::string_view s) {
      measured += s.size();
      return static_cast<int>(s.size()) * 10;
    };
    for (int width : {60, 1 << 30}) {  // a word a line, and every word on one line
      measured = 0;
      std::vector<TextLine> lines = LayoutFontText(text, width, 100, kFmtWordBreak, 12, measure);
      EXPECT_FALSE(lines.empty());
      // With 20000 words the text has 100000 bytes, so the limit is 300000. Measuring the whole
      // line again for each word would see about a billion on the wide setting.
      EXPECT_LE(measured, 3 * text.size()) << words << " words, width " << width;
    }
  }
}

// The rendered-text cache holds to its byte budget as well as its count of texts.
TEST(FontTextCacheTest, KeepsWithinItsByteBudget) {
  // One block takes 200 x 100 x 4 = 80000 bytes. The extra 1000 leaves room for keys but not for a
  // fourth block, so the bytes and not the limit of 256 texts decide what is dropped.
  const size_t budget = 200 * 100 * 4 * 3 + 1000;  // three 200 x 100 blocks and their keys
  FontTextCache cache(256, budget);
  for (int i = 0; i < 10; ++i) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    RenderedText t;
    t.texture = new TextureObject(s);
    t.w = 200;
    t.h = 100;
    cache.Insert("text " + std::to_string(i), t);
    // Checked after each insertion, because the budget must hold all along and not only at the
    // end.
    EXPECT_LE(cache.bytes(), budget);
  }
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_NE(cache.Find("text 9"), nullptr);  // the newest stay
  EXPECT_EQ(cache.Find("text 0"), nullptr);
  cache.Clear();
  // Clear has to reset the byte count with the entries, or later insertions would be weighed
  // against texts that are gone.
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
