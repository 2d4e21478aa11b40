#include "module.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <filesystem>

#include "places.h"
#include "regular_file.h"
#include "system.h"

namespace vantor {
namespace {
std::atomic<long> g_objects{0};
}

ModuleState& Module() {
  static ModuleState state;
  return state;
}

namespace {

// The user's folder for this program under an XDG base folder, or empty without a home.
std::string UserFolder(const std::string& base) { return base.empty() ? base : base + "/" + sys::ProgramName(); }

// `name` under the user's folder `folder`, its own folder created; empty when `folder` is.
std::string InUserFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return folder;
  std::string path = sys::ResolvePath(folder, name);
  sys::MakeFolders(std::filesystem::path(path).parent_path().string());
  return path;
}

bool Redirected(std::string_view name) { return !name.empty() && !sys::IsAbsolutePath(name) && UserFilesInUse(); }

}  // namespace

bool UserFilesInUse() {
  std::string app = sys::NativePath(Module().AppPath);
  if (app.empty()) app.push_back('/');  // "" + "\\x" names the root
  std::error_code ec;
  // A folder that is not there is no installed program: writes fail there as they always did.
  return std::filesystem::is_directory(app, ec) && !sys::FolderWritable(app);
}

std::string AppFile(std::string_view name) {
  std::string inApp = sys::ResolvePath(Module().AppPath, name);
  if (!Redirected(name)) return inApp;
  std::string data = UserFolder(sys::UserDataHome());
  if (data.empty()) return inApp;
  std::string mine = sys::ResolvePath(data, name);
  std::error_code ec;
  return std::filesystem::exists(mine, ec) ? mine : inApp;
}

std::string AppWriteFile(std::string_view name, bool keepContents) {
  std::string inApp = sys::ResolvePath(Module().AppPath, name);
  if (!Redirected(name)) return inApp;
  std::string mine = InUserFolder(UserFolder(sys::UserDataHome()), name);
  if (mine.empty()) return inApp;
  std::error_code ec;
  if (keepContents && !std::filesystem::exists(mine, ec) && std::filesystem::is_regular_file(inApp, ec)) {
    std::filesystem::copy_file(inApp, mine, ec);
    // The copy must be the user's to change, whatever the installed file's mode.
    std::filesystem::permissions(mine, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  }
  return mine;
}

std::string ScreenshotFolder() {
  std::string folder = sys::NativePath(Module().AppPath);
  if (UserFilesInUse()) {
    std::string pictures = sys::UserPicturesFolder();
    if (!pictures.empty()) {
      folder = pictures + "/" + sys::ProgramName();
      // Pictures are there to be shown and shared: the desktop's usual mode, not a private one.
      sys::MakeFolders(folder, 0777);
    }
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void WriteLog(std::string_view text, std::string_view logFile) {
  std::string_view name = logFile.empty() ? std::string_view("log.txt") : logFile;
  std::string path;
  if (Redirected(name)) path = InUserFolder(UserFolder(sys::UserStateHome()), name);
  if (path.empty()) path = sys::ResolvePath(Module().AppPath, name);
  // Opened and closed on every line so nothing is lost if the program dies.
  std::string refused;
  int fd = sys::OpenRegularFileForAppend(path, &refused);
  if (fd < 0) {
    // A log that is no regular file (a FIFO would stall every line) cannot say so itself.
    if (!refused.empty()) std::fprintf(stderr, "vantor: log refused: %s\n", refused.c_str());
    return;
  }
  std::string line(text);
  line += "\r\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void LogRefusal(const std::string& refused) {
  if (!refused.empty()) WriteLog("File refused : " + refused);
}

bool ReadAppFileBytes(const std::string& path, sys::FileKind kind, std::string& out) {
  std::string refused;
  bool ok = sys::ReadFileBytes(path, out, kind, &refused);
  LogRefusal(refused);
  return ok;
}

int ShowMessageBox(const std::string& text, const std::string& title, int kind) {
  if (sys::DialogsDisabled()) {
    std::string flat = text;
    for (char& c : flat)
      if (c == '\r' || c == '\n') c = ' ';
    WriteLog("Message box [" + title + "] " + flat);
  }
  return sys::MessageBox(text, title, kind);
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
