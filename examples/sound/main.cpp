// A sound effect and music: the effect (a WAV) plays each time Space is pressed, the music (an
// MP3) plays from the start. Without a window the engine can start its sound side alone.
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
    vantor::Window window("Vantor example: sound", 320, 200);
    vantor::Engine engine;
    vantor::Extra extra;
    if (!engine.Vantor_Start(window.Handle(), ProgramFolder(), 320, 200)) {
      std::fprintf(stderr, "the engine did not start; see log.txt\n");
      return 1;
    }
    extra.SetFPSLimit(50);

    engine.CreateSound("beep", "beep.wav");  // sounds are named by the caller
    vantor::MP3Player music;
    if (!music.LoadMP3("tune.mp3")) {
      std::fprintf(stderr, "tune.mp3 did not load; see log.txt\n");
      return 1;
    }
    std::printf("tune.mp3 lasts %d s\n", music.GetDuration());
    music.SetVolume(80);
    music.PlayMP3(true);         // from the start
    engine.SoundPlay("beep");    // once, full volume, centre
    engine.SoundPlay("beep", false, 60, -5000);  // quieter, towards the left

    for (long frame = 0; !window.CloseRequested() && (frames == 0 || frame < frames); ++frame) {
      if (engine.GetKeyDown(vantor::DIK_ESCAPE)) break;
      if (engine.GetKeyPressed(vantor::DIK_SPACE)) engine.SoundPlay("beep");
      engine.ClearScreen(0, 48, 0);
      engine.RenderAll();
    }
    std::printf("music at %d s\n", music.GetCurrentPosition());
    music.StopMP3();
    engine.SoundStop();  // every sound
    engine.Vantor_Unload();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
