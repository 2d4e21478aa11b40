// Every file the kit opens by a name it was given goes through here: only a regular file is
// opened for reading or appending. A FIFO, device, socket or folder is turned away before any
// read (and a FIFO cannot stall the open, since the kind is checked on a non-blocking open), and
// a file larger than its kind allows is turned away too, so a name can neither hang a caller
// nor make it read without end.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// What a file is read as; each kind has its own size limit.
enum class FileKind {
  Text,     // INI files, logs, score tables, font tables: 16 MiB
  Picture,  // read whole before decoding: 256 MiB
  Sound,    // a sound decoded whole into memory: 128 MiB
  Stream,   // read piece by piece (music, archives): no limit on the size
};
uint64_t FileSizeLimit(FileKind kind);

// A descriptor open for reading (blocking reads, close-on-exec), or -1. When the name is there
// but turned away (not a regular file, over the kind's limit) `refused` says why, naming the
// path ("/tmp/x is a FIFO, not a regular file"); a missing or unreadable file leaves it empty.
int OpenRegularFile(const std::string& path, FileKind kind, std::string* refused = nullptr);
// The whole file through OpenRegularFile; false (and `out` empty) when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out, FileKind kind = FileKind::Text,
                   std::string* refused = nullptr);
// A descriptor open for appending (created when missing), only on a regular file; -1 otherwise,
// with `refused` as above.
int OpenRegularFileForAppend(const std::string& path, std::string* refused = nullptr);

// Whether message boxes are turned off for unattended runs (VANTOR_NO_DIALOGS=1).
bool DialogsDisabled();

}  // namespace sys
