/*
 * Turns folder contents and kernel route-table text into plain lists of strings. The folder walk
 * collects a folder's names, sorts them, emits its files and only then descends, with one visited
 * set and one output list shared by the whole recursion. The route parser works only on text
 * handed to it and merges both tables into one list without duplicates.
 */
#include "extra/file_utils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

namespace vantor {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case only breaks ties: "a.txt" and "A.txt" fold to the same text, so the raw bytes decide and
// "A.txt" (65 before 97) comes first. Distinct names therefore never compare equal, which keeps
// the order independent of readdir.
bool NameBefore(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

void List(const std::string& base, bool withSubFolders, Visited& visited, std::vector<std::string>& out) {
  struct stat self;
  if (stat(base.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return;
  if (!visited.insert({self.st_dev, self.st_ino}).second) return;  // a link back up the tree
  DIR* dir = opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
    names.emplace_back(e->d_name);
  }
  // Closed before the recursion below, so a deep tree holds no more than one directory handle open
  // at a time.
  closedir(dir);
  std::sort(names.begin(), names.end(), NameBefore);

  std::vector<std::string> folders;
  for (const auto& name : names) {
    struct stat st;
    std::string full = base + name;
    if (stat(full.c_str(), &st) != 0) continue;  // a dangling link
    if (S_ISREG(st.st_mode)) out.push_back(full);
    else if (S_ISDIR(st.st_mode)) folders.push_back(full + "/");
  }
  if (!withSubFolders) return;
  for (const auto& f : folders) List(f, true, visited, out);
}

// Accepts a field of any width, but an empty one is not zero.
bool AllZero(std::string_view hex) {
  return !hex.empty() && hex.find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::vector<std::string> ListFolderFiles(const std::string& base, bool withSubFolders) {
  std::vector<std::string> out;
  Visited visited;
  List(base, withSubFolders, visited, out);
  return out;
}

std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table) {
  std::vector<std::string> out;
  auto add = [&](const std::string& iface) {
    if (!iface.empty() && std::find(out.begin(), out.end(), iface) == out.end()) out.push_back(iface);
  };
  std::istringstream v4{std::string(ipv4Table)};
  std::string line;
  std::getline(v4, line);  // the heading
  while (std::getline(v4, line)) {
    std::istringstream f(line);
    std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
    // The mask must be zero too: destination 00000000 with mask 00000080 covers half the address
    // space and is no default route.
    if (AllZero(dest) && AllZero(mask) && (fl & 0x1)) add(iface);  // RTF_UP
  }
  std::istringstream v6{std::string(ipv6Table)};
  // This table has no heading, so its first line is already a route.
  while (std::getline(v6, line)) {
    std::istringstream f(line);
    std::string dest, plen, src, splen, next, metric, refcnt, use, flags, iface;
    if (!(f >> dest >> plen >> src >> splen >> next >> metric >> refcnt >> use >> flags >> iface)) continue;
    unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
    // A default route that rejects traffic (RTF_REJECT 0x200) connects nothing.
    if (AllZero(dest) && AllZero(plen) && (fl & 0x1) && !(fl & 0x200) && iface != "lo") add(iface);
  }
  return out;
}

}  // namespace vantor
