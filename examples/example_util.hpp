// What every example shares: its application folder (the folder the program lies in, where its
// pictures and sounds are) and the "--frames N" option that ends it after N frames (the tests
// run the examples that way, without a person at the keys).
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace example {

inline std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// The number after --frames, or 0: run until the window closes or Escape is pressed.
inline long FrameLimit(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--frames") return std::strtol(argv[i + 1], nullptr, 10);
  return 0;
}

}  // namespace example
