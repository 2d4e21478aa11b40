// An archive: pack two files into example.pak, open it again, list and extract its entries.
// Archives hold a game's files in one; the Lodebox explorer and lodepak read the same format.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <fstream>

#include <vantor/vantor.hpp>

// The folder the program lies in: the engine's relative file names are taken there.
static std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

namespace fs = std::filesystem;

int main() {
  try {
    const fs::path folder = ProgramFolder();
    // The engine's relative file names are relative to the application folder, which a start
    // sets; without a window, the sound side's start is enough.
    vantor::Engine engine;
    engine.Vantor_Start_OnlySound(0, folder.string());
    vantor::Extra extra;

    std::ofstream(folder / "level1.txt") << "walls: 12\nzombies: 40\n";
    std::ofstream(folder / "readme.txt") << "Packed by the Vantor archive example.\n";
    std::ofstream(folder / "example.pak", std::ios::trunc);  // an empty archive to add to

    if (!extra.PAK_OpenPAK("example.pak")) return std::fprintf(stderr, "cannot open example.pak\n"), 1;
    extra.PAK_AddFile((folder / "level1.txt").string(), "levels\\level1.txt");  // stored as level1.txt
    extra.PAK_AddFile((folder / "readme.txt").string());
    std::printf("example.pak holds %d files\n", extra.PAK_FileCount());

    // Read it back: open again, take one entry out under another name, then every entry.
    if (!extra.PAK_OpenPAK("example.pak")) return std::fprintf(stderr, "cannot reopen example.pak\n"), 1;
    if (!extra.PAK_ExtractFile("level1.txt", "level1-copy.txt"))
      return std::fprintf(stderr, "level1.txt is not in the archive\n"), 1;
    if (!extra.PAK_ExtractAll("unpacked")) return std::fprintf(stderr, "extracting failed; see log.txt\n"), 1;
    for (const std::string& name : extra.FilesInFolder("unpacked")) std::printf("unpacked/%s\n", name.c_str());
    engine.Vantor_Unload();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
