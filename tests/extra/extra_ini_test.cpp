// INIRead, INIWrite and the scrambler through the interface.
#include <filesystem>

#include "extra_fixture.h"
#include "extra/ini_members.h"

namespace fs = std::filesystem;

namespace {

// The temporary Bstr lives until the end of the full expression, so the pointer from get() stays
// valid for the whole call.
std::string EnDeCode(_Extra* x, const std::string& text, uint8_t key) {
  Bstr out;
  EXPECT_EQ(x->EnDeCode(Bstr(text).get(), key, out.put()), S_OK);
  return out.str();
}

// The decrypt flag goes by address, so it needs a named variable. A missing file or key is not an
// error here: the call still gives S_OK with empty text.
std::string Read(_Extra* x, const std::string& section, const std::string& key, const std::string& file,
                 bool decrypt = false) {
  Bstr out;
  VARIANT_BOOL d = decrypt ? VARIANT_TRUE : VARIANT_FALSE;
  EXPECT_EQ(x->INIRead(Bstr(section).get(), Bstr(key).get(), Bstr(file).get(), &d, out.put()), S_OK);
  return out.str();
}

// The file name travels in a VARIANT that this helper owns and clears. The result is 0 when
// nothing was written and nonzero on success; the HRESULT is S_OK either way.
int16_t Write(_Extra* x, const std::string& section, const std::string& key, const std::string& value,
              const std::string& file, bool encrypt = false) {
  VARIANT name = VariantFromString(file);
  VARIANT_BOOL e = encrypt ? VARIANT_TRUE : VARIANT_FALSE;
  int16_t result = -7;
  EXPECT_EQ(x->INIWrite(Bstr(section).get(), Bstr(key).get(), Bstr(value).get(), name, &e, &result), S_OK);
  VariantClear(&name);
  return result;
}

}  // namespace

TEST(Scrambler, TwiceWithTheSameKeyGivesTheTextBack) {
  ComPtr<_Extra> x = NewExtra();
  // All 256 byte values, so for each key one byte equals the key and scrambles to NUL. The size
  // check shows that such a NUL does not cut the string short.
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  for (uint8_t key : {vantor::kEnDeCodeDefaultKey, vantor::kIniCodeKey, uint8_t{0x01}, uint8_t{0xFF}}) {
    for (const std::string& text : {std::string(), std::string("Hello, World!"), every}) {
      std::string once = EnDeCode(x.get(), text, key);
      EXPECT_EQ(once.size(), text.size());
      EXPECT_EQ(EnDeCode(x.get(), once, key), text);
    }
  }
  // "A" is 0x41, and 0x41 xor 0x01 is 0x40, which is "@".
  EXPECT_EQ(EnDeCode(x.get(), "A", 0x01), "@");
  // Files written by earlier versions hold text scrambled with these two bytes: they never change.
  EXPECT_EQ(vantor::kEnDeCodeDefaultKey, 0x9D);
  EXPECT_EQ(vantor::kIniCodeKey, 0xB3);
  EXPECT_NE(EnDeCode(x.get(), "secret", vantor::kEnDeCodeDefaultKey), "secret");
}

TEST_F(ExtraTest, EncryptedValueReadsBackOnlyWithDecrypt) {
  // The text holds characters that have a meaning in an INI file: an equals sign, brackets and a
  // semicolon. They must survive the round trip.
  const std::string text = "Ann = 1500 [best] ; ok";
  ASSERT_NE(Write(extra_.get(), "scores", "1_name", text, "hs.ini", true), 0);
  EXPECT_EQ(Read(extra_.get(), "scores", "1_name", "hs.ini", true), text);
  std::string stored = Read(extra_.get(), "scores", "1_name", "hs.ini");
  // Reading without decrypt gives the stored bytes as they are, and these match the INI key, not
  // the default key of EnDeCode.
  EXPECT_EQ(stored, EnDeCode(extra_.get(), text, vantor::kIniCodeKey));
  EXPECT_NE(stored, text);
  // The bytes on disk: "A" xor 0xB3.
  ASSERT_NE(Write(extra_.get(), "scores", "2_name", "A", "hs.ini", true), 0);
  // 0x41 xor 0xB3 is 0xF2, a single byte written straight into the line.
  EXPECT_NE(ReadAll(App("hs.ini")).find("2_name=\xF2\r\n"), std::string::npos);
}

TEST_F(ExtraTest, LongValueIsReadBackCutTo254Characters) {
  std::string value(400, 'q');
  // A repeating alphabet instead of one letter, so a cut that starts at the wrong offset would
  // show as well as one of the wrong length.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  ASSERT_NE(Write(extra_.get(), "s", "k", value, "long.ini"), 0);
  EXPECT_EQ(Read(extra_.get(), "s", "k", "long.ini"), value.substr(0, 254));
  EXPECT_NE(ReadAll(App("long.ini")).find(value), std::string::npos);  // stored whole
}

TEST_F(ExtraTest, RelativeNamesLiveUnderTheApplicationFolderAbsoluteOnesAsGiven) {
  fs::create_directory(App("scores"));
  ASSERT_NE(Write(extra_.get(), "setup", "TopX", "10", "scores\\hs.ini"), 0);
  EXPECT_EQ(ReadAll(App("scores/hs.ini")), "[setup]\r\nTopX=10\r\n");
  // Section and key were written as "setup" and "TopX"; the lookup ignores case.
  EXPECT_EQ(Read(extra_.get(), "SETUP", "topx", "scores\\hs.ini"), "10");

  TempFolder elsewhere;
  std::string absolute = elsewhere / "abs.ini";
  ASSERT_NE(Write(extra_.get(), "a", "k", "v", absolute), 0);
  EXPECT_EQ(ReadAll(absolute), "[a]\r\nk=v\r\n");
  EXPECT_EQ(Read(extra_.get(), "a", "k", absolute), "v");
  // Dropping the leading slash gives the path the file would have had if the absolute name had
  // been appended to the application folder.
  EXPECT_FALSE(fs::exists(App(absolute.substr(1))));
}

TEST_F(ExtraTest, MissingFileOrKeyReadsEmpty) {
  EXPECT_EQ(Read(extra_.get(), "a", "k", "nothing.ini"), "");
  ASSERT_NE(Write(extra_.get(), "a", "k", "v", "some.ini"), 0);
  EXPECT_EQ(Read(extra_.get(), "a", "other", "some.ini"), "");
  EXPECT_EQ(Read(extra_.get(), "b", "k", "some.ini"), "");
}

TEST_F(ExtraTest, UnwritableFileGivesZeroAndChangesNothing) {
  WriteAll(App("plain"), "x");
  EXPECT_EQ(Write(extra_.get(), "a", "k", "v", "plain\\a.ini"), 0);  // the folder is a file
  // A missing folder is not created on the way; the write simply fails.
  EXPECT_EQ(Write(extra_.get(), "a", "k", "v", "nofolder\\a.ini"), 0);
  EXPECT_EQ(ReadAll(App("plain")), "x");
  EXPECT_FALSE(fs::exists(App("nofolder")));
}

TEST_F(ExtraTest, FileNameMayComeAsAnyVariantHoldingText) {
  VARIANT_BOOL no = VARIANT_FALSE;
  int16_t result = 0;
  VARIANT inner = VariantFromString("byref.ini");
  VARIANT ref;
  VariantInit(&ref);
  // ref only points at inner and owns nothing, so inner alone is cleared, and it must stay alive
  // until the call returns.
  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = &inner;
  ASSERT_EQ(extra_->INIWrite(Bstr("a").get(), Bstr("k").get(), Bstr("v").get(), ref, &no, &result), S_OK);
  EXPECT_NE(result, 0);
  EXPECT_EQ(ReadAll(App("byref.ini")), "[a]\r\nk=v\r\n");
  VariantClear(&inner);

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_BSTR;
  array.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  // Set to 5 first, so the 0 expected below must have been written by the call. An array is not
  // text, and is refused without an error HRESULT.
  result = 5;
  ASSERT_EQ(extra_->INIWrite(Bstr("a").get(), Bstr("k").get(), Bstr("v").get(), array, &no, &result), S_OK);
  EXPECT_EQ(result, 0);
  VariantClear(&array);
}
