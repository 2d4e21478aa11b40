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
// previous archive stays open.
bool OpenPak(const QString& path);
// Stores the file under its full path in the archive's form (\home\ann\car.bmp). A duplicate
// is refused (with "File already exists : " when `message`); a source that cannot be read or
// stored is refused with a message.
bool AddFile(const QString& path, bool message);
// Names below are the entries' bytes as stored. Writes the entry into the archive's folder (or
// to an absolute `target`); `notify` shows "Done!". A file-system failure shows a message.
bool ExtractFile(const std::string& name, const std::string& target, bool notify);
// Frees the entry's slot and rewrites the archive; on failure both stay as they were.
bool DeleteFile(const std::string& name);
// Up to and including the last separator ('\' or '/'); empty when there is none.
QString FolderOf(const QString& path);

}  // namespace lodebox
