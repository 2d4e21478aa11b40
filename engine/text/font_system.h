// System fonts for DrawFont: the face found through fontconfig, the text laid out in a rectangle
// the way the platform's text drawing does it, and a cache of rendered texts.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantor {

// Format flags of DrawFont, the values of the system's text drawing.
enum FontFormat : int32_t {
  kFmtCenter = 1,
  kFmtRight = 2,
  kFmtVCenter = 4,
  kFmtBottom = 8,
  kFmtWordBreak = 16,
  kFmtSingleLine = 32,
  kFmtNoClip = 256,
  kFmtCalcRect = 1024,
  kFmtNoPrefix = 2048,
};

struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
  bool bold = false, italic = false;  // what the found face itself is
};

// The installed face closest to `face`; false only when fontconfig has nothing at all.
bool MatchFontFace(const std::string& face, bool bold, bool italic, FontMatch* out, std::string* error);

struct TextLine {
  std::string text;
  int x = 0, y = 0, w = 0;  // relative to the rectangle's top-left corner
};

// Lines of `text` in a rectangle of `rectW` x `rectH`: broken at line ends and, with
// kFmtWordBreak, between words to fit the width; aligned by the flags (vertical alignment only
// for a single line). `measure` gives a line's width in pixels.
std::vector<TextLine> LayoutFontText(std::string_view text, int rectW, int rectH, int32_t flags, int lineHeight,
                                     const std::function<int(std::string_view)>& measure);

// "&&" becomes "&" and a single "&" goes away, as the platform's prefix handling shows it.
std::string StripPrefixes(std::string_view text);

class TextureObject;

// A rendered text: white glyphs with coverage in alpha, tinted when drawn.
struct RenderedText {
  TextureObject* texture = nullptr;  // one reference held by the cache; null when nothing shows
  int x = 0, y = 0, w = 0, h = 0;    // relative to the rectangle's top-left corner
};

// Least-recently-used rendered texts. They are engine textures, so the renderer's copies are
// dropped with every other texture's before a renderer goes away. At most `capacity` texts and
// `byteBudget` bytes (4 a pixel, and the texts themselves) are kept; one text larger than the budget is kept alone.
class FontTextCache {
 public:
  static constexpr size_t kDefaultByteBudget = size_t{32} << 20;  // 32 MiB: about 17 full 800 x 600 screens
  explicit FontTextCache(size_t capacity = 256, size_t byteBudget = kDefaultByteBudget)
      : capacity_(capacity), byteBudget_(byteBudget) {}
  ~FontTextCache() { Clear(); }
  FontTextCache(const FontTextCache&) = delete;
  FontTextCache& operator=(const FontTextCache&) = delete;

  const RenderedText* Find(const std::string& key);
  const RenderedText* Insert(const std::string& key, RenderedText text);  // takes the reference
  void Clear();
  size_t size() const { return map_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  using Entry = std::pair<std::string, RenderedText>;
  // The key holds the whole text, so it counts too.
  static size_t Bytes(const std::string& key, const RenderedText& t) {
    return key.size() + (t.texture ? size_t(t.w) * size_t(t.h) * 4 : 0);
  }
  void Drop(Entry& e);
  size_t capacity_, byteBudget_;
  size_t bytes_ = 0;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> map_;
};

}  // namespace vantor
