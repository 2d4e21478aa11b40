/*
 * Finds the program's own folders and the user's folders, and tests or creates folders. The user's
 * folders come from chains of fallbacks that end in a path under the home, or in an empty string
 * when no home is known, so callers have to test for empty before they append a file name. Nothing
 * is cached: the environment and the file system are asked again on each call.
 */
#include "places.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "atomic_file.h"
#include "system.h"

namespace sys {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// With no usable variable and a home of /home/u, ".config" gives /home/u/.config. Without a home
// the result stays empty rather than turning into a path at the root.
std::string XdgHome(const char* variable, const char* underHome) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + underHome;
}

}  // namespace

std::string ProgramName() {
  std::string f = ModuleFileName();
  auto slash = f.rfind('/');
  std::string name = slash == std::string::npos ? f : f.substr(slash + 1);
  return name.empty() ? std::string("vantor") : name;
}

std::string ApplicationFolder(std::string_view kit) {
  std::string bin = ProgramFolder();
#ifdef KV_DATA_FROM_BIN
  // KV_DATA_FROM_BIN is the data root relative to the programs' folder, e.g. "../share".
  std::error_code ec;
  // A program in /usr/bin with "../share" and the kit "karvola" gives /usr/bin/../share/karvola,
  // returned as /usr/share/karvola if that folder exists; otherwise the program's folder is the
  // answer.
  std::filesystem::path data = std::filesystem::path(bin) / KV_DATA_FROM_BIN / std::string(kit);
  if (std::filesystem::is_directory(data, ec)) return data.lexically_normal().string();
#else
  (void)kit;
#endif
  return bin;
}

// An empty HOME counts as unset and leads to the password database.
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string UserStateHome() { return XdgHome("XDG_STATE_HOME", ".local/state"); }
std::string UserDataHome() { return XdgHome("XDG_DATA_HOME", ".local/share"); }

std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home) {
  std::string found;
  // Shell syntax as xdg-user-dirs-update writes it: XDG_PICTURES_DIR="$HOME/Pictures". The
  // last assignment wins, as when the shell sources the file.
  size_t pos = 0;
  // A last line without a newline is still read: end becomes the text's size, and pos then steps
  // past it and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    if (line.substr(0, key.size()) != key) continue;
    std::string_view value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string path;
    for (size_t i = 0; i < value.size(); ++i) {  // \" and \\ stand for the character itself
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      path += value[i];
    }
    // Only a whole $HOME is replaced: with home /home/u, "$HOME/Bilder" becomes /home/u/Bilder,
    // while "$HOMEX/a" is left alone and then dropped as not absolute. A dropped line keeps the
    // value found earlier.
    if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/')) {
      if (home.empty()) continue;
      path = home + path.substr(5);
    }
    if (path.empty() || path[0] != '/') continue;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The home itself means "no pictures folder" to xdg-user-dirs.
    found = path == home ? std::string() : path;
  }
  return found;
}

std::string UserPicturesFolder() {
  std::string home = HomeFolder();
  std::string config = XdgHome("XDG_CONFIG_HOME", ".config");
  std::string bytes;
  if (!config.empty() && ReadFileBytes(config + "/user-dirs.dirs", bytes)) {
    std::string dir = PicturesDirFromUserDirs(bytes, home);
    if (!dir.empty()) return dir;
  }
  std::string env = Env("XDG_PICTURES_DIR");
  if (!env.empty() && env[0] == '/') return env;
  return home.empty() ? std::string() : home + "/Pictures";
}

// Creating an entry needs search permission on the folder as well as write permission, hence both
// bits.
bool FolderWritable(const std::string& folder) {
  // The effective ids decide, and a read-only mount refuses even root.
  return !folder.empty() && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  std::string path;
  size_t pos = 0;
  // Each turn makes one longer prefix: "/a/b" gives "/a", then, when no slash is left, the whole
  // "/a/b". Searching from pos + 1 skips a leading slash.
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also what mkdir reports for a plain file of that name, so the end result is checked
  // to be a folder.
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sys
