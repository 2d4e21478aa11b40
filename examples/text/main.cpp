// Text two ways: the engine's bitmap font (a picture of letters, drawn with DrawText) and the
// system's fonts (found by name through fontconfig, drawn with DrawFont).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

// The folder the program lies in: its pictures and sounds are there, and the engine writes its
// log and screenshots there.
static std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// "--frames N" ends the program after N frames (the kit's tests run it that way); 0 runs until
// the window closes or Escape is pressed.
static long FrameLimit(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--frames") return std::strtol(argv[i + 1], nullptr, 10);
  return 0;
}

int main(int argc, char** argv) {
  const long frames = FrameLimit(argc, argv);
  try {
    vantor::Window window("Vantor example: text", 640, 480);
    vantor::Engine engine;
    if (!engine.Vantor_Start(window.Handle(), ProgramFolder(), 640, 480)) {
      std::fprintf(stderr, "the engine did not start; see log.txt\n");
      return 1;
    }
    // The bitmap font: its letter cells are described by font.ini (written with defaults when missing).
    vantor::Texture letters = engine.CreateTexture("letters.png");
    // System fonts by key: a face name and a size in points; a missing face falls back to the
    // closest one the system has (the log says which).
    engine.CreateFont("title", "DejaVu Sans", 28, true);
    engine.CreateFont("body", "DejaVu Serif", 14);

    for (long frame = 0; !window.CloseRequested() && (frames == 0 || frame < frames); ++frame) {
      if (engine.GetKeyDown(vantor::DIK_ESCAPE)) break;
      engine.ClearScreen();
      engine.DrawFont("title", 0, 20, 640, 50, "Hello, Vantor", vantor::defaults::DrawFont::fntColor, 1);  // 1: centred
      engine.DrawFont("body", 40, 100, 560, 120,
                      "System fonts wrap long lines at word boundaries to fit the rectangle they are given.",
                      static_cast<int32_t>(0xFFFFD080));  // ARGB: opaque light orange
      engine.DrawText(letters, "SCORE 1200", 40, 300);
      engine.DrawText(letters, "BIG", 40, 360, 2.0f, 0, 100, 80, 255, 80);  // twice the size, green
      engine.RenderAll();
    }
    if (frames) engine.SaveScreenshot();
    engine.Vantor_Unload();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
