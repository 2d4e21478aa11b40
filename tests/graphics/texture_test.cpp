// CreateTexture through libvantor.so: the colour key, the size table, ownership of the caller's
// reference, and every failure path with its log line.
#include <vector>

#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

// Gathers the lines of a CRLF log that begin with the prefix and ends each with a plain "\n", so
// tests can compare against short literals or count the newlines. An empty result means that no
// line matched.
std::string Lines(const std::string& log, const std::string& prefix) {
  std::string out;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    // A last line without "\r\n" still counts; pos then becomes size + 2 and the loop ends.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    // rfind with position 0 can match only at the start, so this is a starts-with test that
    // doesn't search the rest of the line.
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
    pos = end + 2;
  }
  return out;
}

// Magenta 16 x 16 with a yellow 4 x 4 middle; saved as a 24-bit BMP (opaque texels).
void PrepareKeyed(const std::filesystem::path& app) {
  SDL_Surface* s = MakePicture(16, 16, [](int x, int y) {
    return (x >= 6 && x < 10 && y >= 6 && y < 10) ? kYellow : 0xFFFF00FFu;
  });
  // Three bytes a pixel leave no room for alpha, so the saved file carries none. The ColorKey rows
  // show that its texels count as alpha FF.
  SDL_Surface* bgr = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_BGR24, 0);
  SDL_SaveBMP(bgr, (app / "keyed.bmp").string().c_str());
  SDL_FreeSurface(bgr);
  SDL_FreeSurface(s);
  // Half-transparent magenta border in a PNG: only a key with the same alpha matches it.
  SDL_Surface* p = MakePicture(16, 16, [](int x, int y) {
    return (x >= 6 && x < 10 && y >= 6 && y < 10) ? kYellow : 0x80FF00FFu;
  });
  SavePng(p, app / "halfkey.png");
  SDL_FreeSurface(p);
  SDL_Surface* arrow = MakePicture(32, 32, ArrowPixel);
  SavePng(arrow, app / "textures" / "arrow.png");
  SDL_FreeSurface(arrow);
}

// Each row gets its own engine and draws the picture at its own size over blue. Pixel (1, 1) lies
// in the border that the key may remove, and (7, 7) in the yellow middle, 6 to 9 each way, which
// no key here may touch.
TEST(ColorKey, ComparesAllFourChannels) {
  struct Case {
    const char* file;
    uint32_t key;
    uint32_t corner;  // what the picture's corner shows over a blue screen
  };
  // The last row's corner is a blend: alpha 0x80 is 128/255, so red becomes 255 * 128/255 = 128
  // (0x80), green stays 0, and blue is 255 from both sides, giving FF8000FF.
  const Case cases[] = {
      {"keyed.bmp", 0xFFFF00FF, kBlue},              // opaque key on opaque texels: transparent
      {"keyed.bmp", 0x00FF00FF, 0xFFFF00FF},         // key without alpha never matches opaque texels
      {"keyed.bmp", 0, 0xFFFF00FF},                  // 0 = no key
      {"halfkey.png", 0x80FF00FF, kBlue},            // the key's alpha is compared too
      {"halfkey.png", 0xFFFF00FF, 0xFF8000FF},       // no match: blended half over blue
  };
  for (const Case& c : cases) {
    ComEngine e(32, 32, PrepareKeyed);
    ASSERT_EQ(e.started, VARIANT_TRUE);
    // The key travels as a signed 32-bit number with the same bits: 0xFFFF00FF arrives as -65281.
    IUnknown* tex = e.Load(c.file, static_cast<int32_t>(c.key));
    ASSERT_NE(tex, nullptr) << e.Log();
    e.Clear(0, 0, 255);
    e.Draw(tex, {0, 0, 16, 16});
    SDL_Surface* shot = e.PresentAndCapture();
    ASSERT_NE(shot, nullptr);
    uint32_t got = PixelAt(shot, 1, 1);
    // Channels are compared one by one because blending may round; on the packed number a single
    // step of red would look like a difference of 65536.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.corner >> shift) & 0xFF), 3)
          << c.file << " key " << std::hex << c.key << " got " << got;
    EXPECT_EQ(PixelAt(shot, 7, 7), kYellow);
    SDL_FreeSurface(shot);
    tex->Release();
  }
}

// The table spells the name, the "X" and the folder in another case than the load does, and leaves
// a space after the size. The 32 x 32 arrow must still come out as 64 x 16, so x positions double
// and y positions halve.
TEST(SizeTable, ListedNameIsResizedCaseInsensitively) {
  ComEngine e(80, 40, [](const std::filesystem::path& app) {
    PrepareKeyed(app);
    WriteBytes(app / "i2do.ini", "[File_Texture_Sizes]\r\nTEXTURES\\Arrow.PNG = 64X16 \r\n");
  });
  ASSERT_EQ(e.started, VARIANT_TRUE);
  IUnknown* tex = e.Load("textures\\arrow.png");
  ASSERT_NE(tex, nullptr) << e.Log();
  e.Clear(0, 0, 0);
  e.Draw(tex, {0, 0, 64, 32});  // the texture is 64 x 16: nothing below row 16
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_NE(shot, nullptr);
  // Compares colour only, leaving alpha out, and allows 8 steps a channel because resizing can mix
  // neighbouring texels.
  auto near = [&](int x, int y, uint32_t want) {
    uint32_t got = PixelAt(shot, x, y);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 8) << x << "," << y << " got " << std::hex << got;
  };
  near(6, 1, kBlue);     // the 8 x 8 mark is now 16 x 4
  near(24, 8, kRed);
  near(40, 6, kGreen);
  near(58, 14, kWhite);  // 48..63 x 12..15
  // (20, 20) is inside the 32 rows asked for but under the texture's 16; (70, 8) is right of its
  // 64 columns. Both must keep the clear colour.
  near(20, 20, kBlack);
  near(70, 8, kBlack);
  SDL_FreeSurface(shot);
  tex->Release();
  EXPECT_EQ(Lines(e.Log(), "Error"), "");
  EXPECT_EQ(e.Log().find("i2do.ini"), std::string::npos);
}

// Follows the reference count: Load gives one, AddRef makes two, and CreateTexture must drop
// exactly one when it puts the new texture in the variable, so the test's own Release reaches 0.
TEST(Ownership, CreateTextureReleasesTheReferenceItReplaces) {
  ComEngine e(32, 32, PrepareKeyed);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  IUnknown* first = e.Load("keyed.bmp");
  ASSERT_NE(first, nullptr);
  first->AddRef();  // the test's own reference
  IUnknown* var = first;
  Bstr name("halfkey.png");
  int32_t key = 0;
  e.engine->CreateTexture(&var, name.ref(), &key);
  // The extra reference keeps the first texture alive, so the new one cannot have taken over its
  // address and the comparison means something.
  EXPECT_NE(var, first);
  EXPECT_EQ(first->Release(), 0u);  // the engine dropped the variable's reference
  // The texture outlives the device and the engine object.
  e.engine->Vantor_Unload();
  EXPECT_EQ(e.engine->Draw(&var, 0, 0, 16, 16, 0, 100, 0, 0, 0, 0, -1, -1), S_OK);
  e.engine->Release();
  // The reference was given up on the line above, so the pointer must not stay behind.
  e.engine = nullptr;
  EXPECT_EQ(var->Release(), 0u);
}

// Something that is not one of the engine's textures: Draw must not treat it as one.
struct Foreign : IUnknown {
  int queries = 0;
  HRESULT QueryInterface(const IID&, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the object lives on the test's stack and no Release may delete it.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
};

TEST(Ownership, ForeignObjectIsNotDrawn) {
  ComEngine e(32, 32);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  Foreign foreign;
  IUnknown* var = &foreign;
  e.Clear(0, 0, 0);
  e.Draw(var, {0, 0, 16, 16});
  // The engine has to ask the object what it is; a plain cast would leave this count at 0.
  EXPECT_GT(foreign.queries, 0);
  EXPECT_EQ(var, &foreign);
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(PixelAt(shot, 4, 4), kBlack);
  SDL_FreeSurface(shot);
}

// A minimal DDS header: 128 bytes, then `payload`.
std::string DdsFile(uint32_t w, uint32_t h, uint32_t pfFlags, const char* fourcc, uint32_t bits, size_t payload) {
  return DdsHeader(w, h, pfFlags, fourcc, bits, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) +
         std::string(payload, '\x55');
}

// Builds a 54-byte BMP header and a payload of zeros. The size field follows the payload, not the
// width and height, so a header can claim far more pixels than the file holds. Negative sizes keep
// their bits: -5 is stored as FFFFFFFB.
std::string BmpHeader(int32_t w, int32_t h, uint16_t bpp, size_t payload) {
  std::string d(54, '\0');
  // Writes the n low bytes of v, lowest first: put(10, 54, 4) stores 36 00 00 00.
  auto put = [&](size_t at, uint32_t v, int n) { for (int i = 0; i < n; ++i) d[at + i] = char((v >> (8 * i)) & 0xFF); };
  d[0] = 'B';
  d[1] = 'M';
  put(2, static_cast<uint32_t>(54 + payload), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, bpp, 2);
  return d + std::string(payload, '\0');
}

TEST(Failure, DamagedFilesLogAndLeaveTheVariable) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Several rows fall just short of what their header needs: DXT5 at 8 x 8 is 4 blocks of 16 bytes
  // = 64, given 63; the 16 x 16 RGB file lacks one byte of 1024. Others miss by far: DXT1 at 64 x
  // 64 needs 256 blocks of 8 = 2048 bytes and gets 100.
  const Case cases[] = {
      {"empty.dds", ""},
      {"truncated.dds", std::string("DDS ") + std::string(40, '\0')},
      {"lying_size.dds", DdsFile(100000, 100000, 0x40, nullptr, 32, 64)},
      {"wrong_header.dds", [] { auto d = DdsFile(4, 4, 0x40, nullptr, 32, 64); d[4] = 12; return d; }()},
      {"short_dxt1.dds", DdsFile(64, 64, 0x4, "DXT1", 0, 100)},
      {"short_dxt5.dds", DdsFile(8, 8, 0x4, "DXT5", 0, 63)},
      {"short_rgb.dds", DdsFile(16, 16, 0x40, nullptr, 32, 16 * 16 * 4 - 1)},
      {"odd_bits.dds", DdsFile(4, 4, 0x40, nullptr, 7, 64)},
      {"unknown_fourcc.dds", DdsFile(4, 4, 0x4, "ATI2", 0, 64)},
      {"absurd.bmp", BmpHeader(100000, 100000, 24, 16)},
      {"short.bmp", BmpHeader(64, 64, 24, 100)},
      {"negative.bmp", BmpHeader(-5, 4, 24, 200)},
      {"junk.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30, '\x7f')},
      {"noise.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x02", 6) + std::string(10, '\x01')},
      {"noise.bin", std::string(64, '\x42')},
  };
  ComEngine e(32, 32, [&](const std::filesystem::path& app) {
    PrepareKeyed(app);
    for (const Case& c : cases) WriteBytes(app / c.name, c.bytes);
  });
  ASSERT_EQ(e.started, VARIANT_TRUE);
  IUnknown* good = e.Load("keyed.bmp");
  ASSERT_NE(good, nullptr);
  for (const Case& c : cases) {
    // Starts each row with no log, so the count below sees only this row's errors.
    std::filesystem::remove(e.dir.path() / "log.txt");
    // The variable starts with a live texture, since a failed load must neither replace nor clear
    // it.
    IUnknown* var = good;
    Bstr name(c.name);
    int32_t key = 0;
    EXPECT_EQ(e.engine->CreateTexture(&var, name.ref(), &key), S_OK);
    EXPECT_EQ(var, good) << c.name;
    std::string errors = Lines(e.Log(), "Error in CreateTextureEx : ");
    EXPECT_NE(errors, "") << c.name;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
  good->Release();
}

// The whole log is compared, which also fixes how names are joined: "\sub\" gives one slash before
// "sub" and keeps the one after it.
TEST(Failure, AFolderIsSaidToBeOne) {
  ComEngine e(32, 32, [](const std::filesystem::path& app) { std::filesystem::create_directory(app / "sub"); });
  ASSERT_EQ(e.started, VARIANT_TRUE);
  const std::string app = e.dir.path().string();
  // An empty name is the application folder itself.
  const std::pair<const char*, std::string> cases[] = {{"sub", app + "/sub"}, {"\\sub\\", app + "/sub/"}, {"", app + "/"}};
  for (const auto& [name, path] : cases) {
    std::filesystem::remove(e.dir.path() / "log.txt");
    IUnknown* var = nullptr;
    Bstr n(name);
    int32_t key = 0;
    EXPECT_EQ(e.engine->CreateTexture(&var, n.ref(), &key), S_OK);
    EXPECT_EQ(var, nullptr) << name;
    EXPECT_EQ(e.Log(), "Error in CreateTextureEx : File refused: " + path + " is a folder, not a regular file\r\n") << name;
  }
}

// The two lines name the file differently: first the full path, then the name as the caller passed
// it. The backslash stays as it is in both.
TEST(Failure, MissingFileGivesTwoLines) {
  ComEngine e(32, 32);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  std::filesystem::remove(e.dir.path() / "log.txt");
  IUnknown* var = nullptr;
  Bstr name("textures\\nothere.png");
  int32_t key = 0;
  e.engine->CreateTexture(&var, name.ref(), &key);
  EXPECT_EQ(var, nullptr);
  EXPECT_EQ(e.Log(), "File is missing : " + e.dir.path().string() + "/textures\\nothere.png\r\n"
                     "Error in CreateTextureEx : File is missing : textures\\nothere.png\r\n");
}

TEST(Failure, BadTableValues) {
  struct Case {
    const char* value;
    const char* line;
  };
  // Each value stops at another step: "256" has no second part, "x16" has an empty width, "16xabc"
  // fails on the height, and the last one converts but is too large.
  const Case cases[] = {
      {"abc", "Error in CreateTextureEx : Type mismatch\n"},  // the width converts first
      {"256", "Error in CreateTextureEx : Subscript out of range\n"},
      {"16xabc", "Error in CreateTextureEx : Type mismatch\n"},
      {"x16", "Error in CreateTextureEx : Type mismatch\n"},
      {"100000x100000", "Error in CreateTextureEx : Invalid call: texture size out of range\n"},
  };
  for (const Case& c : cases) {
    ComEngine e(32, 32, [&](const std::filesystem::path& app) {
      PrepareKeyed(app);
      WriteBytes(app / "i2do.ini", std::string("[file_texture_sizes]\r\nkeyed.bmp=") + c.value + "\r\n");
    });
    ASSERT_EQ(e.started, VARIANT_TRUE);
    EXPECT_EQ(e.Load("keyed.bmp"), nullptr) << c.value;
    // Lines ends every match with "\n", so equality also proves that there was just one error
    // line.
    EXPECT_EQ(Lines(e.Log(), "Error"), c.line) << c.value;
  }
}

}  // namespace
