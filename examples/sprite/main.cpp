// A window with a ball that moves under the arrow keys. Escape or closing the window ends it;
// S saves a screenshot (screenshotNNN.bmp beside the program).
#include <algorithm>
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
    vantor::Window window("Vantor example: sprite", 640, 480);
    vantor::Engine engine;
    vantor::Extra extra;
    if (!engine.Vantor_Start(window.Handle(), ProgramFolder(), 640, 480)) {
      std::fprintf(stderr, "the engine did not start; see log.txt\n");
      return 1;
    }
    extra.SetFPSLimit(60);
    vantor::Texture ball = engine.CreateTexture("ball.png");

    float x = 304, y = 224;  // top-left corner of the 32 x 32 ball: the middle of the screen
    const float speed = 4;
    for (long frame = 0; !window.CloseRequested() && (frames == 0 || frame < frames); ++frame) {
      if (engine.GetKeyDown(vantor::DIK_ESCAPE)) break;
      if (engine.GetKeyDown(vantor::DIK_LEFT)) x -= speed;
      if (engine.GetKeyDown(vantor::DIK_RIGHT)) x += speed;
      if (engine.GetKeyDown(vantor::DIK_UP)) y -= speed;
      if (engine.GetKeyDown(vantor::DIK_DOWN)) y += speed;
      x = std::clamp(x, 0.0f, 640.0f - 32);  // the ball stays on the screen
      y = std::clamp(y, 0.0f, 480.0f - 32);
      if (engine.GetKeyPressed(vantor::DIK_S)) engine.SaveScreenshot();

      engine.ClearScreen(0, 0, 64);  // dark blue
      engine.Draw(ball, x, y, 32, 32);
      engine.RenderAll();  // shows the frame and waits for the next one
    }
    if (frames) engine.SaveScreenshot();  // the tests check the last frame
    engine.Vantor_Unload();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
