// Archive operations on the one open archive of the process, over the archive core (pak.h).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "extra/object.h"
#include "module.h"
#include "pak.h"
#include "system.h"

extern char** environ;

namespace vantor {

// Run-time errors a file-system failure reaches the caller as (Automation's numbering).
constexpr HRESULT CTL_E_PATHFILEACCESSERROR = static_cast<HRESULT>(0x800A004Bu);  // 75
constexpr HRESULT CTL_E_PATHNOTFOUND = static_cast<HRESULT>(0x800A004Cu);         // 76

namespace {

pak::PakArchive& Pak() {
  static pak::PakArchive archive = [] {
    pak::PakArchive a;
    a.Log = [](const std::string& line) { WriteLog(line); };
    return a;
  }();
  return archive;
}

VARIANT_BOOL Vb(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
bool Flag(const VARIANT_BOOL* p) { return p && *p != VARIANT_FALSE; }

void SetBstr(BSTR* p, std::string_view text) {
  if (!p) return;
  SysFreeString(*p);
  *p = SysAllocString(text);
}

// The path rule with AppPath as the base: absolute as it is, anything else under AppPath.
std::string InApp(std::string_view path) { return sys::ResolvePath(Module().AppPath, path); }

// Which run-time error a failed write to `target` is: a missing folder or anything else.
HRESULT WriteError(const std::string& target) {
  auto cut = target.find_last_of('/');
  std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : target.substr(0, cut));
  struct stat st {};
  return (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ? CTL_E_PATHNOTFOUND : CTL_E_PATHFILEACCESSERROR;
}

std::string CutAtNul(std::string_view text) { return pak::CutAtNul(text); }

// The open-file dialog: zenity, started without a shell. No display or no zenity is a cancel.
std::string RunOpenDialog(const std::string& title, const std::string& folder) {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!w || !*w)) return {};
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  std::string titleArg = "--title=" + (title.empty() ? std::string("Open File") : title);
  std::string fileArg = "--filename=" + folder + (folder.empty() || folder.back() == '/' ? "" : "/");
  std::vector<char*> argv{const_cast<char*>("zenity"), const_cast<char*>("--file-selection"), titleArg.data(),
                          fileArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string chosen;
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      chosen.append(buf, size_t(n));
    }
  }
  ::close(out[0]);
  if (rc != 0) return {};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  return chosen;
}

// What the dialog gives back: up to its first NUL, spaces trimmed.
std::string DialogAnswer(const std::string& title, const std::string& folder) {
  return pak::TrimSpaces(CutAtNul(RunOpenDialog(title, folder)));
}

// Opens `path` as the archive; the previous one stays open unless the new one was read.
HRESULT OpenArchive(const std::string& path, VARIANT_BOOL* result) {
  pak::PakArchive next;
  next.Log = Pak().Log;
  next.PakPath = path;
  if (!pak::LoadPakIndex(next)) return CTL_E_PATHFILEACCESSERROR;
  Pak() = std::move(next);
  *result = VARIANT_TRUE;
  return S_OK;
}


// One folder level; an existing folder or a missing parent is not reported. A leading '\' means
// "under AppPath", as does any path that is not absolute.
void MakeFolder(std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.front() == '\\') p = pak::TrimSpaces(p.substr(1));
  if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  std::string native = sys::IsAbsolutePath(p) ? sys::NativePath(p) : InApp(p);
  ::mkdir(native.c_str(), 0777);
}

}  // namespace

HRESULT ExtraObject::PAK_OpenPAK(BSTR FileName, VARIANT_BOOL* ShowDialog, BSTR Title, BSTR DialogOpenFolder,
                                 VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  std::string path;
  if (!Flag(ShowDialog)) {
    path = AppFile(BstrView(FileName));  // the user's copy first when the program is installed
  } else {
    path = DialogAnswer(BstrToString(Title), InApp(BstrView(DialogOpenFolder)));
    if (path.empty()) {
      WriteLog("File is missing : " + Module().AppPath + "/");
      return S_OK;
    }
    path = sys::NativePath(path);
  }
  if (!FileExistsInApp(path)) return S_OK;
  return OpenArchive(path, result);
}

HRESULT ExtraObject::ShowOpenDialog(BSTR Title, BSTR* openFolder, BSTR* result) {
  if (!result) return E_POINTER;
  std::string folder = InApp(openFolder ? BstrView(*openFolder) : std::string_view());
  SetBstr(openFolder, folder);
  SetBstr(result, DialogAnswer(BstrToString(Title), folder));
  return S_OK;
}

HRESULT ExtraObject::PAK_AddFile(BSTR FileName, BSTR* FileRename, VARIANT_BOOL* ErrorReportMsgBox,
                                 VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  pak::PakArchive& a = Pak();
  if (!a.IsOpen()) return S_OK;
  const std::string source = BstrToString(FileName);
  std::string rename = FileRename ? BstrToString(*FileRename) : std::string();
  if (rename.empty()) {
    rename = source;
    SetBstr(FileRename, rename);
  }
  const std::string stored = pak::StoredNameOf(rename);
  if (pak::IsDuplicate(a, stored)) {
    if (Flag(ErrorReportMsgBox)) ShowMessageBox("File already exists : " + pak::FileNameOnly(source), "Error!", sys::MB_OK);
    return S_OK;
  }
  // The source is taken as given (relative to the current folder), never created, and streamed
  // into the archive (its size costs no memory).
  *result = Vb(pak::AppendFile(a, stored, sys::ResolvePath("", source)));
  return S_OK;
}

HRESULT ExtraObject::PAK_ExtractFile(BSTR FileName_inPAK, BSTR DifferentFileName, VARIANT_BOOL* NotifyResult,
                                     VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  pak::PakArchive& a = Pak();
  if (!a.IsOpen()) {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  const std::string name = pak::LookupKey(BstrView(FileName_inPAK));
  const bool ownTarget = SysStringLen(DifferentFileName) > 0;
  const std::string target = ownTarget ? BstrToString(DifferentFileName) : name;
  const int pos = pak::FindForExtract(a, name);
  if (pos < 0) {
    if (Flag(NotifyResult)) ShowMessageBox("Error: " + target, "File Extraction", sys::MB_OK);
    *result = VARIANT_FALSE;
    return S_OK;
  }
  // Without a target of the caller's, the name found in the archive must stay a plain file name.
  if (!ownTarget && !pak::IsSafeEntryName(name)) {
    WriteLog("PAK - Refused to extract '" + name + "' : not a plain file name");
    *result = VARIANT_FALSE;
    return S_OK;
  }
  const std::string path = AppWriteFile(target, false);
  // Refusals (the target is the archive itself, the archive changed on disk) are logged and
  // give false; only a failing write is a run-time error.
  if (!pak::CheckUnchanged(a, "extract from")) {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  if (pak::IsArchiveItself(a, path)) {
    WriteLog("PAK - Refused to extract " + name + " to " + path +
             " : that is the open archive itself, which it would replace");
    *result = VARIANT_FALSE;
    return S_OK;
  }
  if (!pak::ExtractEntryTo(a, pos, path)) return WriteError(path);
  if (Flag(NotifyResult)) ShowMessageBox("Done!", "File Extraction", sys::MB_OK);
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT ExtraObject::PAK_ExtractAll(BSTR FilesPath, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  pak::PakArchive& a = Pak();
  if (!a.IsOpen()) return S_OK;
  std::string given = BstrToString(FilesPath);
  // A relative folder is under AppPath, or under the user's data folder when the program is
  // installed; "\data" is relative too.
  std::string folder = given.empty() ? (UserFilesInUse() ? AppWriteFile(".", false) : InApp(given))
                                     : AppWriteFile(given, false);
  if (folder.empty() || folder.back() != '/') folder += '/';
  MakeFolder(folder);
  bool every = true;
  for (size_t i = 0; i < a.PakIndex.size(); ++i) {
    const pak::PakEntry& e = a.PakIndex[i];
    if (e.IsFree()) continue;
    // A second entry of one name: the first is the one extraction finds, so it is the one kept.
    if (pak::IsShadowed(a, int(i))) {
      WriteLog("PAK - Skipped " + e.StoredName + " : an earlier entry has the name " + e.LookupName);
      continue;
    }
    // The one entry that would replace the open archive is refused; the others are written.
    if (pak::IsSafeEntryName(e.LookupName) && pak::IsArchiveItself(a, folder + e.LookupName)) {
      WriteLog("PAK - Refused to extract " + e.LookupName + " to " + folder + e.LookupName +
               " : that is the open archive itself, which it would replace");
      every = false;
      continue;
    }
    // One that cannot be written is reported; the others are still written.
    if (!pak::ExtractEntryInto(a, int(i), folder)) {
      WriteLog("PAK - Error Extracting All files : " + folder + " '&' " + e.LookupName);
      every = false;
    }
  }
  *result = Vb(every);
  return S_OK;
}

HRESULT ExtraObject::PAK_DeleteFile(BSTR FileName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  pak::PakArchive& a = Pak();
  if (!a.IsOpen()) {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  // A file that is not a clean archive, or that changed on disk, is never rewritten: the
  // refusal is logged and the result is false.
  if (a.ReadOnly()) {
    WriteLog("PAK - Cannot delete from " + a.PakPath + " : it is open read-only because " + pak::ProblemText(a.Parse));
    *result = VARIANT_FALSE;
    return S_OK;
  }
  const int pos = pak::FindForDelete(a, BstrView(FileName));
  // Nothing to delete changes nothing on disk; the result stays true.
  if (pos < 0) {
    *result = VARIANT_TRUE;
    return S_OK;
  }
  if (!pak::CheckUnchanged(a, "delete from")) {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  if (!pak::DeleteEntryAt(a, pos)) {
    // Another program changed the archive after the check above: refused as that check
    // refuses (the core logged why), not as a failure of the file.
    if (!pak::StillAsOpened(a)) {
      *result = VARIANT_FALSE;
      return S_OK;
    }
    return CTL_E_PATHFILEACCESSERROR;
  }
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT ExtraObject::PAK_FileCount(int16_t* result) {
  if (!result) return E_POINTER;
  const pak::PakArchive& a = Pak();
  *result = a.IsOpen() ? int16_t(std::min(pak::LiveCount(a), int(pak::MaxEntries))) : int16_t(0);
  return S_OK;
}

}  // namespace vantor
