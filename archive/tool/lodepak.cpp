// lodepak: the archive format from the command line, through the same core as the engine and
// the explorer. Exit 0 on success, 1 when an operation is refused or fails, 2 on bad usage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "pak.h"

namespace fs = std::filesystem;

namespace {

// Turns one command line into one archive operation and an exit status. main answers help and
// version requests itself, then Parse fills an Options or returns the usage status, Tool::Open
// loads the index, and one command function works on both. Commands address entries by position in
// the loaded index, which Tool::Find supplies for names typed by the user. Work on several files
// goes on after a failure and keeps the failed status for the end. Messages and progress go to
// standard error, so standard output carries just the results and can be piped.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr const char* kVersion = "1.0.0";

const char* kHelp =
    "usage: lodepak COMMAND ARCHIVE [OPTIONS] [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE [-l] [-0]         print the name of every file in the archive\n"
    "                                   -l  also its size and its stored name with folders\n"
    "                                   -0  end each line with a NUL byte (for xargs -0)\n"
    "  count ARCHIVE                  print how many files the archive holds\n"
    "  add ARCHIVE [-r] FILE...       add files under their relative path, cleaned (no leading\n"
    "                                 '/', no '..'; folders with '\\')\n"
    "                                   -r  add folders with everything in them\n"
    "  add ARCHIVE FILE --as NAME     add one file under NAME exactly\n"
    "  extract ARCHIVE NAME [--to PATH] [-f]\n"
    "                                 write one file out: to its name in the current folder,\n"
    "                                 to PATH (a folder receives it by its name), or with\n"
    "                                 '--to -' to standard output\n"
    "  extract-all ARCHIVE [DIR] [-f]\n"
    "                                 write every file into DIR (default: the current folder)\n"
    "  delete ARCHIVE NAME...         take files out of the archive\n"
    "\n"
    "Options:\n"
    "  -f, --force    let extract and extract-all replace files that exist\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             every argument after it is a name, also one starting with '-'\n"
    "\n"
    "Names are matched without regard to letter case; the first entry of a name is the one\n"
    "found. A missing archive is created by 'add'. A file that is not a clean archive is read\n"
    "but never written. Progress is shown on a terminal for work that takes a while.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a file could not be read or written, or an operation was refused (the message says why)\n"
    "  2  bad usage\n";

// Every message: "lodepak: " and one line. Control bytes in names (a newline, an escape) are
// shown as \n, \t or \xHH so that a name can neither break the line nor drive the terminal.
std::string Escaped(const std::string& text) {
  // The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 names, do not turn
  // negative and fall under the 0x20 test; they pass unchanged. An escape byte, 0x1b, becomes the
  // four characters \x1b.
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else shown += char(c);
  }
  return shown;
}

// Serves both for the tool's own messages and as the archive's Log callback. It drops a leading
// "PAK - " and lowers a first capital, so "PAK - Cannot open" reads "lodepak: cannot open".
// Escaping comes last, which leaves the newline added here as the one real line break.
void Say(const std::string& line) {
  std::string l = line;
  if (l.rfind("PAK - ", 0) == 0) l.erase(0, 6);
  if (!l.empty() && l[0] >= 'A' && l[0] <= 'Z') l[0] = char(l[0] - 'A' + 'a');
  std::cerr << "lodepak: " << Escaped(l) << "\n";
}

// Hands back the usage status so that Parse can report and leave in a single return statement.
int Usage(const std::string& why) {
  Say(why);
  std::cerr << "Try 'lodepak --help' for more information.\n";
  return kUsage;
}

// Progress on standard error, only on a terminal and only for work that has already taken
// about a second (quiet in scripts and pipes).
class Meter {
 public:
  explicit Meter(std::string what) : what_(std::move(what)) {
    on_ = ::isatty(2) == 1;
    after_ = std::chrono::milliseconds(1000);
    // The variable replaces the one-second wait, in milliseconds. Text that is not a number gives
    // 0 through atol, so progress then shows at once.
    if (const char* ms = std::getenv("KV_LODEPAK_PROGRESS_AFTER_MS")) after_ = std::chrono::milliseconds(std::atol(ms));
    start_ = Clock::now();
  }
  // Wipes the progress line so that the next output starts on an empty line. If nothing was drawn,
  // nothing is written, not even control bytes.
  ~Meter() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }
  void Label(std::string what) { what_ = std::move(what); }
  pak::Progress Progress() {
    pak::Progress p;
    // Without a terminal the Report callback stays unset. With one it captures this Meter, so the
    // Meter has to outlive the operation that receives the Progress; the commands keep it in a
    // local variable for that.
    if (on_)
      p.Report = [this](uint64_t done, uint64_t total) { Show(done, total); };
    return p;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Show(uint64_t done, uint64_t total) {
    const auto now = Clock::now();
    // Two limits apply: nothing before the initial wait has passed, then at most one redraw per
    // 100 ms. The last report, where done reaches total, skips the second limit so that a line
    // already shown ends on 100%. Work done in 0.9 s shows nothing under the default wait.
    if (now - start_ < after_ || (shown_ && now - last_ < std::chrono::milliseconds(100) && done < total)) return;
    last_ = now;
    shown_ = true;
    // A total of 0 counts as finished, which also avoids dividing by zero. The shift by 20 turns
    // bytes into whole MiB, so 5 MiB of 20 shows as "25% (5 of 20 MiB)".
    const int pct = total ? int(done * 100 / total) : 100;
    std::cerr << "\rlodepak: " << what_ << " " << pct << "% (" << (done >> 20) << " of " << (total >> 20) << " MiB)\033[K"
              << std::flush;
  }
  std::string what_;
  bool on_ = false, shown_ = false;
  std::chrono::milliseconds after_{};
  Clock::time_point start_, last_;
};

// The result of Parse. haveAs and haveTo are kept apart from their strings so that an empty value
// given by the user differs from an option that was not given.
struct Options {
  std::string cmd, archive;
  std::vector<std::string> rest;
  std::string as, to;
  bool haveAs = false, haveTo = false, longList = false, nul = false, recursive = false, force = false;
};

struct Tool {
  pak::PakArchive a;
  Tool() { a.Log = Say; }

  int Fail(const std::string& line) {
    Say(line);
    return kFailed;
  }

  // Opens the archive (reading never creates one). A file that holds no archive marker at all
  // is no archive: refused for every command, not listed as empty.
  bool Open(const std::string& path, bool createMissing) {
    a.PakPath = pak::ResolvePath(fs::current_path().string(), path);
    struct stat st {};
    // Tested before loading so that a mistyped path gets its own message. With createMissing the
    // test is skipped and a missing file is left to LoadPakIndex.
    if (!createMissing && ::stat(a.PakPath.c_str(), &st) != 0) {
      Fail("no archive " + path);
      return false;
    }
    // While loading, one message is held back: the read-only notice for a file without markers,
    // because the check below reports that case as an error. The notice for "not a clean archive"
    // does not match this text and still gets through.
    a.Log = [](const std::string& line) {
      if (line.find(" opens read-only: it is not an archive") == std::string::npos) Say(line);
    };
    const bool ok = pak::LoadPakIndex(a);
    // Restored before the result is looked at, so the filter does not stay in place after a failed
    // load either.
    a.Log = Say;
    if (!ok) return false;
    // Size matters here: a file of 0 bytes has no marker but passes as an archive without entries,
    // while 500 bytes without a marker are refused.
    if (!a.Parse.SawSplit && a.Parse.Size > 0) {
      Fail(path + " is not an archive: none of its " + std::to_string(a.Parse.Size) + " bytes is an archive marker");
      return false;
    }
    return true;
  }

  // The entry a name means: its lookup name as listed (case ignored), else as extract has
  // always found it (trimmed of spaces); the first of a name wins.
  int Find(const std::string& name) const {
    // A negative result means no entry. The looser extract search runs only when the exact one
    // misses, so an exact match is preferred even if a looser one comes earlier in the index.
    const int exact = pak::FindForDelete(a, name);
    return exact >= 0 ? exact : pak::FindForExtract(a, name);
  }
};

// A name to store: the path's folders with '\', no leading '/', no "." or ".." parts.
std::string CleanStoredName(const std::string& path) {
  // ".." parts are dropped, not resolved: "/home/../a//b.txt" gives "home\a\b.txt", and "a/../b"
  // gives "a\b". A path made of such parts alone, like "../..", gives an empty string, which
  // AddOne turns away.
  std::string out, part;
  auto flush = [&] {
    if (!part.empty() && part != "." && part != "..") out += (out.empty() ? "" : "\\") + part;
    part.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') flush();
    else part += c;
  }
  // The last part has no separator after it, so without this call the file name itself would be
  // lost.
  flush();
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone still counts as existing and is
  // not replaced without -f.
  return ::lstat(path.c_str(), &st) == 0;
}

int List(Tool& t, const Options& o) {
  const char end = o.nul ? '\0' : '\n';
  // On a terminal, as ls does, a name can neither break its line nor drive the terminal.
  const bool escape = !o.nul && ::isatty(1) == 1;
  // The index of an archive without entries is not empty: the parser then leaves one default-made
  // element in it. Free slots therefore have to be passed over.
  for (const auto& e : t.a.PakIndex) {
    if (e.IsFree()) continue;
    // An entry that no name finds is listed by its stored name.
    const std::string& name = o.longList || e.LookupName.empty() ? e.StoredName : e.LookupName;
    if (o.longList) {
      char size[32];
      std::snprintf(size, sizeof size, "%12llu  ", static_cast<unsigned long long>(e.Length));
      std::cout << size;
    }
    std::cout << (escape ? Escaped(name) : name) << end;
  }
  std::cout.flush();
  // The flush comes first so that a late write error, such as a full disk, is already in the
  // stream's state when the exit status is chosen.
  return std::cout ? kOk : kFailed;
}

int AddOne(Tool& t, const std::string& file, const std::string& stored) {
  if (pak::FileNameOnly(stored).empty()) return t.Fail("refused to add " + file + " : it leaves no file name to store");
  if (pak::IsDuplicate(t.a, stored)) {
    // Lookup names are unique whatever the folder: say which path lost and to which entry.
    const std::string name = pak::FileNameOnly(stored);
    // Starts as the plain name so that the message still has something to show if the loop finds
    // no holder.
    std::string holder = name;
    for (const auto& e : t.a.PakIndex)
      if (!e.IsFree() && pak::EqualsNoCase(e.LookupName, name)) {
        holder = e.StoredName;
        break;
      }
    return t.Fail("skipped " + file + " : file already exists : " + name + " (as " + holder + ")");
  }
  Meter m("adding " + file);
  pak::Progress p = m.Progress();
  return pak::AppendFile(t.a, stored, pak::NativePath(file), p) ? kOk : kFailed;
}

int Add(Tool& t, const Options& o) {
  if (t.a.ReadOnly()) return t.Fail("cannot add to " + o.archive + " : it is open read-only because " + pak::ProblemText(t.a.Parse));
  // Parse has made sure that there is exactly one file here. The given name goes through
  // StoredNameOf instead of CleanStoredName, since the user chose it and it is not derived from a
  // path.
  if (o.haveAs) return AddOne(t, o.rest[0], pak::StoredNameOf(o.as));
  int rc = kOk;
  for (const auto& file : o.rest) {
    std::error_code ec;
    if (!fs::is_directory(file, ec)) {
      // kFailed is greater than kOk, so max keeps an earlier failure while the remaining files are
      // still added. A path that does not exist is no directory either and also comes this way.
      rc = std::max(rc, AddOne(t, file, CleanStoredName(file)));
      continue;
    }
    if (!o.recursive) {
      rc = t.Fail(file + " is a folder; use -r to add what it holds");
      continue;
    }
    // The whole tree is listed before the first add, so files that appear while the archive is
    // written do not disturb the walk. Sorting makes the order of the entries independent of the
    // order in which the file system returns them.
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(file, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec)) files.push_back(it->path());
      else if (!it->is_directory(ec)) Say("skipped " + it->path().string() + " : not a regular file");
    }
    // A walk that ends in an error makes the command fail, but the files found up to then are
    // still added.
    if (ec) rc = t.Fail("cannot read folder " + file + " : " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      // The archive (and its own temporary files) may lie in the folder being added.
      std::string own(".");
      own += fs::path(t.a.PakPath).filename().string();
      // The rfind at position 0 is a prefix test: for an archive data.pak, each file whose name
      // starts with ".data.pak" is left out. Such a skip does not change the exit status.
      if (pak::IsArchiveItself(t.a, f.string()) || f.filename().string().rfind(own, 0) == 0) {
        Say("skipped " + f.string() + " : it is the archive itself or one of its work files");
        continue;
      }
      rc = std::max(rc, AddOne(t, f.string(), CleanStoredName(f.string())));
    }
  }
  return rc;
}

int Extract(Tool& t, const Options& o) {
  const std::string& name = o.rest[0];
  const int pos = t.Find(name);
  if (pos < 0) return t.Fail("no file " + name + " in the archive");
  const std::string& fileName = t.a.PakIndex[size_t(pos)].LookupName;
  Meter m("extracting " + fileName);
  // Handled before a target is chosen, since standard output needs neither a file name check nor
  // the test for an existing file.
  if (o.haveTo && o.to == "-") return pak::ExtractEntryToFd(t.a, pos, 1, m.Progress()) ? kOk : kFailed;
  std::string target;
  std::error_code ec;
  if (o.haveTo && !fs::is_directory(pak::NativePath(o.to), ec)) {
    target = pak::NativePath(o.to);
  } else {
    // From here the name stored in the archive becomes part of the path, so it has to be a plain
    // file name. The branch above uses the user's own path and has no need of this check.
    if (!pak::IsSafeEntryName(fileName)) return t.Fail("refused to extract '" + fileName + "' : not a plain file name");
    target = o.haveTo ? pak::ResolvePath(pak::NativePath(o.to), fileName) : fileName;
  }
  if (!o.force && Exists(target)) return t.Fail(target + " exists; use -f to replace it");
  return pak::ExtractEntryTo(t.a, pos, target, m.Progress()) ? kOk : kFailed;
}

int ExtractAll(Tool& t, const Options& o) {
  const std::string folder = pak::NativePath(o.rest.empty() ? std::string(".") : o.rest[0]);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder is judged by what is there now and not by the error code of the creation, so one
  // that existed before is accepted.
  if (!fs::is_directory(folder, ec)) return t.Fail("cannot make folder " + folder);
  int rc = kOk;
  // One Meter serves the whole run and changes its label per entry. The initial wait thus counts
  // from the start of the run, and many small files together still bring up progress.
  Meter m("extracting");
  for (size_t i = 0; i < t.a.PakIndex.size(); ++i) {
    const pak::PakEntry& e = t.a.PakIndex[i];
    if (e.IsFree()) continue;
    // Two entries of one name: the first is kept, as extract finds it.
    if (pak::IsShadowed(t.a, int(i))) {
      Say("skipped " + e.StoredName + " : an earlier entry has the name " + e.LookupName);
      continue;
    }
    // Only a safe name is joined to the folder for this test; any other goes on to
    // ExtractEntryInto. An existing file fails the command but does not stop the remaining
    // entries.
    if (pak::IsSafeEntryName(e.LookupName) && !o.force && Exists(pak::ResolvePath(folder, e.LookupName))) {
      rc = t.Fail(pak::ResolvePath(folder, e.LookupName) + " exists; use -f to replace it");
      continue;
    }
    m.Label("extracting " + e.LookupName);
    if (!pak::ExtractEntryInto(t.a, int(i), folder, m.Progress())) rc = kFailed;
  }
  return rc;
}

int Delete(Tool& t, const Options& o) {
  int rc = kOk;
  bool changed = false;
  for (const auto& name : o.rest) {
    const int pos = t.Find(name);
    if (pos < 0) {
      rc = t.Fail("no file " + name + " in the archive");
      continue;
    }
    // Changes the index in memory; the file follows in the single rewrite after the loop, so three
    // names cost one rewrite. The next name is looked up afresh in the changed index.
    pak::FreeSlot(t.a, pos);
    changed = true;
  }
  Meter m("deleting");
  // If no name was found the archive file is not rewritten. If some were found, those are removed,
  // yet the status stays failed for the missing ones.
  if (changed && !pak::RewritePak(t.a, m.Progress())) rc = kFailed;
  return rc;
}

// Options anywhere after the command; "--" makes everything after it a plain argument.
int Parse(const std::vector<std::string>& args, Options& o) {
  bool plain = false;
  std::vector<std::string> pos;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // A lone "-" and an empty string count as plain arguments, which also guarantees that s[0] and
    // s[1] exist where they are read below.
    if (plain || s == "-" || s.empty() || s[0] != '-') {
      pos.push_back(s);
    } else if (s == "--") {
      plain = true;
    } else if (s == "--as" || s == "--to") {
      // The next argument is taken as the value whatever it looks like, so "--to -" reaches
      // Extract with "-" in o.to.
      if (i + 1 >= args.size()) return Usage(s + " needs a value");
      (s == "--as" ? o.as : o.to) = args[++i];
      (s == "--as" ? o.haveAs : o.haveTo) = true;
    } else if (s == "--force") {
      o.force = true;
    } else if (s.size() > 1 && s[1] != '-') {
      // Short options can be joined: "-l0" sets both longList and nul.
      for (size_t k = 1; k < s.size(); ++k) {
        switch (s[k]) {
          case 'l': o.longList = true; break;
          case '0': o.nul = true; break;
          case 'r': o.recursive = true; break;
          case 'f': o.force = true; break;
          default: return Usage(std::string("unknown option -") + s[k]);
        }
      }
    } else {
      return Usage("unknown option " + s);
    }
  }
  if (pos.empty()) return Usage("no command given");
  o.cmd = pos[0];
  static const char* kCommands[] = {"list", "count", "add", "extract", "extract-all", "delete"};
  if (std::find_if(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return o.cmd == c; }) ==
      std::end(kCommands))
    return Usage("unknown command '" + o.cmd + "'");
  // Two positions are guaranteed after this, which the begin() + 2 below relies on.
  if (pos.size() < 2) return Usage(o.cmd + " needs an archive");
  o.archive = pos[1];
  o.rest.assign(pos.begin() + 2, pos.end());
  const std::string& c = o.cmd;
  // An option that the command would not use is refused instead of being silently ignored.
  if (o.haveAs && c != "add") return Usage("--as belongs to add");
  if (o.haveTo && c != "extract") return Usage("--to belongs to extract");
  if ((o.longList || o.nul) && c != "list") return Usage("-l and -0 belong to list");
  if (o.recursive && c != "add") return Usage("-r belongs to add");
  if (o.force && c != "extract" && c != "extract-all") return Usage("-f belongs to extract and extract-all");
  // The command functions rely on these counts: Extract, and Add with --as, read o.rest[0] without
  // a test of their own.
  if ((c == "list" || c == "count") && !o.rest.empty()) return Usage(c + " takes only the archive");
  if (c == "add" && o.rest.empty()) return Usage("add needs at least one file");
  if (c == "add" && o.haveAs && o.rest.size() != 1) return Usage("--as takes exactly one file");
  if (c == "add" && o.haveAs && pak::FileNameOnly(o.as).empty()) return Usage("--as needs a file name");
  if (c == "add" && o.haveAs && o.recursive) return Usage("--as and -r do not go together");
  if (c == "extract" && o.rest.size() != 1) return Usage("extract takes one name");
  if (c == "extract-all" && o.rest.size() > 1) return Usage("extract-all takes at most one folder");
  if (c == "delete" && o.rest.empty()) return Usage("delete needs at least one name");
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Runs before Parse, so a help or version request is answered even if the rest of the line is
  // wrong. After "--" the same words are plain names.
  for (const auto& s : args) {
    if (s == "--") break;
    if (s == "--help" || s == "-h") {
      std::cout << kHelp;
      return kOk;
    }
    if (s == "--version") {
      std::cout << "lodepak " << kVersion << "\n";
      return kOk;
    }
  }
  Options o;
  // kOk is 0, so only a usage error, already reported, leaves here.
  if (int rc = Parse(args, o)) return rc;

  Tool t;
  if (o.cmd == "list" || o.cmd == "count") {
    if (!t.Open(o.archive, false)) return kFailed;
    if (o.cmd == "count") {
      std::cout << pak::LiveCount(t.a) << "\n";
      return kOk;
    }
    return List(t, o);
  }
  if (o.cmd == "add") {
    struct stat st {};
    // Has to be asked before Open, which may create the file. An archive that was already there
    // and empty is thus kept even when nothing gets added.
    const bool existed = ::stat(pak::ResolvePath(fs::current_path().string(), o.archive).c_str(), &st) == 0;
    if (!t.Open(o.archive, true)) return kFailed;
    const int rc = Add(t, o);
    // A refused add leaves no empty archive behind that it made itself.
    if (!existed && pak::LiveCount(t.a) == 0) pak::RemoveIfStillEmpty(t.a);
    return rc;
  }
  if (o.cmd == "extract") return t.Open(o.archive, false) ? Extract(t, o) : kFailed;
  if (o.cmd == "extract-all") return t.Open(o.archive, false) ? ExtractAll(t, o) : kFailed;
  // Parse lets only six commands through and the other five are handled above, so this one is
  // delete.
  return t.Open(o.archive, false) ? Delete(t, o) : kFailed;
}
