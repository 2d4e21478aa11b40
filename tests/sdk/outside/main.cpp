// Starts the engine on a hidden window, draws one red sprite and checks the frame it showed.
// Exits 0 and prints "outside: ok" when the installed library works.
#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Turns a reason into a line on stderr and exit code 1, so that main can leave at the first failed
// check with one return. A vantor::Error thrown by the wrapper ends up here too, through the catch
// in main.
static int Fail(const std::string& why) {
  std::fprintf(stderr, "outside: %s\n", why.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: outside <folder>");
  fs::path app = argv[1];
  try {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFFFF0000);
    SDL_SaveBMP(s, (app / "red.bmp").c_str());
    SDL_FreeSurface(s);

    vantor::Window window("outside", 64, 64);
    vantor::Engine engine;
    if (engine.Version() != "Vantor Engine v0.9.23") return Fail("version " + engine.Version());
    if (!engine.Vantor_Start(window.Handle(), app.string(), 64, 64)) return Fail("Vantor_Start");
    vantor::Texture red = engine.CreateTexture("red.bmp");
    if (!red) return Fail("red.bmp did not load");
    engine.ClearScreen();
    engine.Draw(red, 10, 10, 8, 8);
    engine.RenderAll();
    engine.SaveScreenshot();
    engine.Vantor_Unload();

    SDL_Surface* shot = SDL_LoadBMP((app / "screenshot001.bmp").c_str());
    if (!shot) return Fail("no screenshot");
    // The loaded picture's pixel format is up to the BMP, so it is converted to 32 bits before
    // being read as Uint32.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    // The pitch is in bytes, hence the division by 4; the mask drops alpha.
    auto pixel = [&](int x, int y) { return static_cast<Uint32*>(rgb->pixels)[y * rgb->pitch / 4 + x] & 0xFFFFFF; };
    // The sprite covers 10 to 17 both ways, so (13, 13) is inside it and (40, 40) shows the
    // cleared background.
    Uint32 inside = pixel(13, 13), outside = pixel(40, 40);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(shot);
    if (inside != 0xFF0000 || outside != 0) return Fail("sprite pixels wrong");

    vantor::Extra extra;
    if (extra.EnDeCode(extra.EnDeCode("round trip")) != "round trip") return Fail("EnDeCode");
  } catch (const vantor::Error& e) {
    return Fail(e.what());
  }
  std::printf("outside: ok\n");
  return 0;
}
