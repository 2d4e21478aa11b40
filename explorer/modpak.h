// Lodebox's archive routines over the kit's archive core: one open archive for the window, with
// the tool's own folder as the base of relative paths. Dialogs and message boxes go through a
// replaceable `Dialogs`, so tests can answer them.
#pragma once

#include <pak.h>

#include <QString>

#include <string>

namespace lodebox {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen file's full path, or empty on cancel. With `allowNew` a typed name that does not
  // exist yet may be returned.
  virtual QString OpenFile(const QString& title, const QString& folder, bool allowNew) = 0;
  virtual void Message(const QString& text, const QString& title) = 0;
};

// The dialogs in use: the real Qt ones unless a test installed its own (nullptr restores them).
Dialogs& CurrentDialogs();
void SetDialogs(Dialogs* dialogs);

// The open archive; PakPath is empty while none is open.
pak::PakArchive& Pak();
void ClosePak();  // back to one free slot and no path

// The tool's own folder (no trailing slash); tests may point it elsewhere (empty restores).
QString ToolFolder();
void SetToolFolder(const QString& folder);
// Backslashes become slashes; a relative path is taken under the tool's folder.
QString MakeAbsolute(const QString& path);
// Bytes of a name or an entry as text: UTF-8 when valid, else Latin-1; a NUL never cuts it.
QString BytesToText(const std::string& bytes);

// Shows the open dialog; a chosen name is opened (created empty when new). Empty on cancel or
// when the file cannot be opened (a message says why).
QString OpenPakDialog(const QString& title, const QString& folder);
// The open dialog for a source file; `folder` is made absolute and written back.
QString ShowOpenDialog(const QString& title, QString& folder);
// Opens `path` (absolute) as the archive. When it cannot be read a message says why and the
// previous archive stays open. A file that is not a clean archive opens read-only, and a
// message says why.
bool OpenPak(const QString& path);

// ---- work that may run on a worker thread ------------------------------------------------------
// These show nothing: the outcome says what happened, for the caller to report. While one
// runs, nothing else may touch the open archive (Pak()). A cancel (through `progress`) leaves
// the archive and every other file exactly as they were.
struct Outcome {
  bool ok = false;
  bool cancelled = false;
  bool duplicate = false;  // add: the name is taken; `error` is "File already exists : NAME"
  int slot = -1;           // add: the slot the new entry took
  QString error;           // why it failed, in words for a message
};
// Stores the file under its full path in the archive's form (\home\ann\car.bmp), streamed
// from disk. Refused: a duplicate name, a source that cannot be read or holds a marker, a
// read-only archive (one that is not clean), an archive changed on disk since it was opened.
Outcome AddPath(const QString& path, const pak::Progress& progress = {});
// Writes slot's data to `target`: an absolute path, or a plain name in the archive's folder
// (empty: the entry's own name). Never over the open archive itself.
Outcome ExtractAt(int slot, const std::string& target, const pak::Progress& progress = {});
// Frees the slot and rewrites the archive; on failure or cancel both stay as they were.
// A free slot changes nothing.
Outcome DeleteAt(int slot, const pak::Progress& progress = {});

// ---- the window's commands (they show their messages) -------------------------------------------
// Why the open archive is read-only, in words; empty when it can be written.
QString ReadOnlyReason();
// The slot's data when it is shorter than `limit` bytes (for the preview); false otherwise.
bool ReadEntryPreview(int slot, std::string& out, uint64_t limit);
// AddPath, then a message when it failed (a duplicate only when `message`). The slot or -1.
int AddFileToSlot(const QString& path, bool message);
bool AddFile(const QString& path, bool message);
// ExtractAt with the messages: "Done!" when `notify`, the reason on failure.
bool ExtractFileAt(int slot, const std::string& target, bool notify);
// DeleteAt with a message on failure.
bool DeleteFileAt(int slot);
// By name (first match, as the engine and lodepak look names up): the entries' bytes as stored.
bool ExtractFile(const std::string& name, const std::string& target, bool notify);
bool DeleteFile(const std::string& name);
// Up to and including the last separator ('\' or '/'); empty when there is none.
QString FolderOf(const QString& path);

}  // namespace lodebox
