// The high-score table through the interface: the file it keeps, ranking, damaged files.
#include <filesystem>

#include "extra_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each helper turns one by-reference interface call into a plain C++ call and expects S_OK, so the
// tests compare results alone. A refused file or score is reported through the returned value,
// never through the HRESULT.
class HighScoreTest : public ExtraTest {
 protected:
  // topX and extra are by-value copies, because the interface takes their addresses and may write
  // back the table size actually in use; topXOut hands that size to the test. ok starts at 7,
  // which is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that forgets to set it counts as a
  // failure.
  bool Create(const std::string& file, int16_t topX = 10, int16_t extra = 0, int16_t* topXOut = nullptr) {
    Bstr name(file);
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(extra_->HighScore_Create(name.ref(), &topX, &extra, &ok), S_OK);
    if (topXOut) *topXOut = topX;
    return ok == VARIANT_TRUE;
  }
  // Returns the place taken, counted from 1, or 0 when the score was not entered. The array stays
  // the caller's, who destroys it after the call; null means no extra values.
  int16_t Enter(float score, const std::string& name = "p", SAFEARRAY* values = nullptr) {
    Bstr n(name);
    int16_t place = -1;
    EXPECT_EQ(extra_->HighScore_NewScore(&score, n.ref(), &values, &place), S_OK);
    return place;
  }
  // Asks for the place a score would take without entering it. With ten places, 11 means it does
  // not rank, while 0 means no table is loaded.
  int16_t Check(float score) {
    int16_t place = -1;
    EXPECT_EQ(extra_->HighScore_CheckPos(&score, &place), S_OK);
    return place;
  }
  float Score(int16_t index) {
    float s = -1;
    EXPECT_EQ(extra_->HighScore_GetScore(&index, &s), S_OK);
    return s;
  }
  std::string Name(int16_t index) {
    Bstr s;
    EXPECT_EQ(extra_->HighScore_GetName(&index, s.put()), S_OK);
    return s.str();
  }
  // index counts places from 1, but m counts extra values from 0. The caller owns the returned
  // VARIANT and must clear it.
  VARIANT Value(int16_t index, int16_t m) {
    VARIANT v;
    EXPECT_EQ(extra_->HighScore_GetValue(&index, &m, &v), S_OK);
    return v;
  }
  // The marker makes a value that came back as a number fail the comparison, even if it would
  // print the same. The text is copied before VariantClear frees the string.
  std::string ValueText(int16_t index, int16_t m) {
    VARIANT v = Value(index, m);
    std::string s = v.vt == VT_BSTR ? BstrToString(v.bstrVal) : "<not text>";
    VariantClear(&v);
    return s;
  }
};

// The items are copied bit by bit, so the array takes over any strings they hold. SafeArrayDestroy
// then clears them; clearing the items separately would free the strings twice.
SAFEARRAY* VariantArray(std::initializer_list<VARIANT> items) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(items.size()));
  size_t i = 0;
  for (const VARIANT& v : items) static_cast<VARIANT*>(sa->pvData)[i++] = v;
  return sa;
}

TEST_F(HighScoreTest, CreateWithDefaultsMakesTheFile) {
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(extra_->HighScore_Create(nullptr, nullptr, nullptr, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The setup section is written at once, before any score exists, with the defaults of 10 places
  // and a highest value index of 0.
  EXPECT_EQ(ReadAll(App("hs.ini")), "[setup]\r\nTopX=10\r\nadditionalValues=0\r\n");
  EXPECT_NE(ReadAll(App("log.txt")).find("File is missing : "), std::string::npos);
  EXPECT_EQ(Check(1), 1);
  // An empty place counts as score 0 and a tie ranks below, so 0 falls past all ten places to 11.
  EXPECT_EQ(Check(0), 11);
}

TEST_F(HighScoreTest, CallersFileNameBecomesTheFullPath) {
  Bstr name("table.ini");
  int16_t topX = 3, extra = 0;
  VARIANT_BOOL ok = 0;
  ASSERT_EQ(extra_->HighScore_Create(name.ref(), &topX, &extra, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The name is an in-out argument: the caller's string is replaced by the path in the application
  // folder.
  EXPECT_EQ(name.str(), App("table.ini"));
  EXPECT_TRUE(fs::exists(App("table.ini")));
}

TEST_F(HighScoreTest, FileSetupWinsOverTheArguments) {
  ASSERT_TRUE(Create("hs.ini", 10));
  int16_t topX = 0;
  // Asks for 5 places, but the existing file says 10, and that number comes back through topX.
  ASSERT_TRUE(Create("hs.ini", 5, 0, &topX));
  EXPECT_EQ(topX, 10);
  // Enters 99 down to 90, each below the one before, so the places fill in order and the tenth
  // holds 90.
  for (int i = 1; i <= 10; ++i) Enter(static_cast<float>(100 - i));
  EXPECT_EQ(Score(10), 90);
  EXPECT_EQ(Check(0), 11);
}

TEST_F(HighScoreTest, TiesRankBelow) {
  ASSERT_TRUE(Create("hs.ini"));
  EXPECT_EQ(Enter(100, "a"), 1);
  EXPECT_EQ(Enter(50, "b"), 2);
  // 100 ties with the entry in place 1 and so goes to place 2. Entering it there pushes "b" with
  // 50 down to place 3.
  EXPECT_EQ(Check(100), 2);
  EXPECT_EQ(Enter(100, "c"), 2);
  EXPECT_EQ(Name(1), "a");
  EXPECT_EQ(Name(2), "c");
  EXPECT_EQ(Score(3), 50);
  EXPECT_EQ(Name(3), "b");
}

TEST_F(HighScoreTest, ZeroNeverEntersAnEmptyTable) {
  ASSERT_TRUE(Create("hs.ini"));
  EXPECT_EQ(Enter(0), 0);
  EXPECT_EQ(Enter(-5), 0);
  EXPECT_EQ(Check(0), 11);
  // A refused score must not touch the file, so no scores section has appeared.
  EXPECT_EQ(ReadAll(App("hs.ini")).find("[scores]"), std::string::npos);
}

TEST_F(HighScoreTest, EleventhScoreIsKeptInPlaceEleven) {
  ASSERT_TRUE(Create("hs.ini"));
  // Rising scores each take place 1 and push the rest down. After eleven entries place p holds 12
  // - p: 11 in place 1, 2 in place 10, and the first score, 1, in place 11, one past TopX.
  for (int s = 1; s <= 11; ++s) EXPECT_EQ(Enter(static_cast<float>(s), "p" + std::to_string(s)), 1);
  for (int place = 1; place <= 10; ++place) EXPECT_EQ(Score(place), 12 - place) << place;
  EXPECT_EQ(Score(11), 1);
  EXPECT_EQ(Name(11), "p1");
  std::string file = ReadAll(App("hs.ini"));
  EXPECT_NE(file.find("\r\n11_score=1\r\n11_name=p1\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\r\n1_score=11\r\n1_name=p11\r\n"), std::string::npos) << file;
  // The file holds the same table.
  ASSERT_TRUE(Create("hs.ini"));
  for (int place = 1; place <= 11; ++place) EXPECT_EQ(Score(place), place <= 10 ? 12 - place : 1);
}

TEST_F(HighScoreTest, FractionIsLostOnTheNextCreate) {
  ASSERT_TRUE(Create("hs.ini"));
  EXPECT_EQ(Enter(99.9f), 1);
  EXPECT_FLOAT_EQ(Score(1), 99.9f);
  EXPECT_NE(ReadAll(App("hs.ini")).find("1_score=99.9\r\n"), std::string::npos);
  ASSERT_TRUE(Create("hs.ini"));
  // Create reads the whole part of the stored 99.9, giving 99. Until then the table in memory
  // keeps the fraction.
  EXPECT_EQ(Score(1), 99);
}

TEST_F(HighScoreTest, ScoreTextHasSevenSignificantDigits) {
  ASSERT_TRUE(Create("hs.ini", 4));
  Enter(1500);
  Enter(12.5f);
  Enter(12345678);
  std::string file = ReadAll(App("hs.ini"));
  // 12345678 has eight digits, so it is rounded to seven and written with an exponent. Reading
  // that text back gives 12345680, not the score entered.
  for (const char* line : {"1_score=1.234568E+07\r\n", "2_score=1500\r\n", "3_score=12.5\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << " in " << file;
  ASSERT_TRUE(Create("hs.ini"));
  EXPECT_EQ(Score(1), 12345680);
}

TEST_F(HighScoreTest, ExtraValuesAreTextAndUnsuppliedOnesKeepTheirPlace) {
  // The last argument is the highest value index, not a count: 1 gives each place the two values 0
  // and 1.
  ASSERT_TRUE(Create("hs.ini", 5, 1));
  SAFEARRAY* both = VariantArray({VariantFromString("level 3"), VariantFromR8(12.5)});
  EXPECT_EQ(Enter(100, "ann", both), 1);
  SafeArrayDestroy(both);
  EXPECT_EQ(ValueText(1, 0), "level 3");
  EXPECT_EQ(ValueText(1, 1), "12.5");
  std::string file = ReadAll(App("hs.ini"));
  EXPECT_NE(file.find("1_value_0=level 3\r\n1_value_1=12.5\r\n"), std::string::npos) << file;

  SAFEARRAY* one = VariantArray({VariantFromI4(7)});  // value 1 not supplied
  EXPECT_EQ(Enter(200, "bob", one), 1);
  SafeArrayDestroy(one);
  EXPECT_EQ(ValueText(1, 0), "7");
  EXPECT_EQ(ValueText(1, 1), "12.5");  // left from the entry that moved down
  EXPECT_EQ(ValueText(2, 0), "level 3");
  EXPECT_EQ(Value(1, 2).vt, VT_EMPTY);  // outside the values
  EXPECT_EQ(Value(9, 0).vt, VT_EMPTY);  // outside the table
}

// A name or value the file cannot hold (a line break, a NUL) is entered cleaned: were it left
// out of the file, the place would read back with what the entry that moved down held there.
TEST_F(HighScoreTest, TextThatCannotBeStoredIsEnteredCleanedNeverShifted) {
  // Each pair is the text given and the text expected back. A run of breaks or NULs becomes one
  // blank and the ends are trimmed: in " kim \r lee " the \r becomes a blank between two others,
  // which leaves three.
  const std::pair<std::string, std::string> cases[] = {
      {"x\r\n[setup]\r\nTopX=abc", "x [setup] TopX=abc"},
      {"ann\n", "ann"},
      {"\r\n", ""},
      {std::string("a\0\0b", 4), "a b"},
      {" kim \r lee ", "kim   lee"},
  };
  int i = 0;
  for (const auto& [given, stored] : cases) {
    const std::string file = "hs" + std::to_string(i++) + ".ini";
    ASSERT_TRUE(Create(file, 10, 1));
    // This entry moves down to place 2 later, so its texts are what would wrongly show in place 1
    // if the second entry's lines were missing from the file.
    SAFEARRAY* first = VariantArray({VariantFromString("level 1"), VariantFromString("early")});
    ASSERT_EQ(Enter(101, "first", first), 1);
    SafeArrayDestroy(first);
    SAFEARRAY* second = VariantArray({VariantFromString(given), VariantFromString("late")});
    ASSERT_EQ(Enter(102, given, second), 1);
    SafeArrayDestroy(second);
    // The first pass checks the table in memory, the second the one read back from the file; both
    // must agree.
    for (bool reloaded : {false, true}) {
      if (reloaded) {
        ASSERT_TRUE(Create(file));
      }
      EXPECT_EQ(Score(1), 102) << given;
      EXPECT_EQ(Name(1), stored) << given << (reloaded ? " after a reload" : "");
      EXPECT_EQ(ValueText(1, 0), stored) << given;
      EXPECT_EQ(Name(2), "first") << given;
      EXPECT_EQ(ValueText(2, 0), "level 1") << given;
    }
  }
}

// The largest table is 100 places with extra values 0 to 15: what a game can show.
TEST_F(HighScoreTest, TablesAreBoundedToWhatAGameShows) {
  // Both limits are inclusive: 100 and 15 pass, 101 and 16 fail. Zero places is a valid table.
  const std::tuple<int, int, bool> cases[] = {{100, 15, true}, {101, 0, false}, {10, 16, false},
                                              {0, 0, true},    {32766, 0, false}};
  for (auto [topX, extra, ok] : cases) {
    const std::string suffix = std::to_string(topX) + "_" + std::to_string(extra) + ".ini";
    EXPECT_EQ(Create("new" + suffix, static_cast<int16_t>(topX), static_cast<int16_t>(extra)), ok)
        << topX << " places, values 0.." << extra;
    // The same sizes are now read from an existing file, so the bounds must hold for the file's
    // numbers as well as for the arguments.
    WriteAll(App("old" + suffix),
             "[setup]\r\nTopX=" + std::to_string(topX) + "\r\nadditionalValues=" + std::to_string(extra) + "\r\n");
    EXPECT_EQ(Create("old" + suffix), ok) << "read: " << topX << " places, values 0.." << extra;
  }
}

TEST_F(HighScoreTest, EachObjectHasItsOwnTable) {
  ASSERT_TRUE(Create("one.ini"));
  Enter(5, "first");
  ComPtr<_Extra> other = NewExtra();
  int16_t index = 1;
  float s = -1;
  ASSERT_EQ(other->HighScore_GetScore(&index, &s), S_OK);
  EXPECT_EQ(s, 0);  // not loaded there
  EXPECT_EQ(Name(1), "first");
}

struct DamagedCase {
  const char* name;
  std::string contents;
};

TEST_F(HighScoreTest, DamagedFileFailsWithALogLineAndLeavesTheTableUnloaded) {
  const DamagedCase cases[] = {
      {"no_setup", "[scores]\r\n1_score=5\r\n"},
      {"topx_not_a_number", "[setup]\r\nTopX=ten\r\nadditionalValues=0\r\n"},
      {"no_additional_values", "[setup]\r\nTopX=10\r\n"},
      {"negative_topx", "[setup]\r\nTopX=-3\r\nadditionalValues=0\r\n"},
      {"too_many_places", "[setup]\r\nTopX=30000\r\nadditionalValues=5000\r\n"},
      {"score_not_a_number", "[setup]\r\nTopX=3\r\nadditionalValues=0\r\n[scores]\r\n2_score=lots\r\n"},
      {"score_followed_by_words", "[setup]\r\nTopX=3\r\nadditionalValues=0\r\n[scores]\r\n2_score=12 points\r\n"},
      {"binary", std::string("\x00\xff[setup\x01]\r\nTopX\x00=3", 17)},
  };
  for (const auto& c : cases) {
    // A good table is loaded first, so the zero score and empty name checked below prove that the
    // failed load dropped it rather than left it in use.
    ASSERT_TRUE(Create("good.ini"));
    Enter(42, "kept");
    WriteAll(App("bad.ini"), c.contents);
    EXPECT_FALSE(Create("bad.ini")) << c.name;
    EXPECT_EQ(ReadAll(App("bad.ini")), c.contents) << c.name;  // never rewritten
    EXPECT_NE(ReadAll(App("log.txt")).find("Error in loading HighScores : " + App("bad.ini")), std::string::npos);
    EXPECT_EQ(Score(1), 0) << c.name;
    EXPECT_EQ(Name(1), "") << c.name;
    // 0 and not 4 or 11: no table is loaded, which differs from a score that does not rank.
    EXPECT_EQ(Check(100), 0) << c.name;
    EXPECT_EQ(Enter(100), 0) << c.name;
  }
}

TEST_F(HighScoreTest, SetupNumbersMayCarryBlanksAndCase) {
  // Lines end in a bare \n, section and key names differ in case, and blanks surround the numbers.
  // The score 70.8 is cut to 70, not rounded to 71.
  WriteAll(App("hs.ini"), "[SETUP]\nTOPX = 3 \nadditionalvalues=0\n[Scores]\n1_SCORE= 70.8 \n1_name=zed\n");
  int16_t topX = 0;
  ASSERT_TRUE(Create("hs.ini", 10, 0, &topX));
  EXPECT_EQ(topX, 3);
  EXPECT_EQ(Score(1), 70);
  EXPECT_EQ(Name(1), "zed");
  EXPECT_EQ(Check(1), 2);
}

}  // namespace
