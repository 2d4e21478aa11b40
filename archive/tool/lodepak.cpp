// lodepak: the archive format from the command line, through the same core as the engine and
// the explorer. Exit 0 on success, 1 when an operation is refused or fails, 2 on bad usage.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "pak.h"

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

const char* kUsageText =
    "usage: lodepak COMMAND ARCHIVE [ARGS...]\n"
    "\n"
    "  list ARCHIVE                   print the name of every file in the archive\n"
    "  count ARCHIVE                  print how many files the archive holds\n"
    "  add ARCHIVE FILE... [--as NAME]\n"
    "                                 add files (stored under the name given, folders with '\\');\n"
    "                                 --as stores the one FILE under NAME instead\n"
    "  extract ARCHIVE NAME [--to PATH]\n"
    "                                 write one file out (to NAME in the current folder, or PATH;\n"
    "                                 a PATH that is a folder receives the file by its name)\n"
    "  extract-all ARCHIVE [DIR]      write every file into DIR (default: the current folder)\n"
    "  delete ARCHIVE NAME...         take files out of the archive\n"
    "\n"
    "Names are matched without regard to letter case. A missing archive is created by 'add'.\n";

struct Tool {
  pak::PakArchive a;

  Tool() {
    a.Log = [this](const std::string& line) {
      std::cerr << "lodepak: " << line << "\n";
    };
  }

  int Fail(const std::string& line) {
    std::cerr << "lodepak: " << line << "\n";
    return kFailed;
  }

  // Opens an existing archive (reading never creates one).
  bool Open(const std::string& path, bool createMissing) {
    a.PakPath = pak::ResolvePath(std::filesystem::current_path().string(), path);
    struct stat st {};
    if (!createMissing && ::stat(a.PakPath.c_str(), &st) != 0) {
      Fail("no archive " + path);
      return false;
    }
    return pak::LoadPakIndex(a);
  }
};

int Usage(const std::string& why) {
  std::cerr << "lodepak: " << why << "\n" << kUsageText;
  return kUsage;
}

int List(Tool& t) {
  for (const auto& e : t.a.PakIndex)
    if (!e.IsFree()) std::cout << e.LookupName << "\n";
  return kOk;
}

int Add(Tool& t, const std::vector<std::string>& files, const std::string* as) {
  int rc = kOk;
  for (const auto& file : files) {
    std::string stored = pak::StoredNameOf(as ? *as : file);
    if (pak::IsDuplicate(t.a, stored)) {
      rc = t.Fail("File already exists : " + pak::FileNameOnly(stored));
      continue;
    }
    if (!pak::AppendFile(t.a, stored, pak::NativePath(file))) rc = kFailed;
  }
  return rc;
}

int Extract(Tool& t, const std::string& name, const std::string* to) {
  int pos = pak::FindForExtract(t.a, name);
  if (pos < 0) return t.Fail("no file " + name + " in the archive");
  const std::string fileName = pak::TrimSpaces(t.a.PakIndex[size_t(pos)].LookupName);
  std::string target;
  if (to) {
    target = pak::NativePath(*to);
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) {
      if (!pak::IsSafeEntryName(fileName)) return t.Fail("refused to extract '" + fileName + "' : not a plain file name");
      target = pak::ResolvePath(target, fileName);
    }
  } else {
    if (!pak::IsSafeEntryName(fileName)) return t.Fail("refused to extract '" + fileName + "' : not a plain file name");
    target = fileName;
  }
  return pak::ExtractEntryTo(t.a, pos, target) ? kOk : kFailed;
}

int ExtractAll(Tool& t, const std::string& dir) {
  std::string folder = pak::NativePath(dir);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return t.Fail("cannot make folder " + dir);
  int rc = kOk;
  for (size_t i = 0; i < t.a.PakIndex.size(); ++i) {
    if (t.a.PakIndex[i].IsFree()) continue;
    // Two entries of one name: the first is kept, as extract finds it.
    if (pak::IsShadowed(t.a, int(i))) {
      std::cerr << "lodepak: skipped " << t.a.PakIndex[i].StoredName << " : an earlier entry has the name "
                << t.a.PakIndex[i].LookupName << "\n";
      continue;
    }
    if (!pak::ExtractEntryInto(t.a, int(i), folder)) rc = kFailed;
  }
  return rc;
}

int Delete(Tool& t, const std::vector<std::string>& names) {
  int rc = kOk;
  bool changed = false;
  for (const auto& name : names) {
    int pos = pak::FindForDelete(t.a, name);
    if (pos < 0) {
      rc = t.Fail("no file " + name + " in the archive");
      continue;
    }
    pak::FreeSlot(t.a, pos);
    changed = true;
  }
  if (changed && !pak::RewritePak(t.a)) rc = kFailed;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& s : args)
    if (s == "--help" || s == "-h") {
      std::cout << kUsageText;
      return kOk;
    }
  if (args.size() < 2) return Usage(args.empty() ? "no command" : "no archive given");

  const std::string cmd = args[0], archive = args[1];
  // Options take the next argument; everything else is positional.
  std::vector<std::string> rest;
  std::string as, to;
  bool haveAs = false, haveTo = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--as" || args[i] == "--to") {
      if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
      (args[i] == "--as" ? as : to) = args[i + 1];
      (args[i] == "--as" ? haveAs : haveTo) = true;
      ++i;
    } else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
      return Usage("unknown option " + args[i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (haveAs && cmd != "add") return Usage("--as belongs to add");
  if (haveTo && cmd != "extract") return Usage("--to belongs to extract");

  Tool t;
  if (cmd == "list" || cmd == "count") {
    if (!rest.empty()) return Usage(cmd + " takes only the archive");
    if (!t.Open(archive, false)) return kFailed;
    if (cmd == "count") {
      std::cout << pak::LiveCount(t.a) << "\n";
      return kOk;
    }
    return List(t);
  }
  if (cmd == "add") {
    if (rest.empty()) return Usage("add needs at least one file");
    if (haveAs && rest.size() != 1) return Usage("--as takes exactly one file");
    if (haveAs && pak::FileNameOnly(as).empty()) return Usage("--as needs a file name");
    if (!t.Open(archive, true)) return kFailed;
    return Add(t, rest, haveAs ? &as : nullptr);
  }
  if (cmd == "extract") {
    if (rest.size() != 1) return Usage("extract takes one name");
    if (!t.Open(archive, false)) return kFailed;
    return Extract(t, rest[0], haveTo ? &to : nullptr);
  }
  if (cmd == "extract-all") {
    if (rest.size() > 1) return Usage("extract-all takes at most one folder");
    if (!t.Open(archive, false)) return kFailed;
    return ExtractAll(t, rest.empty() ? std::string(".") : rest[0]);
  }
  if (cmd == "delete") {
    if (rest.empty()) return Usage("delete needs at least one name");
    if (!t.Open(archive, false)) return kFailed;
    return Delete(t, rest);
  }
  return Usage("unknown command " + cmd);
}
