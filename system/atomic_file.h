// Replacing a file so that a reader (or the next run after a crash) sees either the old bytes or
// the new ones, never half of them: write a temporary file in the same folder, flush it to disk,
// rename it over the target.
#pragma once

#include <string>
#include <string_view>

#include "regular_file.h"  // ReadFileBytes

namespace sys {

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // a temporary file that was not committed is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside the target; false when its folder cannot take one
  // (missing, not a folder, not writable).
  bool Open();
  int Descriptor() const { return fd_; }
  bool Write(const void* data, size_t size);
  // fsync, rename over the target (an existing target keeps its permissions; a symlink keeps
  // pointing at the file it named), fsync the folder. False leaves the target untouched.
  bool Commit();
  void Abort();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// The whole file at once through AtomicFile.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace sys
