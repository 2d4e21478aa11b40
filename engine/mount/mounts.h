// Archives mounted as a file system. While one is mounted, every file the engine reads by a
// relative name is looked up in the mounted archives first (the last mounted first), then on
// disk. Mounts belong to the process: every Engine, Extra and MP3Player object sees them.
//
// Only the index (names and where each entry's bytes lie) is kept. An entry is read when it is
// needed, never extracted and never with the rest of the archive: the archive file is opened
// through the regular-file rule, checked to be the very file that was mounted (device, inode,
// size, modification and change time), the entry's bytes are read with pread and checked to
// stand between the archive's markers, and the file is checked once more after the read. An
// archive another program changed since it was mounted fails the read with a reason; it never
// gives other bytes. The per-kind size limits of the file rule hold for entries too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "regular_file.h"

namespace vantor::mount {

enum class Found {
  None,     // no mounted archive holds the name: it is looked for on disk
  Read,     // the entry was read (or opened)
  Refused,  // the entry is larger than its kind allows; `why` names it
  Failed,   // the entry could not be read (the archive changed, went, or is no regular file)
};

// An entry's bytes read piece by piece (music streams from one). It keeps the archive open and
// checks before every read that the file is still the one mounted; a changed file fails.
class EntryRange {
 public:
  virtual ~EntryRange() = default;
  virtual uint64_t Size() const = 0;
  // Up to `n` bytes from `at` (an offset in the entry): how many were read, 0 at the end, -1
  // when the archive changed or cannot be read.
  virtual int64_t Read(uint64_t at, void* out, size_t n) = 0;
  // "archive:stored name", for messages.
  virtual const std::string& Shown() const = 0;
};

// Mounts the archive at `path` (a native path) with its names under `mountPoint`. Mounting a
// mounted archive again reads its index anew, replaces its mount point and makes it the last
// mounted. False with `why` for a file that is missing or not an archive, and with `refused`
// (the file rule's words) for one that is no regular file. A file that is not a clean archive
// mounts read-only, as it opens; `note` then says why.
bool Mount(const std::string& path, std::string_view mountPoint, std::string* why, std::string* refused,
           std::string* note = nullptr);
// Takes the mount of `path` away (matched by the path or by the file it names). False when
// it was not mounted.
bool Unmount(const std::string& path);
void UnmountAll();
size_t MountCount();

// The name as the mounts compare it: '\' and '/' alike, empty and "." folders dropped, ASCII
// letters in lower case. Empty for a name no mount can hold (absolute, or holding a NUL).
std::string NormalName(std::string_view name);

// Does a mounted archive hold `name` (a name relative to the application folder)?
bool Has(std::string_view name);
// The whole entry of `name` into `bytes`, within `kind`'s size limit.
Found ReadMounted(std::string_view name, sys::FileKind kind, std::string* bytes, std::string* why);
// The entry of `name` opened to be read piece by piece (no size limit: it is never held whole).
Found OpenMountedRange(std::string_view name, std::unique_ptr<EntryRange>* out, std::string* why);

}  // namespace vantor::mount
