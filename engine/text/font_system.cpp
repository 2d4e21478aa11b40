/*
 * Finds an installed font face, breaks and aligns text into lines, and keeps rendered texts for
 * reuse. The three parts do not call each other; layout learns widths only through the measure
 * callback, so it needs no open font. The cache pairs a list in order of use with a map of
 * iterators into it, and the list, the map and the byte total have to change together.
 */
#include "text/font_system.h"

#include <fontconfig/fontconfig.h>

#include "graphics/texture.h"

namespace vantor {

bool MatchFontFace(const std::string& face, bool bold, bool italic, FontMatch* out, std::string* error) {
  // Loaded on the first call and shared by later ones. A failed load is remembered too, so every
  // later call reports the same error without trying again.
  static FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    if (error) *error = "fontconfig could not be initialised";
    return false;
  }
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions before FcFontMatch; they apply the configured aliases
  // and fill in values the pattern lacks.
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pat, &result);
  FcPatternDestroy(pat);
  if (!match) {
    if (error) *error = "No system font matches '" + face + "'";
    return false;
  }
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    // The strings belong to the match pattern, so they are copied before FcPatternDestroy frees
    // them.
    out->file = reinterpret_cast<const char*>(file);
    out->family = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
                      ? reinterpret_cast<const char*>(family) : std::string();
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out->index = index;
    out->bold = weight >= FC_WEIGHT_DEMIBOLD;
    out->italic = slant != FC_SLANT_ROMAN;
  } else if (error) {
    *error = "The font found for '" + face + "' has no file";
  }
  FcPatternDestroy(match);
  return ok;
}

std::string StripPrefixes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Pairs are taken from the left: "A&&B &C" gives "A&B C", and "&&&" gives a single "&".
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<TextLine> LayoutFontText(std::string_view text, int rectW, int rectH, int32_t flags, int lineHeight,
                                     const std::function<int(std::string_view)>& measure) {
  std::vector<TextLine> lines;
  const bool single = flags & kFmtSingleLine;
  const bool wrap = (flags & kFmtWordBreak) && !single;

  auto addLine = [&](std::string s) {
    TextLine l;
    l.text = std::move(s);
    l.w = l.text.empty() ? 0 : measure(l.text);
    lines.push_back(std::move(l));
  };

  if (single) {
    std::string s(text);
    for (char& c : s) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    addLine(std::move(s));
  } else {
    size_t start = 0;
    while (true) {
      size_t end = text.find_first_of("\r\n", start);
      std::string_view para = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (!wrap) {
        addLine(std::string(para));
      } else {
        // Greedy: words go on the line while it fits; a word wider than the rectangle stands alone.
        // The line's width grows by each piece's own width, so a paragraph is measured once over
        // (re-measuring the line so far for every word made long texts quadratic).
        std::string line;
        int lineW = 0;
        size_t p = 0;
        bool any = false;
        while (p < para.size()) {
          size_t ws = p;
          while (p < para.size() && para[p] == ' ') ++p;
          size_t wordStart = p;
          while (p < para.size() && para[p] != ' ') ++p;
          if (wordStart == p) {  // only spaces left
            // A paragraph of nothing but spaces keeps them as its line, while spaces after the
            // last word are dropped.
            if (!any) line.append(para.substr(ws));
            break;
          }
          std::string_view spaces = para.substr(ws, wordStart - ws);
          std::string_view word = para.substr(wordStart, p - wordStart);
          std::string piece(spaces);
          piece.append(word);
          int pieceW = measure(piece);
          // With a width of 100, a word of 40 and a piece of 45 make 85 and share a line; another
          // piece of 45 would make 130 and starts a new one. The spaces before the moved word are
          // lost, so it is measured again without them.
          if (!any || lineW + pieceW <= rectW) {
            line.append(piece);
            lineW += pieceW;
          } else {
            addLine(std::move(line));
            line = std::string(word);
            lineW = measure(word);
          }
          any = true;
        }
        addLine(std::move(line));
      }
      if (end == std::string_view::npos) break;
      // "\r\n" counts as one break. A text that ends in a break gets one more, empty line, and an
      // empty text gives one empty line.
      start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
  }

  int y0 = 0;
  if (single && (flags & kFmtVCenter)) {
    // A line taller than the rectangle gets a negative offset: heights of 20 and 30 give -5, so it
    // sticks out equally above and below.
    y0 = (rectH - lineHeight) / 2;
  } else if (single && (flags & kFmtBottom)) {
    y0 = rectH - lineHeight;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine& l = lines[i];
    l.y = y0 + static_cast<int>(i) * lineHeight;
    if (flags & kFmtCenter) {
      l.x = (rectW - l.w) / 2;
    } else if (flags & kFmtRight) {
      l.x = rectW - l.w;
    } else {
      l.x = 0;
    }
  }
  return lines;
}

void FontTextCache::Drop(Entry& e) {
  // Bytes counts pixels only while the texture is set, so an entry's size must be subtracted
  // before it is dropped.
  if (e.second.texture) e.second.texture->Release();
  e.second.texture = nullptr;
}

const RenderedText* FontTextCache::Find(const std::string& key) {
  auto it = map_.find(key);
  if (it == map_.end()) return nullptr;
  // Splicing moves the node without copying it, so the iterator in the map and pointers handed out
  // earlier stay valid.
  lru_.splice(lru_.begin(), lru_, it->second);
  return &it->second->second;
}

const RenderedText* FontTextCache::Insert(const std::string& key, RenderedText text) {
  auto old = map_.find(key);
  if (old != map_.end()) {
    // The old entry goes first, so its size does not push other texts out.
    bytes_ -= Bytes(old->second->first, old->second->second);
    Drop(*old->second);
    lru_.erase(old->second);
    map_.erase(old);
  }
  const size_t bytes = Bytes(key, text);
  while (!lru_.empty() && (map_.size() >= capacity_ || bytes_ + bytes > byteBudget_)) {
    bytes_ -= Bytes(lru_.back().first, lru_.back().second);
    Drop(lru_.back());
    // The key lives in the list node, so the map entry is erased before the node is popped.
    map_.erase(lru_.back().first);
    lru_.pop_back();
  }
  bytes_ += bytes;
  lru_.emplace_front(key, text);
  map_[key] = lru_.begin();
  // The pointer holds until this entry is replaced, evicted or cleared, which a later Insert may
  // do.
  return &lru_.front().second;
}

void FontTextCache::Clear() {
  for (auto& e : lru_) Drop(e);
  lru_.clear();
  map_.clear();
  bytes_ = 0;
}

}  // namespace vantor
