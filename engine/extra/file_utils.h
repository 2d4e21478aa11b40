// Pieces of the file, folder and connection helpers that need no engine state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Ordinary files of the folder `base` (ending in '/') as base + name: no folders, no hidden
// files (name starting with '.'), nothing but regular files. Names come in ascending order,
// letters compared without regard to case (the order NTFS lists them in). With `withSubFolders`
// each sub-folder (hidden ones left out) follows, depth first, after the folder's own files; a
// folder reached twice (through a link) is listed once. An unreadable folder gives nothing.
std::vector<std::string> ListFolderFiles(const std::string& base, bool withSubFolders);

// Interfaces that carry a default route (flagged up) in the kernel's IPv4 route table
// (/proc/net/route) and IPv6 route table (/proc/net/ipv6_route).
std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table);

}  // namespace vantor
