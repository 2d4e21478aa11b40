// A ship that flies under the first gamepad's left stick (or the arrow keys), drawn from a
// picture inside an archive, with a frame around the field and a line back to the middle.
// F11 (or the pad's Start button) switches full screen; Escape, the pad's Back button or closing
// the window ends it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

// The folder the program lies in: pictures.pak is there, and the engine writes its log there.
static std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// "--frames N" ends the program after N frames (the kit's tests run it that way).
static long FrameLimit(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--frames") return std::strtol(argv[i + 1], nullptr, 10);
  return 0;
}

int main(int argc, char** argv) {
  const long frames = FrameLimit(argc, argv);
  constexpr float kWidth = 640, kHeight = 480, kSpeed = 240;  // pixels a second at full tilt
  try {
    vantor::Window window("Vantor example: pad", static_cast<int>(kWidth), static_cast<int>(kHeight));
    vantor::Engine engine;
    vantor::Extra extra;
    if (!engine.Vantor_Start(window.Handle(), ProgramFolder(), kWidth, kHeight)) {
      std::fprintf(stderr, "the engine did not start; see log.txt\n");
      return 1;
    }
    extra.SetFPSLimit(60);
    // The picture is read straight from the archive: there is no ship.png on disk.
    if (!engine.MountArchive("pictures.pak")) {
      std::fprintf(stderr, "pictures.pak did not mount; see log.txt\n");
      return 1;
    }
    vantor::Texture ship = engine.CreateTexture("ship.png");
    const float w = static_cast<float>(engine.TextureWidth(ship)), h = static_cast<float>(engine.TextureHeight(ship));

    float x = (kWidth - w) / 2, y = (kHeight - h) / 2;
    for (long frame = 0; !window.CloseRequested() && (frames == 0 || frame < frames); ++frame) {
      const bool pad = engine.GetPadCount() > 0;
      if (engine.GetKeyDown(vantor::DIK_ESCAPE) || (pad && engine.GetPadButtonPressed(0, vantor::PAD_BACK))) break;
      if (engine.GetKeyPressed(vantor::DIK_F11) || (pad && engine.GetPadButtonPressed(0, vantor::PAD_START)))
        engine.SetFullScreen(!engine.IsFullScreen());

      float dx = 0, dy = 0;
      if (pad) {
        dx = engine.GetPadAxis(0, vantor::PAD_AXIS_LEFTX);
        dy = engine.GetPadAxis(0, vantor::PAD_AXIS_LEFTY);
      }
      if (engine.GetKeyDown(vantor::DIK_LEFT)) dx = -1;
      if (engine.GetKeyDown(vantor::DIK_RIGHT)) dx = 1;
      if (engine.GetKeyDown(vantor::DIK_UP)) dy = -1;
      if (engine.GetKeyDown(vantor::DIK_DOWN)) dy = 1;
      const float step = kSpeed * engine.GetFrameTime();  // the same speed at any frame rate
      x = std::clamp(x + dx * step, 8.0f, kWidth - 8 - w);
      y = std::clamp(y + dy * step, 8.0f, kHeight - 8 - h);

      engine.ClearScreen(0, 0, 48);
      engine.DrawRect(4, 4, kWidth - 8, kHeight - 8, 0xFFFFC040, false);  // the field's frame
      engine.DrawLine(kWidth / 2, kHeight / 2, x + w / 2, y + h / 2, 0x80FFFFFF);
      engine.Draw(ship, x, y, w, h);
      engine.RenderAll();
    }
    if (frames) engine.SaveScreenshot();  // the tests check the last frame
    engine.Vantor_Unload();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
