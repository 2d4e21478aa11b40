// Typed text of a started engine: SDL text events pushed as the system sends them, taken once, in
// order, as UTF-8; text of other windows left alone; the pending text held to its limit.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine2_rig.h"

namespace {

using kvtest::Engine2Rig;
using kvtest::Via;

constexpr size_t kLimit = 64 * 1024;  // what the engine keeps of text nobody has read

// One text event as SDL sends it (at most 31 bytes and a NUL), for window `window`.
void Type(std::string_view text, int32_t window) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = static_cast<Uint32>(window);
  ASSERT_LT(text.size(), sizeof e.text.text);
  std::memcpy(e.text.text, text.data(), text.size());
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class TextInput : public testing::TestWithParam<Via> {};

struct TextCase {
  const char* what;
  std::vector<std::string> events;
  std::string expected;
};

TEST_P(TextInput, TypedTextComesOnceInOrder) {
  const TextCase cases[] = {
      {"nothing typed", {}, ""},
      {"letters", {"a", "b", "C"}, "abC"},
      {"two and three bytes", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}, "\xC3\xA9t\xC3\xA9\xE2\x82\xAC"},
      {"four bytes and CJK",
       {"\xF0\x9F\x8E\xAE", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
       "\xF0\x9F\x8E\xAE\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"a full event", {"0123456789012345678901234567890"}, "0123456789012345678901234567890"},
      {"space and punctuation", {" ", "!?", "\xC2\xBF"}, " !?\xC2\xBF"},
      // Bytes that are not UTF-8 come as U+FFFD each; the good characters around them stay.
      {"broken bytes", {"a\xFF" "b", "\xC3", "\xE2\x82", "\xED\xA0\x80"},
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong", {"\xC0\xAF"}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& t : c.events) Type(t, rig.window());
    rig.Frame();
    EXPECT_EQ(rig.TextInput(), c.expected);
    EXPECT_EQ(rig.TextInput(), "") << "taken twice";
  }
}

TEST_P(TextInput, TextGathersOverFramesUntilAsked) {
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  Type("G", rig.window());
  rig.Frame();
  Type("\xC3\xBC", rig.window());
  rig.Frame();
  rig.Frame();
  Type("n", rig.window());
  rig.Frame();
  EXPECT_EQ(rig.TextInput(), "G\xC3\xBCn");
}

TEST_P(TextInput, TextOfAnotherWindowIsNotTaken) {
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  int32_t other = kvtest::HiddenWindow("other", 64, 64);
  ASSERT_NE(other, 0);
  Type("mine", rig.window());
  Type("theirs", other);
  Type("-none", 0);  // no window had the focus
  rig.Frame();
  EXPECT_EQ(rig.TextInput(), "mine-none");
  sys::DestroyAppWindow(other);
}

TEST_P(TextInput, PendingTextStopsAtItsLimitAndGoesOnOnceRead) {
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  // 30-byte events of 3-byte characters: the text held is whole events and whole characters.
  std::string event;
  for (int i = 0; i < 10; ++i) event += "\xE2\x82\xAC";
  const size_t events = kLimit / event.size() + 50;
  for (size_t sent = 0; sent < events; sent += 500) {
    for (size_t i = sent; i < std::min(events, sent + 500); ++i) Type(event, rig.window());
    rig.Frame();
  }
  std::string got = rig.TextInput();
  EXPECT_EQ(got.size(), kLimit / event.size() * event.size());
  EXPECT_LE(got.size(), kLimit);
  EXPECT_EQ(got.substr(0, event.size()), event);
  EXPECT_EQ(got.substr(got.size() - event.size()), event);
  // Read: there is room again.
  Type("more", rig.window());
  rig.Frame();
  EXPECT_EQ(rig.TextInput(), "more");
}

TEST_P(TextInput, OnlyWhileTheEngineRuns) {
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  SDL_StopTextInput();  // SDL turns it on with the display: off, so the engine's part shows
  EXPECT_EQ(rig.TextInput(), "");
  EXPECT_FALSE(SDL_IsTextInputActive());

  int32_t window = rig.window();
  kvtest::TempFolder app("text-app");
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  EXPECT_TRUE(SDL_IsTextInputActive());
  Type("x", window);
  rig.Frame();

  EXPECT_EQ(rig.engine()->Vantor_Unload(), S_OK);
  EXPECT_FALSE(SDL_IsTextInputActive()) << "the system's text input is left as the engine found it";
  EXPECT_EQ(rig.TextInput(), "") << "text of the run before the unload";
  Type("y", window);
  sys::ProcessMessages();
  EXPECT_EQ(rig.TextInput(), "");
  SDL_StartTextInput();
}

TEST(TextInputSlot, NullResultIsRefused) {
  Engine2Rig rig(Via::Slot, false);
  ASSERT_TRUE(rig.ready());
  EXPECT_EQ(rig.engine()->GetTextInput(nullptr), E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Engine2, TextInput, testing::Values(Via::Slot, Via::Name), kvtest::ViaName);

}  // namespace
