// Bitmap text and system fonts.
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine_object.h"
#include "text/font_system.h"
#include "numeric.h"
#include "system.h"
#include "graphics/texture.h"
#include "mount/mounts.h"

namespace vantor {
namespace {

// Points at 96 dpi: 2000 pixels a line, taller than the screens the engine draws on.
constexpr int16_t kLargestFontSize = 1500;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// SDL's memory reader over a buffer of ours, which it frees when the font closes it.
int CloseOwnedMemory(SDL_RWops* rw) {
  std::free(rw->hidden.mem.base);
  SDL_FreeRW(rw);
  return 0;
}

// The font file a mounted archive holds under `name`, read whole (within the picture size limit:
// a font is read whole before it is used, as a picture is) and kept by the font itself.
TTF_Font* OpenMountedFont(const std::string& name, int size, FontMatch* found, std::string* why, bool* refused) {
  std::string bytes;
  *refused = false;
  switch (mount::ReadMounted(name, sys::FileKind::Picture, &bytes, why)) {
    case mount::Found::Read: break;
    case mount::Found::Refused: *refused = true; return nullptr;
    case mount::Found::Failed: return nullptr;
    case mount::Found::None: *why = name + " is no longer mounted"; return nullptr;
  }
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
    *why = name + " is no font file";
    return nullptr;
  }
  void* buffer = std::malloc(bytes.size());
  if (!buffer) {
    *why = "out of memory";
    return nullptr;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  SDL_RWops* rw = SDL_RWFromConstMem(buffer, static_cast<int>(bytes.size()));
  if (!rw) {
    std::free(buffer);
    *why = SDL_GetError();
    return nullptr;
  }
  rw->close = &CloseOwnedMemory;
  // The reader is closed by the font, also when the font does not open.
  TTF_Font* font = TTF_OpenFontIndexDPIRW(rw, 1, size, 0, 96, 96);
  if (!font) {
    *why = name + " is no font file: " + TTF_GetError();
    return nullptr;
  }
  const char* family = TTF_FontFaceFamilyName(font);
  const char* style = TTF_FontFaceStyleName(font);
  const std::string styleText = style ? Lower(style) : std::string();
  found->file = name;
  found->family = family ? family : "";
  found->bold = styleText.find("bold") != std::string::npos;
  found->italic = styleText.find("italic") != std::string::npos || styleText.find("oblique") != std::string::npos;
  return font;
}

// Bytes of the first `letters` letters of UTF-8 `s`.
size_t LetterBytes(std::string_view s, int letters) {
  size_t i = 0;
  for (int n = 0; n < letters && i < s.size(); ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Letters of `text` whose extent fits in `width` pixels (at least none).
int LettersWithin(TTF_Font* font, const std::string& text, int width) {
  if (width <= 0) return 0;
  int extent = 0, count = 0;
  if (TTF_MeasureUTF8(font, text.c_str(), width, &extent, &count) != 0) return 0;
  return count;
}

// The part of a laid-out line that can show between `x0` and `x1` (rectangle coordinates): the
// letters wholly left of x0 and right of x1 are cut off, one letter kept on each side for the
// parts of glyphs that reach over. `l.x` moves by the width cut on the left.
void CutLineTo(TTF_Font* font, TextLine& l, int x0, int x1) {
  if (l.x >= x0 && l.x + l.w <= x1) return;
  int before = std::max(0, LettersWithin(font, l.text, x0 - l.x) - 1);
  if (before > 0) {
    size_t cut = LetterBytes(l.text, before);
    int w = 0, h = 0;
    TTF_SizeUTF8(font, l.text.substr(0, cut).c_str(), &w, &h);
    l.text.erase(0, cut);
    l.x += w;
  }
  int keep = LettersWithin(font, l.text, x1 - l.x) + 1;
  l.text.resize(LetterBytes(l.text, keep));
  int w = 0, h = 0;
  TTF_SizeUTF8(font, l.text.c_str(), &w, &h);
  l.w = w;
}

// The font's block of text, rendered white; null texture when nothing shows. Only what lies in
// `visible` (rectangle coordinates: the rectangle, unless clipping is off, and the frame) is
// rendered, and the block is never larger than `maxSide` on a side.
RenderedText RenderBlock(TTF_Font* font, std::string_view text, int rectW, int rectH, int32_t flags,
                         const SDL_Rect& visible, int maxSide) {
  RenderedText out;
  std::string shown = (flags & kFmtNoPrefix) ? std::string(text) : StripPrefixes(text);
  int lineHeight = TTF_FontHeight(font);
  auto measure = [font](std::string_view s) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0;
    return w;
  };
  std::vector<TextLine> lines = LayoutFontText(shown, rectW, rectH, flags, lineHeight, measure);
  const int vx0 = visible.x, vy0 = visible.y, vx1 = visible.x + visible.w, vy1 = visible.y + visible.h;
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  for (TextLine& l : lines) {
    if (l.w <= 0) continue;
    if (l.y >= vy1 || l.y + lineHeight <= vy0 || l.x >= vx1 || l.x + l.w <= vx0) {  // clipped away
      l.w = 0;
      continue;
    }
    CutLineTo(font, l, vx0, vx1);
    if (l.w <= 0) continue;
    if (!any) {
      minX = l.x; minY = l.y; maxX = l.x + l.w; maxY = l.y + lineHeight;
      any = true;
    } else {
      minX = std::min(minX, l.x); minY = std::min(minY, l.y);
      maxX = std::max(maxX, l.x + l.w); maxY = std::max(maxY, l.y + lineHeight);
    }
  }
  if (!any) return out;
  minX = std::max(minX, vx0);
  minY = std::max(minY, vy0);
  maxX = std::min({maxX, vx1, minX + maxSide});
  maxY = std::min({maxY, vy1, minY + maxSide});
  if (minX >= maxX || minY >= maxY) return out;
  SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, maxX - minX, maxY - minY, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!block) return out;
  SDL_FillRect(block, nullptr, 0);
  const SDL_Color white{255, 255, 255, 255};
  for (const TextLine& l : lines) {
    if (l.w <= 0 || l.y >= maxY || l.y + lineHeight <= minY) continue;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, l.text.c_str(), white);
    if (!s) continue;
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);  // copy coverage into alpha as it is
    SDL_Rect dst{l.x - minX, l.y - minY, s->w, s->h};
    SDL_BlitSurface(s, nullptr, block, &dst);
    SDL_FreeSurface(s);
  }
  out.texture = new TextureObject(block);
  out.x = minX;
  out.y = minY;
  out.w = maxX - minX;
  out.h = maxY - minY;
  return out;
}

}  // namespace

TextState::TextState() : cache(std::make_unique<FontTextCache>()) {}
TextState::~TextState() {
  for (SystemFont& f : Fonts) {
    if (f.Info) TTF_CloseFont(f.Info);
  }
}

bool EngineObject::LoadFontMetrics(std::string* error) { return vantor::LoadFontMetrics(text.layout, error); }

void EngineObject::ReleaseFonts() {
  if (text.cache) text.cache->Clear();
  for (SystemFont& f : text.Fonts) {
    if (f.Info) TTF_CloseFont(f.Info);
    f.Info = nullptr;
  }
}

HRESULT EngineObject::DrawText(Texture** DXTexture, BSTR* varText, float* X, float* Y, float* ScaleSize,
                               float* RotationAng, int16_t* AlphaTransp, float* cRed, float* cGreen, float* cBlue) {
  std::string s = varText ? BstrToString(*varText) : std::string();
  if (s.empty()) return S_OK;
  const float x = X ? *X : 0.0f, y = Y ? *Y : 0.0f;
  const float scale = ScaleSize ? *ScaleSize : 1.0f;
  const float turn = RotationAng ? *RotationAng : 0.0f;
  const int16_t alpha = AlphaTransp ? *AlphaTransp : int16_t{100};
  const int32_t red = RoundToI32(cRed ? *cRed : 255.0f), green = RoundToI32(cGreen ? *cGreen : 255.0f),
                blue = RoundToI32(cBlue ? *cBlue : 255.0f);

  if (!NoticeLostWindow(gfx) || !DXTexture) return S_OK;
  TextureObject* texture = TextureFromUnknown(*DXTexture);
  SDL_Texture* sdlTexture = texture ? texture->For(gfx.renderer) : nullptr;
  if (!sdlTexture) return S_OK;
  // The text's own colour; the ambient tint of Draw does not apply.
  const uint32_t argb = SpriteColor(alpha, red, green, blue);
  int i = 1;
  for (size_t pos = 0; pos < s.size(); ++i) {
    std::string_view ch = NextLetter(s, pos);
    pos += ch.size();
    SpriteVars sv = TextLetterSprite(text.layout, Module().RadValue, i, ch, x, y, scale, turn);
    DrawSprite(gfx, sdlTexture, texture->Width(), texture->Height(), sv, argb, false, texture->Pixels());
  }
  return S_OK;
}

HRESULT EngineObject::CreateFont(BSTR* KeyName, BSTR* FontName, int16_t* FontSize, VARIANT_BOOL* Boldovane,
                                 VARIANT_BOOL* Italic) {
  std::string key = Lower(KeyName ? BstrToString(*KeyName) : std::string());
  for (const SystemFont& f : text.Fonts) {
    if (f.Name == key) {
      ShowMessageBox("Error importing fonts KeyName.\r\n'" + key + "' already exists!", "DirectX Error", sys::MB_OK);
      return S_OK;
    }
  }
  ++text.FontCount;
  SystemFont& font = text.Fonts.emplace_back();
  font.Name = key;
  font.FaceAsked = FontName ? BstrToString(*FontName) : std::string();
  font.Size = FontSize ? *FontSize : int16_t{10};
  font.Bold = Boldovane && *Boldovane != 0;
  font.Italic = Italic && *Italic != 0;

  // Errors go back to the caller, unlogged; the key stays registered without a font.
  FontMatch match;
  std::string why;
  // A font file a mounted archive holds under the name given is that font; any other name is
  // a face found through fontconfig.
  const bool mounted = mount::Has(font.FaceAsked);
  if (!mounted) {
    if (!MatchFontFace(font.FaceAsked, font.Bold, font.Italic, &match, &why)) return E_FAIL;
    font.FaceFound = match.family;
    font.FontFile = match.file;
    if (Lower(match.family) != Lower(font.FaceAsked)) {
      WriteLog("Font '" + font.FaceAsked + "' is not installed, using '" + match.family + "' (" + match.file + ")");
    }
  }
  if (font.Size <= 0) return E_INVALIDARG;
  if (font.Size > kLargestFontSize) {
    // One letter of 32767 points takes gigabytes, and no screen shows it.
    WriteLog("Font size " + std::to_string(font.Size) + " of '" + key + "' is larger than a screen can show; using " +
             std::to_string(kLargestFontSize));
    font.Size = kLargestFontSize;
  }
  if (!TTF_WasInit() && TTF_Init() != 0) return E_FAIL;
  if (mounted) {
    bool refused = false;
    font.Info = OpenMountedFont(font.FaceAsked, font.Size, &match, &why, &refused);
    if (!font.Info) {
      if (refused) LogRefusal(why);
      else WriteLog("Error in CreateFont : " + why);
      return E_FAIL;
    }
    font.FaceFound = match.family;
    font.FontFile = match.file;
  } else {
    font.Info = TTF_OpenFontIndexDPI(match.file.c_str(), font.Size, match.index, 96, 96);
  }
  if (!font.Info) return E_FAIL;
  int style = TTF_STYLE_NORMAL;
  if (font.Bold && !match.bold) style |= TTF_STYLE_BOLD;  // no bold face installed: embolden
  if (font.Italic && !match.italic) style |= TTF_STYLE_ITALIC;
  TTF_SetFontStyle(font.Info, style);
  return S_OK;
}

HRESULT EngineObject::DrawFont(BSTR KeyName, float X, float Y, float rectWidth, float rectHeight, BSTR fntText,
                               int32_t* fntColor, int32_t* txtPosition) {
  std::string key = Lower(BstrToString(KeyName));
  size_t index = 0;
  while (index < text.Fonts.size() && text.Fonts[index].Name != key) ++index;
  if (index == text.Fonts.size()) return S_OK;  // unknown key: nothing drawn
  const SystemFont& font = text.Fonts[index];

  RECT& r = text.FontRect;
  r.left = RoundToI32(X);
  r.top = RoundToI32(Y);
  r.right = RoundToI32(X + rectWidth);
  r.bottom = RoundToI32(Y + rectHeight);
  const uint32_t colour = static_cast<uint32_t>(fntColor ? *fntColor : -1);
  const int32_t flags = (txtPosition ? *txtPosition : 0) | kFmtWordBreak;
  if (!font.Info || !NoticeLostWindow(gfx)) return E_FAIL;
  std::string s = BstrToString(fntText);
  if (s.empty() || (flags & kFmtCalcRect)) return S_OK;

  auto toInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  const int w = toInt(int64_t{r.right} - r.left), h = toInt(int64_t{r.bottom} - r.top);
  // What can show, in the rectangle's coordinates: the frame, cut to the rectangle unless
  // clipping is off. Nothing outside it is laid out into pixels.
  int64_t vx0 = -int64_t{r.left}, vy0 = -int64_t{r.top};
  int64_t vx1 = vx0 + gfx.frameW, vy1 = vy0 + gfx.frameH;
  if (!(flags & kFmtNoClip)) {
    vx0 = std::max<int64_t>(vx0, 0);
    vy0 = std::max<int64_t>(vy0, 0);
    vx1 = std::min<int64_t>(vx1, w);
    vy1 = std::min<int64_t>(vy1, h);
  }
  if (vx0 >= vx1 || vy0 >= vy1) return S_OK;
  const SDL_Rect visible{toInt(vx0), toInt(vy0), toInt(vx1 - vx0), toInt(vy1 - vy0)};
  std::string cacheKey;
  cacheKey.reserve(s.size() + 64);
  for (int v : {static_cast<int>(index), static_cast<int>(flags), w, h, visible.x, visible.y, visible.w, visible.h})
    cacheKey.append(std::to_string(v)).append(1, '\x1f');
  cacheKey.append(s);
  const RenderedText* rt = text.cache->Find(cacheKey);
  if (!rt) rt = text.cache->Insert(cacheKey, RenderBlock(font.Info, s, w, h, flags, visible, LargestTexture(gfx)));
  if (!rt->texture) return S_OK;
  SDL_Texture* sdlTexture = rt->texture->For(gfx.renderer);
  if (!sdlTexture) return S_OK;

  // The block unturned and unscaled; it holds only what lies inside the visible part.
  SpriteVars sv{};
  sv.SrcRect = {0, 0, rt->w, rt->h};
  sv.Translation = {static_cast<float>(int64_t{r.left} + rt->x), static_cast<float>(int64_t{r.top} + rt->y)};
  sv.Scaling = {1, 1};
  DrawSprite(gfx, sdlTexture, rt->w, rt->h, sv, colour, false, rt->texture->Pixels());
  return S_OK;
}

}  // namespace vantor
