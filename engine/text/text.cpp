// Bitmap text and system fonts.
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>

#include "engine_object.h"
#include "text/font_system.h"
#include "numeric.h"
#include "system.h"
#include "graphics/texture.h"

namespace vantor {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The font's block of text, rendered white; null texture when nothing shows.
RenderedText RenderBlock(TTF_Font* font, std::string_view text, int rectW, int rectH,
                         int32_t flags) {
  RenderedText out;
  std::string shown = (flags & kFmtNoPrefix) ? std::string(text) : StripPrefixes(text);
  int lineHeight = TTF_FontHeight(font);
  auto measure = [font](std::string_view s) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0;
    return w;
  };
  std::vector<TextLine> lines = LayoutFontText(shown, rectW, rectH, flags, lineHeight, measure);
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  for (const TextLine& l : lines) {
    if (l.w <= 0) continue;
    if (!(flags & kFmtNoClip) && (l.y >= rectH || l.y + lineHeight <= 0)) continue;  // clipped away
    if (!any) {
      minX = l.x; minY = l.y; maxX = l.x + l.w; maxY = l.y + lineHeight;
      any = true;
    } else {
      minX = std::min(minX, l.x); minY = std::min(minY, l.y);
      maxX = std::max(maxX, l.x + l.w); maxY = std::max(maxY, l.y + lineHeight);
    }
  }
  if (!any) return out;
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

  if (!gfx.renderer || !DXTexture) return S_OK;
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
    DrawSprite(gfx, sdlTexture, texture->Width(), texture->Height(), sv, argb);
  }
  return S_OK;
}

HRESULT EngineObject::CreateFont(BSTR* KeyName, BSTR* FontName, int16_t* FontSize, VARIANT_BOOL* Boldovane,
                                 VARIANT_BOOL* Italic) {
  std::string key = Lower(KeyName ? BstrToString(*KeyName) : std::string());
  for (const SystemFont& f : text.Fonts) {
    if (f.Name == key) {
      sys::MessageBox("Error importing fonts KeyName.\r\n'" + key + "' already exists!", "DirectX Error", sys::MB_OK);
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
  if (!MatchFontFace(font.FaceAsked, font.Bold, font.Italic, &match, &why)) return E_FAIL;
  font.FaceFound = match.family;
  font.FontFile = match.file;
  if (Lower(match.family) != Lower(font.FaceAsked)) {
    WriteLog("Font '" + font.FaceAsked + "' is not installed, using '" + match.family + "' (" + match.file + ")");
  }
  if (font.Size <= 0) return E_INVALIDARG;
  if (!TTF_WasInit() && TTF_Init() != 0) return E_FAIL;
  font.Info = TTF_OpenFontIndexDPI(match.file.c_str(), font.Size, match.index, 96, 96);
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
  if (!font.Info || !gfx.renderer) return E_FAIL;
  std::string s = BstrToString(fntText);
  if (s.empty() || (flags & kFmtCalcRect)) return S_OK;

  const int w = r.right - r.left, h = r.bottom - r.top;
  std::string cacheKey;
  cacheKey.reserve(s.size() + 32);
  cacheKey.append(std::to_string(index)).append(1, '\x1f').append(std::to_string(flags)).append(1, '\x1f');
  cacheKey.append(std::to_string(w)).append(1, '\x1f').append(std::to_string(h)).append(1, '\x1f').append(s);
  const RenderedText* rt = text.cache->Find(cacheKey);
  if (!rt) rt = text.cache->Insert(cacheKey, RenderBlock(font.Info, s, w, h, flags));
  if (!rt->texture) return S_OK;
  SDL_Texture* sdlTexture = rt->texture->For(gfx.renderer);
  if (!sdlTexture) return S_OK;

  // The block unturned and unscaled, cut to the rectangle unless clipping is off.
  SpriteVars sv{};
  int left = r.left + rt->x, top = r.top + rt->y;
  sv.SrcRect = {0, 0, rt->w, rt->h};
  if (!(flags & kFmtNoClip)) {
    sv.SrcRect.left = std::max(0, r.left - left);
    sv.SrcRect.top = std::max(0, r.top - top);
    sv.SrcRect.right = std::min(rt->w, r.right - left);
    sv.SrcRect.bottom = std::min(rt->h, r.bottom - top);
    if (sv.SrcRect.left >= sv.SrcRect.right || sv.SrcRect.top >= sv.SrcRect.bottom) return S_OK;
  }
  sv.Translation = {static_cast<float>(left + sv.SrcRect.left), static_cast<float>(top + sv.SrcRect.top)};
  sv.Scaling = {1, 1};
  DrawSprite(gfx, sdlTexture, rt->w, rt->h, sv, colour);
  return S_OK;
}

}  // namespace vantor
