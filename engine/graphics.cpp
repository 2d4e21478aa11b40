// Textures, sprites, screenshots and the frame's end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine_object.h"
#include "limiter.h"
#include "numeric.h"
#include "system.h"
#include "dds.h"
#include "texture.h"

namespace vantor {
namespace {

// Title of the library's own message boxes (the type library's name).
const char* const kLibraryTitle = "Vantor_0923";

// Clamping comes before the cast because converting an out-of-range double to uint8_t is
// undefined. The fraction is cut off, not rounded: 127.9 gives 127.
uint8_t Component(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Sub-pixel snapping keeps quarter turns exact despite float sines.
float Snap(double v) { return static_cast<float>(std::nearbyint(v * 256.0) / 256.0); }

}  // namespace

// ---- sprite geometry

uint32_t SpriteColor(int16_t alphaTransp, int32_t red, int32_t green, int32_t blue) {
  // alphaTransp is a percentage: 40 gives 102, and anything above 100 ends at 255 through the
  // clamp.
  double a = RoundEven(255.0 / 100.0 * static_cast<double>(alphaTransp));
  return uint32_t{Component(a)} << 24 | uint32_t{Component(red)} << 16 | uint32_t{Component(green)} << 8 |
         Component(blue);
}

// Fills the corners clockwise from the region's top left, before rotation. False means that no
// texel of the region lies inside the texture, and pos and uv are then not written.
bool SpriteQuad(int texW, int texH, const SpriteVars& sv, SDL_FPoint pos[4], SDL_FPoint uv[4]) {
  if (texW <= 0 || texH <= 0) return false;
  const RECT& r = sv.SrcRect;
  // The part of the region inside the texture, in texels.
  int64_t u0 = std::clamp<int64_t>(std::min(r.left, r.right), 0, texW);
  // Taking min and max lets the region's edges come in either order; the clamp then cuts the
  // region to the texture.
  int64_t u1 = std::clamp<int64_t>(std::max(r.left, r.right), 0, texW);
  int64_t v0 = std::clamp<int64_t>(std::min(r.top, r.bottom), 0, texH);
  int64_t v1 = std::clamp<int64_t>(std::max(r.top, r.bottom), 0, texH);
  if (u0 >= u1 || v0 >= v1) return false;
  double sx = sv.Scaling.x, sy = sv.Scaling.y;
  double cx = sv.Center.x, cy = sv.Center.y;
  double c = 1, s = 0;
  if (sv.Rotation != 0) {
    // The sprite object's positive angle is counter-clockwise on screen (y grows downwards).
    double clockwise = -static_cast<double>(sv.Rotation);
    c = std::cos(clockwise);
    s = std::sin(clockwise);
  }
  const int64_t us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    // Corners are measured from the region's own edge, not the clipped one, so a clipped sprite
    // does not shift. With left at -10 and scale 1, the first visible texel sits 10 pixels to the
    // right of the sprite's origin.
    double lx = (us[i] - r.left) * sx - cx, ly = (vs[i] - r.top) * sy - cy;
    // Rotates about Center, then moves back and adds Translation. For a quarter turn clockwise (c
    // = 0, s = 1) with Center at (32, 32), the corner (0, 0) has lx = ly = -32 and lands at (64,
    // 0): top left becomes top right.
    pos[i].x = Snap(lx * c - ly * s + cx + sv.Translation.x);
    pos[i].y = Snap(lx * s + ly * c + cy + sv.Translation.y);
    // Texture coordinates are fractions of the whole texture, not of the region.
    uv[i].x = static_cast<float>(static_cast<double>(us[i]) / texW);
    uv[i].y = static_cast<float>(static_cast<double>(vs[i]) / texH);
  }
  return true;
}

void DrawSprite(SDL_Renderer* renderer, SDL_Texture* texture, int texW, int texH, const SpriteVars& sv,
                uint32_t argb) {
  SDL_FPoint pos[4], uv[4];
  if (!renderer || !texture || !SpriteQuad(texW, texH, sv, pos, uv)) return;
  // Geometry ignores the texture's colour and alpha modulation: the colour goes on the vertices.
  SDL_Color color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                  static_cast<Uint8>(argb >> 24)};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{pos[i], color, uv[i]};
  // Two triangles sharing the diagonal from corner 0 to corner 2; this relies on SpriteQuad giving
  // the corners in order around the edge.
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer, texture, v, 4, kIndices, 6);
}

// ---- members

void EngineObject::ReleaseGraphics() {
  ReleaseTexturesOf(gfx.renderer);
  if (gfx.front) SDL_FreeSurface(gfx.front);
  // Cleared so that KeepFrontPicture allocates a new surface and SaveScreenshot does not read the
  // freed one.
  gfx.front = nullptr;
  gfx.batchOpen = false;
}

// Every failure is logged and still returns S_OK, so the HRESULT does not tell whether a texture
// was made. *DXTexture is replaced only at the very end; after a failure it keeps the texture it
// had.
HRESULT EngineObject::CreateTexture(Texture** DXTexture, BSTR* FileName, int32_t* transpColor) {
  std::string name = FileName ? BstrToString(*FileName) : std::string();
  int32_t key = transpColor ? *transpColor : 0;
  auto fail = [](const std::string& why) {
    WriteLog("Error in CreateTextureEx : " + why);
    return S_OK;
  };
  if (!FileExistsInApp(name)) return fail("File is missing : " + name);
  if (!DXTexture) return fail("Invalid pointer");

  int width = -1, height = -1;
  std::string error;
  GetTextureSize(name, &width, &height, &error);
  if (!error.empty()) return fail(error);
  if (!gfx.renderer) return fail("Invalid call (no device)");

  SDL_Surface* pixels = LoadPictureFile(AppFile(name), &error);
  if (!pixels) return fail(error);
  // The colour key and the table's size apply only to the sized load, as with the platform's.
  if (width != -1 || key != 0) {
    if (key != 0) ApplyColorKey(pixels, static_cast<uint32_t>(key));
    // A side that is not positive falls back to the picture's own: 128 by -1 on a 64 by 32 picture
    // gives 128 by 32.
    int w = width > 0 ? width : pixels->w, h = height > 0 ? height : pixels->h;
    // The product is taken in 64 bits so that two large sides cannot overflow int before the limit
    // is tested.
    if (w > kMaxPictureSide || h > kMaxPictureSide || int64_t{w} * h > kMaxPicturePixels) {
      SDL_FreeSurface(pixels);
      return fail("Invalid call: texture size out of range");
    }
    if (w != pixels->w || h != pixels->h) {
      SDL_Surface* resized = ResizePicture(pixels, w, h);
      SDL_FreeSurface(pixels);
      if (!resized) return fail(SDL_GetError());
      pixels = resized;
    }
  }
  auto* texture = new TextureObject(pixels);
  // The renderer's texture is requested now, so that a failure is logged here and the caller's old
  // texture survives. From the constructor on, this function no longer frees the surface itself.
  if (!texture->For(gfx.renderer)) {
    std::string why = SDL_GetError();
    texture->Release();
    return fail(why);
  }
  IUnknown* old = *DXTexture;
  *DXTexture = texture;
  // Released after the new pointer is stored, so the caller's variable never refers to an object
  // already let go.
  if (old) old->Release();
  return S_OK;
}

HRESULT EngineObject::Draw(Texture** DXTexture, float X, float Y, float Width, float Height, float RotationAng,
                           int16_t AlphaTransp, float SrcX, float SrcY, float scaleWidth, float scaleHeight,
                           float centerRotationX, float centerRotationY) {
  if (!gfx.renderer || !DXTexture) return S_OK;
  TextureObject* texture = TextureFromUnknown(*DXTexture);
  if (!texture) return S_OK;
  SDL_Texture* sdlTexture = texture->For(gfx.renderer);
  if (!sdlTexture) return S_OK;

  SpriteVars sv{};
  sv.Translation = {X, Y};
  // The far edges are rounded from the sum, not from Width or Height alone: SrcX 0.4 with Width
  // 10.2 gives edges 0 and 11.
  sv.SrcRect = {RoundToI32(SrcX), RoundToI32(SrcY), RoundToI32(SrcX + Width), RoundToI32(SrcY + Height)};
  // SpriteQuad negates the angle again, so a positive RotationAng turns the picture clockwise on
  // screen.
  sv.Rotation = RotationAng != 0 ? -RotationAng * Module().RadValue : 0.0f;
  // A scaleWidth of 0 selects the natural size and scaleHeight is then ignored. Otherwise both are
  // target sizes turned into factors: 128 over a right edge of 64 gives 2.
  if (scaleWidth == 0) {
    sv.Scaling = {1, 1};
  } else {
    // Divided by the region's right and bottom edges; a zero edge is a division error: nothing drawn.
    if (sv.SrcRect.right == 0 || sv.SrcRect.bottom == 0) return S_OK;
    sv.Scaling = {scaleWidth / static_cast<float>(sv.SrcRect.right), scaleHeight / static_cast<float>(sv.SrcRect.bottom)};
  }
  // centerRotationX alone selects the automatic centre. It is given in scaled pixels because
  // SpriteQuad subtracts it after scaling: a region from 0 to 64 at factor 2 has its centre at 64.
  if (centerRotationX == -1) {
    sv.Center = {(static_cast<float>(sv.SrcRect.right) - SrcX) / 2 * sv.Scaling.x,
                 (static_cast<float>(sv.SrcRect.bottom) - SrcY) / 2 * sv.Scaling.y};
  } else {
    sv.Center = {centerRotationX, centerRotationY};
  }
  DrawSprite(gfx.renderer, sdlTexture, texture->Width(), texture->Height(), sv,
             SpriteColor(AlphaTransp, AmbientRed, AmbientGreen, AmbientBlue));
  return S_OK;
}

HRESULT EngineObject::ClearScreen(int16_t* vRed, int16_t* vGreen, int16_t* vBlue) {
  if (!gfx.renderer) return E_FAIL;
  // A null component counts as 0, and values outside 0 to 255 are clamped.
  auto c = [](int16_t* v) { return Component(v ? *v : 0); };
  if (SDL_SetRenderDrawColor(gfx.renderer, c(vRed), c(vGreen), c(vBlue), 255) != 0) return E_FAIL;
  if (SDL_RenderClear(gfx.renderer) != 0) return E_FAIL;
  return S_OK;
}

HRESULT EngineObject::AmbientColor(VARIANT* cRed, VARIANT* cGreen, VARIANT* cBlue) {
  VARIANT* args[3] = {cRed, cGreen, cBlue};
  int32_t* tint[3] = {&AmbientRed, &AmbientGreen, &AmbientBlue};
  for (int i = 0; i < 3; ++i) {
    // A null argument means full brightness, 255, so leaving out all three removes the tint.
    double v = 255;
    if (args[i] && (!VariantToDouble(*args[i], &v) || !std::isfinite(v) || std::fabs(v) > 2147483647.0)) {
      // The components stored before the bad one keep their new values.
      sys::MessageBox("Error in AmbientColor()\r\nWrong RGB value!", kLibraryTitle, sys::MB_OK);
      return S_OK;
    }
    *tint[i] = RoundToI32(v);
  }
  return S_OK;
}

// Has to run before SDL_RenderPresent, after which the back buffer's contents are no longer
// defined. The surface is reused from frame to frame and replaced only when the output size
// changes.
void EngineObject::KeepFrontPicture() {
  SDL_Renderer* r = gfx.renderer;
  if (!r) return;
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
  if (!gfx.front || gfx.front->w != ow || gfx.front->h != oh) {
    if (gfx.front) SDL_FreeSurface(gfx.front);
    gfx.front = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!gfx.front) return;
  }
  // The whole window, letterbox bars included: the logical size is lifted for the read.
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  if (lw && lh) SDL_RenderSetLogicalSize(r, 0, 0);
  SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, gfx.front->pixels, gfx.front->pitch);
  // Put back so that the drawing that follows is scaled to the logical size again.
  if (lw && lh) SDL_RenderSetLogicalSize(r, lw, lh);
}

HRESULT EngineObject::SaveScreenshot() {
  std::string folder = sys::NativePath(Module().AppPath);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return S_OK;

  std::string name;
  // Takes the first free number. %03d sets a minimum width, so 1000 gives screenshot1000.bmp, and
  // the loop's limit of eight digits keeps the name within buf.
  for (int n = 1; n < 100000000; ++n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "screenshot%03d.bmp", n);
    name = folder + buf;
    // An error from exists does not count as a free name; the search goes on to the next number.
    if (!std::filesystem::exists(name, ec) && !ec) break;
  }

  auto fail = [](const std::string& why) {
    WriteLog("Error in SaveScreenshot() : " + why);
    return S_OK;
  };
  if (!gfx.renderer) return fail("Invalid call (no device)");
  SDL_Surface* shot = nullptr;
  if (gfx.front) {
    // The conversion makes a separate surface, so freeing shot below leaves gfx.front intact for
    // later screenshots.
    shot = SDL_ConvertSurfaceFormat(gfx.front, SDL_PIXELFORMAT_BGR24, 0);
  } else {
    // Nothing presented yet: the window shows black.
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(gfx.renderer, &ow, &oh) != 0) return fail(SDL_GetError());
    shot = SDL_CreateRGBSurfaceWithFormat(0, std::max(ow, 1), std::max(oh, 1), 24, SDL_PIXELFORMAT_BGR24);
    if (shot) SDL_FillRect(shot, nullptr, 0);
  }
  if (!shot) return fail(SDL_GetError());
  int rc = SDL_SaveBMP(shot, name.c_str());
  SDL_FreeSurface(shot);
  if (rc != 0) return fail(SDL_GetError());
  return S_OK;
}

HRESULT EngineObject::RenderAll() {
  SnapshotInput();
  if (gfx.renderer) {
    gfx.batchOpen = false;  // ending a batch never begun is harmless
    // Copied before presenting, so a later SaveScreenshot shows the frame the player last saw, not
    // one half drawn.
    KeepFrontPicture();
    SDL_RenderPresent(gfx.renderer);
    gfx.batchOpen = true;
  }
  int16_t limit = FpsLimit();
  // A limit of 0 is handed on as 2048 frames.
  LimitFrameRate(limit == 0 ? 2048 : limit);
  return S_OK;
}

}  // namespace vantor
