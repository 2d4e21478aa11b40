#include "module.h"

#include <atomic>
#include <cstdio>
#include <cctype>
#include <filesystem>

#include "system.h"

namespace vantor {
namespace {
std::atomic<long> g_objects{0};
}

ModuleState& Module() {
  static ModuleState state;
  return state;
}

std::string AppFile(std::string_view name) { return sys::ResolvePath(Module().AppPath, name); }

void WriteLog(std::string_view text, std::string_view logFile) {
  std::string path = logFile.empty() ? AppFile("log.txt") : AppFile(logFile);
  // Opened and closed on every line so nothing is lost if the program dies.
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
  }
}

bool FileExistsInApp(std::string_view name) {
  std::error_code ec;
  if (std::filesystem::exists(AppFile(name), ec)) return true;
  // "As given" is relative to the current folder, with the same path rule.
  if (!name.empty() && std::filesystem::exists(sys::ResolvePath("", name), ec)) return true;
  std::string lower(name);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "i2do.ini") WriteLog("File is missing : " + Module().AppPath + "/" + std::string(name));
  return false;
}

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }
long LiveObjects() { return g_objects.load(); }

}  // namespace vantor
