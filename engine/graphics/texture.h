// Engine textures: COM objects the caller owns, their pixels, and the picture loaders behind
// CreateTexture (SDL_image for BMP/PNG/JPG/TGA, the engine's own DDS reader).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "com.h"
#include "graphics/dds.h"  // kMaxPictureSide

namespace vantor {

// Private interface id: answers only for the engine's own texture objects.
constexpr IID IID_VantorTexture = {0x6A1D3E52, 0x0C4B, 0x4F7E, {0x9B, 0x21, 0x5D, 0x73, 0xA0, 0x44, 0x8E, 0x19}};

class TextureObject final : public IUnknown {
 public:
  // Takes `pixels` (ARGB8888). One reference, owned by the caller.
  explicit TextureObject(SDL_Surface* pixels);
  TextureObject(const TextureObject&) = delete;
  TextureObject& operator=(const TextureObject&) = delete;

  HRESULT QueryInterface(const IID& riid, void** ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  int Width() const { return pixels_->w; }
  int Height() const { return pixels_->h; }
  const SDL_Surface* Pixels() const { return pixels_; }
  // Every texel has alpha 255 (worked out once): drawn opaque it needs no blending.
  bool Opaque();
  // The renderer's copy, made on first use; null when the renderer refuses it.
  SDL_Texture* For(SDL_Renderer* renderer);
  void DropRendererCopy();
  void ForgetRendererCopy() { texture_ = nullptr; renderer_ = nullptr; }  // freed with its renderer
  SDL_Renderer* Renderer() const { return renderer_; }

 private:
  ~TextureObject();
  std::atomic<uint32_t> refs_{1};
  SDL_Surface* pixels_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int opaque_ = -1;  // unknown until asked
};

// The engine texture behind a caller's reference, or null for anything else. Borrowed: the
// caller's reference keeps it alive.
TextureObject* TextureFromUnknown(IUnknown* unknown);
// Drops every texture's copy made for `renderer`; called before the renderer is destroyed so
// textures the caller still holds never point into a dead renderer.
void ReleaseTexturesOf(SDL_Renderer* renderer);
// Forgets every texture's copy made for `renderer`, which is gone already.
void ForgetTexturesOf(SDL_Renderer* renderer);
// Live texture objects in the process (tests).
long LiveTextures();

// ---- loading
// A picture file as ARGB8888 pixels; null with a reason in `error`. Damaged or absurd headers are
// refused before anything large is allocated: the size in the header must be at most `maxSide`
// (the renderer's largest texture) on a side and 64 M pixels in all, whatever the format.
SDL_Surface* LoadPictureFile(const std::string& path, std::string* error, int maxSide = kMaxPictureSide);
SDL_Surface* LoadPictureMemory(const uint8_t* data, size_t size, std::string_view extension, std::string* error,
                               int maxSide = kMaxPictureSide);
// The picture a mounted archive holds under `name` (mount/mounts.h), as LoadPictureFile reads one.
SDL_Surface* LoadMountedPicture(std::string_view name, std::string* error, int maxSide = kMaxPictureSide);
// Texels equal to `key` (full 32-bit ARGB) become transparent black.
void ApplyColorKey(SDL_Surface* argb, uint32_t key);
// A smoothly resized copy (ARGB8888), or null.
SDL_Surface* ResizePicture(SDL_Surface* argb, int width, int height);

// ---- the size table "i2do.ini", section "file_texture_sizes"
// Parses "256x128" (case and spaces ignored; pieces split at x). False with an error text for
// a value without x or with pieces that are not numbers.
bool ParseTextureSize(std::string_view value, int* width, int* height, std::string* error);
// True with the table's size when "i2do.ini" lists `name`; otherwise width = height = -1.
// A listed value that does not parse gives false and a non-empty `error`.
bool GetTextureSize(std::string_view name, int* width, int* height, std::string* error);
// The table's raw value for `name` (empty when absent).
std::string ReadTextureSizeValue(std::string_view name);

}  // namespace vantor
