/*
 * Turns picture bytes into 32-bit ARGB8888 surfaces and wraps such surfaces in reference-counted
 * texture objects that can be drawn. A path or a mounted name is read into memory, then
 * LoadPictureMemory picks the format, checks the size the header states and only then decodes. A
 * TextureObject owns its surface and makes a renderer copy of it on demand, for one renderer at a
 * time. A shared registry of live objects lets the copies belonging to one renderer be dropped or
 * forgotten together. The last part looks up a texture's size by name in an ini table, mounted or
 * beside the application.
 */
#include "graphics/texture.h"

#include "graphics/sprite_batch.h"
#include "graphics/turned_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "graphics/dds.h"
#include "ini.h"
#include "module.h"
#include "mount/mounts.h"
#include "numeric.h"
#include "regular_file.h"
#include "variant_check.h"

namespace vantor {
namespace {

// Holds plain pointers and no references: the constructor adds an object and the destructor
// removes it, so an entry lasts exactly as long as its object.
std::unordered_set<TextureObject*>& Registry() {
  static std::unordered_set<TextureObject*> live;
  return live;
}

// Returns false so that a check can set its message and refuse in one return statement. A null
// `error` is allowed and drops the message.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

uint32_t LE16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more would be
// shifted into the sign bit. BE32 does the same.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint32_t BE16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t BE32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Takes 64-bit sides so that unsigned 32-bit header fields stay positive and are refused as too
// large instead of wrapping to negative, and so that w * h does not overflow.
bool SizeAcceptable(int64_t w, int64_t h, int maxSide) {
  return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w <= kMaxPictureSide && h <= kMaxPictureSide &&
         w * h <= kMaxPicturePixels;
}

enum class Kind { Unknown, Bmp, Png, Jpg, Tga };

// The format the file's own header names. TGA has no signature, so only its extension names it;
// a file whose header names another format is read as that format, whatever its extension.
Kind Detect(const uint8_t* d, size_t n, std::string_view ext) {
  // Each signature is compared only after the length test, so a file shorter than its signature
  // falls through to the next one. `ext` comes without its dot and in any letter case.
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Kind::Bmp;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Kind::Jpg;
  std::string e(ext);
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (e == "tga") return Kind::Tga;
  return Kind::Unknown;
}

// Reads the size from either header layout and, for uncompressed rows, makes sure the file holds
// them all. The 26 bytes asked for first reach the end of the short header's pixel size field; the
// longer header needs 34, up to the end of its compression field.
bool CheckBmp(const uint8_t* d, size_t n, int maxSide, std::string* error) {
  if (n < 26) return Fail(error, "Invalid data: BMP header is truncated");
  uint32_t offBits = LE32(d + 10), dib = LE32(d + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0;
  // The 12-byte header stores width and height as unsigned 16-bit numbers; the larger ones use
  // signed 32-bit fields at other offsets.
  if (dib == 12) {
    w = LE16(d + 18);
    h = LE16(d + 20);
    bpp = LE16(d + 24);
  } else {
    if (dib < 40 || n < 34) return Fail(error, "Invalid data: BMP header is truncated");
    w = static_cast<int32_t>(LE32(d + 18));
    h = static_cast<int32_t>(LE32(d + 22));
    bpp = LE16(d + 28);
    compression = LE32(d + 30);
  }
  // A negative height marks rows stored top to bottom. The negation is done in 64 bits, so even
  // the smallest 32-bit value has a positive counterpart.
  if (h < 0) h = -h;
  if (!SizeAcceptable(w, h, maxSide)) return Fail(error, "Invalid data: BMP picture size is out of range");
  if (compression == 0 || compression == 3) {  // uncompressed rows must be in the file
    if (bpp == 0 || bpp > 32) return Fail(error, "Invalid data: BMP pixel size is wrong");
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    int64_t row = (w * bpp + 31) / 32 * 4;
    // The offset is tested first because n - offBits is unsigned and would wrap round if the
    // offset lay past the end.
    if (offBits > n || static_cast<int64_t>(n - offBits) < row * h)
      return Fail(error, "Invalid data: BMP pixel data is truncated");
  }
  return true;
}

// The 33 bytes are the 8-byte signature plus the whole header chunk: length, type, 13 bytes of
// data and a checksum. Width and height are the first two data fields, at 16 and 20.
bool CheckPng(const uint8_t* d, size_t n, int maxSide, std::string* error) {
  // The size is only trustworthy in the header chunk, which must come first.
  if (n < 33) return Fail(error, "Invalid data: PNG header is truncated");
  if (BE32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
    return Fail(error, "Invalid data: PNG header chunk is not the first chunk");
  if (!SizeAcceptable(BE32(d + 16), BE32(d + 20), maxSide)) return Fail(error, "Invalid data: PNG picture size is out of range");
  return true;
}

// Walks the marker segments from just after the two-byte start marker until a frame header gives
// the size. Reaching the end of the image, the scan data or the end of the file first means there
// is no usable size, and the picture is refused.
bool CheckJpg(const uint8_t* d, size_t n, int maxSide, std::string* error) {
  // The first frame header before the scan data holds the size the decoder will use.
  size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return Fail(error, "Invalid data: JPEG markers are damaged");
    uint8_t m = d[i + 1];
    // Extra 0xFF bytes may pad the space before a marker, so only one byte is skipped and the next
    // is looked at again.
    if (m == 0xFF) { ++i; continue; }
    // These markers stand alone with no length field; reading one would take the following marker
    // for a length.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { i += 2; continue; }
    uint32_t len = BE16(d + i + 2);
    // Frame headers share the range 0xC0 to 0xCF with three other markers: C4 (Huffman tables), C8
    // (reserved) and CC (arithmetic coding conditions).
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      // Height is at i + 5 and width at i + 7, two bytes each, so nine bytes must be present from
      // the marker on.
      if (i + 9 > n) break;
      if (!SizeAcceptable(BE16(d + i + 7), BE16(d + i + 5), maxSide))
        return Fail(error, "Invalid data: JPEG picture size is out of range");
      return true;
    }
    if (m == 0xD9 || m == 0xDA || len < 2) break;
    // The length counts its own two bytes but not the two of the marker. A length below 2 has
    // already ended the loop, so damaged data cannot make the walk step back into the field.
    i += 2 + len;
  }
  return Fail(error, "Invalid data: JPEG frame header is missing");
}

// With no signature to rely on, the header's fields have to make sense together: a known picture
// type, a colour map where the type needs one, a possible pixel size, and enough data for the
// stated dimensions.
bool CheckTga(const uint8_t* d, size_t n, int maxSide, std::string* error) {
  if (n < 18) return Fail(error, "Invalid data: TGA header is truncated");
  const uint32_t idLength = d[0], mapType = d[1], type = d[2], mapLength = LE16(d + 5), mapBits = d[7];
  const int64_t w = LE16(d + 12), h = LE16(d + 14);
  const uint32_t bits = d[16];
  const bool rle = type >= 9;
  // Run-length coded types are the plain ones plus 8, so type 10 becomes 2, true colour. Type 12
  // and above give a base over 3 and are refused below.
  const uint32_t base = rle ? type - 8 : type;  // 1 colour-mapped, 2 true colour, 3 grey
  if (base < 1 || base > 3 || mapType > 1 || (base == 1 && mapType != 1))
    return Fail(error, "Invalid data: TGA picture type is not supported");
  if (bits == 0 || bits > 32) return Fail(error, "Invalid data: TGA pixel size is wrong");
  if (!SizeAcceptable(w, h, maxSide)) return Fail(error, "Invalid data: TGA picture size is out of range");
  const int64_t pixelBytes = (bits + 7) / 8;
  // Pixels follow the 18-byte header, the id field and the colour map. Map entries take whole
  // bytes, so 15-bit entries count as 2 each.
  const int64_t pixelsAt = 18 + int64_t{idLength} + (mapType ? int64_t{mapLength} * ((mapBits + 7) / 8) : 0);
  // The header's size must be backed by the file: every pixel when stored plainly, and at least
  // one packet (a count byte and one pixel) per 128 pixels when run-length coded.
  const int64_t pixels = w * h;
  // For 300 run-length coded pixels of 24 bits, (300 + 127) / 128 = 3 packets of 1 + 3 bytes, so
  // at least 12 bytes; stored plainly they need 900.
  const int64_t least = rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  if (pixelsAt > static_cast<int64_t>(n) || static_cast<int64_t>(n) - pixelsAt < least)
    return Fail(error, "Invalid data: TGA pixel data is truncated");
  return true;
}

// The picture's size from its own format's header, checked with one limit for every format
// before the decoder allocates anything.
bool CheckHeader(Kind kind, const uint8_t* d, size_t n, int maxSide, std::string* error) {
  // An unknown kind is refused here, so LoadPictureMemory does not reach Decode with one.
  switch (kind) {
    case Kind::Bmp: return CheckBmp(d, n, maxSide, error);
    case Kind::Png: return CheckPng(d, n, maxSide, error);
    case Kind::Jpg: return CheckJpg(d, n, maxSide, error);
    case Kind::Tga: return CheckTga(d, n, maxSide, error);
    default: return Fail(error, "Invalid data: unsupported picture format");
  }
}

// The most common BMP, uncompressed 24-bit rows, read straight into the picture the loader returns
// (as SDL's reader and a conversion give it: opaque, rows top to bottom). Null for every other
// kind, which goes to SDL's reader.
SDL_Surface* DecodePlainBmp(const uint8_t* d, size_t n) {
  // Null is not an error here: the caller then tries the general decoder, which reports any
  // failure itself.
  if (n < 34 || LE32(d + 14) < 40 || LE16(d + 28) != 24 || LE32(d + 30) != 0) return nullptr;
  const int32_t w = static_cast<int32_t>(LE32(d + 18)), h = static_cast<int32_t>(LE32(d + 22));
  // INT32_MIN has no positive int counterpart, so negating it for `rows` would overflow.
  if (w <= 0 || h == 0 || h == INT32_MIN) return nullptr;
  const int rows = h < 0 ? -h : h;
  const size_t offBits = LE32(d + 10), pitch = (size_t(w) * 3 + 3) & ~size_t{3};
  // Dividing the bytes available by the pitch, which is at least 4 since w is positive, avoids a
  // product of pitch and rows that could overflow.
  if (offBits > n || (n - offBits) / pitch < size_t(rows)) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, rows, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  for (int y = 0; y < rows; ++y) {
    // A positive height means the last row is stored first, so with 10 rows output row 0 comes
    // from stored row 9. A negative height is read in order.
    const uint8_t* in = d + offBits + size_t(h < 0 ? y : rows - 1 - y) * pitch;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
    // The file stores blue, green, red; alpha is filled in as 0xFF because 24-bit pixels carry
    // none.
    for (int x = 0; x < w; ++x, in += 3) out[x] = 0xFF000000 | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
  }
  return s;
}

// Each format through its own decoder: the picture library never guesses the format again.
SDL_Surface* Decode(Kind kind, SDL_RWops* rw) {
  switch (kind) {
    case Kind::Bmp: return IMG_LoadBMP_RW(rw);
    case Kind::Png: return IMG_LoadPNG_RW(rw);
    case Kind::Jpg: return IMG_LoadJPG_RW(rw);
    case Kind::Tga: return IMG_LoadTGA_RW(rw);
    default: return nullptr;
  }
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// A whole number as a conversion of the automation runtime gives it: leading and trailing spaces
// allowed, decimals rounded to the nearest, halves to the even one.
bool ToWhole(std::string_view piece, int* out) {
  // The trimmed copy also gives strtod the terminating zero that a string_view does not promise.
  std::string t = Trim(piece);
  if (t.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The whole piece must be used up, so "12a" is refused. The range test comes before the rounding
  // so that the result fits an int.
  if (end != t.c_str() + t.size() || !std::isfinite(v) || std::fabs(v) > 2147483647.0) return false;
  *out = RoundToI32(v);
  return true;
}

}  // namespace

// ---- texture objects

TextureObject::TextureObject(SDL_Surface* pixels) : pixels_(pixels) {
  Registry().insert(this);
  ObjectCreated();
}

// The renderer copy goes first, since dropping it may still send queued sprites. The surface
// belongs to this object and is freed here, so whoever passed it to the constructor must not free
// it.
TextureObject::~TextureObject() {
  DropRendererCopy();
  SDL_FreeSurface(pixels_);
  Registry().erase(this);
  ObjectDestroyed();
}

HRESULT TextureObject::QueryInterface(const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsNullRef(&riid)) {
    *ppv = nullptr;
    return E_POINTER;
  }
  // Both ids yield the same IUnknown pointer, which TextureFromUnknown relies on when it casts
  // back. The caller receives a reference of its own.
  if (riid == IID_IUnknown || riid == IID_VantorTexture) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

uint32_t TextureObject::AddRef() { return ++refs_; }

uint32_t TextureObject::Release() {
  // The count is kept in a local because the object, and refs_ with it, is gone after the delete.
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Returns the copy made earlier when the renderer is the same; for another renderer the old copy
// is destroyed first. The pointer stays owned by this object, so callers must not destroy it. Null
// means no renderer was given or SDL could not make the texture, and the next call tries again.
SDL_Texture* TextureObject::For(SDL_Renderer* renderer) {
  if (renderer == renderer_ && texture_) return texture_;
  DropRendererCopy();
  if (!renderer) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, pixels_);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  // The software renderer samples its triangles by the nearest texel: its copies do the same, so
  // a sprite looks alike whichever way it is drawn.
  SDL_RendererInfo info{};
  bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  SDL_SetTextureScaleMode(t, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  // SDL may place a new texture at a destroyed one's address. The serial lets drawing state that
  // remembers a texture by address tell the two apart.
  GiveTextureSerial(t);
  renderer_ = renderer;
  texture_ = t;
  return t;
}

// Scans the pixels once and remembers the answer; a negative opaque_ means not yet known. The
// pixels must therefore be final before the first call, as a later change would not be noticed.
// Pixels in a format other than ARGB8888 count as not opaque.
bool TextureObject::Opaque() {
  if (opaque_ < 0) {
    opaque_ = pixels_->format->format == SDL_PIXELFORMAT_ARGB8888 ? 1 : 0;
    for (int y = 0; y < pixels_->h && opaque_; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels_->pixels) + y * pixels_->pitch);
      for (int x = 0; x < pixels_->w; ++x)
        if ((row[x] >> 24) != 0xFF) { opaque_ = 0; break; }
    }
  }
  return opaque_ == 1;
}

// Sending the waiting quads has to come before the destroy, because a batch keeps only the
// texture's pointer. Clearing both fields makes a second call harmless and lets For build a new
// copy.
void TextureObject::DropRendererCopy() {
  if (texture_) {
    FlushBatchesUsing(texture_);  // a batch may still hold sprites of it
    SDL_DestroyTexture(texture_);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
}

TextureObject* TextureFromUnknown(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* p = nullptr;
  if (unknown->QueryInterface(IID_VantorTexture, &p) != S_OK || !p) return nullptr;
  // The void pointer was stored from an IUnknown pointer, so it is cast back to that first and
  // only then to the derived class; a direct cast could give a wrong address.
  auto* t = static_cast<TextureObject*>(static_cast<IUnknown*>(p));
  // The result is borrowed: it is valid only while the caller holds its own reference to
  // `unknown`.
  t->Release();  // the caller's own reference keeps it
  return t;
}

// Call this while the renderer still exists, since dropping a copy may draw queued sprites on it.
// The objects stay registered and keep their pixels, so For can make copies for another renderer.
void ReleaseTexturesOf(SDL_Renderer* renderer) {
  if (!renderer) return;
  for (TextureObject* t : Registry())
    if (t->Renderer() == renderer) t->DropRendererCopy();
}

// For a renderer that SDL has already destroyed together with its textures: DropRendererCopy would
// flush to it and destroy the texture a second time.
void ForgetTexturesOf(SDL_Renderer* renderer) {
  if (!renderer) return;
  for (TextureObject* t : Registry())
    if (t->Renderer() == renderer) t->ForgetRendererCopy();
}

long LiveTextures() { return static_cast<long>(Registry().size()); }

// ---- loading

SDL_Surface* LoadPictureMemory(const uint8_t* data, size_t size, std::string_view extension, std::string* error,
                               int maxSide) {
  // Returns a new ARGB8888 surface that the caller must free, or null with the reason in `error`.
  // `data` is needed only during the call.
  if (size == 0) { Fail(error, "Invalid data: the file is empty"); return nullptr; }
  if (IsDds(data, size)) {
    // DDS keeps height at 12 and width at 16, hence the 20 bytes. The test runs before
    // ReadDdsLayout so that DDS obeys the same size limits as the other formats.
    if (size >= 20 && !SizeAcceptable(LE32(data + 16), LE32(data + 12), maxSide)) {
      Fail(error, "Invalid data: DDS picture size is out of range");
      return nullptr;
    }
    DdsLayout layout;
    if (!ReadDdsLayout(data, size, &layout, error)) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) { Fail(error, SDL_GetError()); return nullptr; }
    DecodeDdsPixels(data, layout, static_cast<uint32_t*>(s->pixels), size_t(s->pitch));
    return s;
  }
  Kind kind = Detect(data, size, extension);
  if (!CheckHeader(kind, data, size, maxSide, error)) return nullptr;
  // A plain 24-bit BMP ends here, already in the final format; other BMPs come back null and go on
  // to the library.
  if (kind == Kind::Bmp)
    if (SDL_Surface* plain = DecodePlainBmp(data, size)) return plain;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) { Fail(error, SDL_GetError()); return nullptr; }
  SDL_Surface* loaded = Decode(kind, rw);
  SDL_RWclose(rw);
  if (!loaded) { Fail(error, std::string("Invalid data: ") + IMG_GetError()); return nullptr; }
  // The limits are applied again to what the decoder really produced, not just to what the header
  // stated.
  if (!SizeAcceptable(loaded->w, loaded->h, maxSide)) {
    SDL_FreeSurface(loaded);
    Fail(error, "Invalid data: picture size is out of range");
    return nullptr;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) Fail(error, SDL_GetError());
  return argb;
}

// Reads the whole file and passes its extension on as a hint. The three messages keep a refused
// file, a missing one and a failed read apart.
SDL_Surface* LoadPictureFile(const std::string& path, std::string* error, int maxSide) {
  std::string bytes, refused;
  if (!sys::ReadFileBytes(path, bytes, sys::FileKind::Picture, &refused)) {
    std::error_code ec;
    if (!refused.empty()) Fail(error, "File refused: " + refused);
    else if (!std::filesystem::exists(path, ec)) Fail(error, "File not found: " + path);
    else Fail(error, "Read error: " + path);
    return nullptr;
  }
  std::string_view ext;
  size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  // The dot must come after the last slash, so "a.b/pic" has no extension, while "a.b/pic.tga"
  // gives "tga".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = std::string_view(path).substr(dot + 1);
  return LoadPictureMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ext, error, maxSide);
}

// Works like LoadPictureFile but reads through the mounts, and does not fall back to the disk when
// the name is not found. Names may use either kind of slash, so both are looked for when cutting
// off the extension.
SDL_Surface* LoadMountedPicture(std::string_view name, std::string* error, int maxSide) {
  std::string bytes, why;
  switch (mount::ReadMounted(name, sys::FileKind::Picture, &bytes, &why)) {
    case mount::Found::Read: break;
    case mount::Found::Refused: Fail(error, "File refused: " + why); return nullptr;
    case mount::Found::Failed: Fail(error, "Read error: " + why); return nullptr;
    case mount::Found::None: Fail(error, "File not found: " + std::string(name)); return nullptr;
  }
  std::string_view ext;
  size_t dot = name.find_last_of('.'), slash = name.find_last_of("/\\");
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) ext = name.substr(dot + 1);
  return LoadPictureMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ext, error, maxSide);
}

// Works in place on a surface of 32-bit pixels. The whole pixel is compared, alpha included, so
// the key 0xFF00FF00 matches opaque green but not half-transparent green. Matches become 0, fully
// transparent black.
void ApplyColorKey(SDL_Surface* s, uint32_t key) {
  for (int y = 0; y < s->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if (row[x] == key) row[x] = 0;
  }
}

// Returns a new surface and leaves `src` to the caller; null when the target cannot be made or the
// last stretch fails.
SDL_Surface* ResizePicture(SDL_Surface* src, int width, int height) {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!dst) return nullptr;
  // Several halving passes first so a large reduction still averages every texel.
  SDL_Surface* cur = src;
  // Both sides must still be at least twice the target. From 1000 x 1000 to 200 x 200 the passes
  // give 500, then 250, and the last stretch does the rest; 1000 x 300 to 100 x 200 gets no
  // halving at all.
  while (cur->w >= width * 2 && cur->h >= height * 2) {
    SDL_Surface* half = SDL_CreateRGBSurfaceWithFormat(0, cur->w / 2, cur->h / 2, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!half || SDL_SoftStretchLinear(cur, nullptr, half, nullptr) != 0) {
      if (half) SDL_FreeSurface(half);
      // A failed pass is not fatal: the final stretch starts from the last picture that worked.
      break;
    }
    // Intermediate pictures are freed as they are replaced, but `src` is not ours to free.
    if (cur != src) SDL_FreeSurface(cur);
    cur = half;
  }
  int rc = SDL_SoftStretchLinear(cur, nullptr, dst, nullptr);
  if (cur != src) SDL_FreeSurface(cur);
  if (rc != 0) {
    SDL_FreeSurface(dst);
    return nullptr;
  }
  return dst;
}

// ---- size table

constexpr const char* kSizeTable = "i2do.ini";

// "256x128" gives 256 and 128, and "256X128" the same after lowering. "256" alone sets the width
// and then fails for want of a second piece, so `width` may have been written even when this
// returns false.
bool ParseTextureSize(std::string_view value, int* width, int* height, std::string* error) {
  std::string v = Trim(value);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Pieces in order, as a split at "x" gives them: the width converts before the height is looked up.
  size_t x = v.find('x');
  if (!ToWhole(std::string_view(v).substr(0, x), width)) return Fail(error, "Type mismatch");
  if (x == std::string::npos) return Fail(error, "Subscript out of range");
  std::string_view rest = std::string_view(v).substr(x + 1);
  // A third piece is ignored: "64x32x9" gives 64 by 32.
  if (!ToWhole(rest.substr(0, rest.find('x')), height)) return Fail(error, "Type mismatch");
  return true;
}

std::string ReadTextureSizeValue(std::string_view name) {
  std::string bytes, why;
  // A mounted table takes the place of the application's own. If it is there but refused or
  // unreadable, the result is empty and the other table is not tried; only a table that is not
  // mounted leads on to the application's file.
  switch (mount::ReadMounted(kSizeTable, sys::FileKind::Text, &bytes, &why)) {
    case mount::Found::Read: return sys::IniGet(bytes, "file_texture_sizes", name);
    case mount::Found::Refused: LogRefusal(why); return {};
    case mount::Found::Failed: WriteLog("Error reading " + std::string(kSizeTable) + " : " + why); return {};
    case mount::Found::None: break;
  }
  std::string refused;
  std::string value = sys::ReadIniValue("file_texture_sizes", name, AppFile(kSizeTable), &refused);
  LogRefusal(refused);
  return value;
}

// False with an empty `error` means there is no table or no value for the name; false with a
// message means the value is malformed. Both sizes are -1 whenever it returns false.
bool GetTextureSize(std::string_view name, int* width, int* height, std::string* error) {
  *width = *height = -1;
  if (error) error->clear();
  if (!mount::Has(kSizeTable) && !FileExistsInApp(kSizeTable)) return false;
  std::string value = ReadTextureSizeValue(name);
  if (value.empty()) return false;
  // Parsed into locals so that a width read before a bad height does not reach the caller.
  int w, h;
  if (!ParseTextureSize(value, &w, &h, error)) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace vantor
