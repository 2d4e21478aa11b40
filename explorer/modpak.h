// Lodebox's archive routines over the kit's archive core: one open archive for the window, with
// the tool's own folder as the base of relative paths. Dialogs and message boxes go through a
// replaceable `Dialogs`, so tests can answer them.
#pragma once

#include <pak.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace lodebox {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen file's full path, or empty on cancel. With `allowNew` a typed name that does not
  // exist yet may be returned.
  virtual QString OpenFile(const QString& title, const QString& folder, bool allowNew) = 0;
  virtual void Message(const QString& text, const QString& title) = 0;
  // An archive to open: archives (*.pak) or all files, with the recent archives at hand. A new
  // name may be typed.
  virtual QString OpenArchive(const QString& title, const QString& folder, const QStringList& recent) {
    (void)recent;
    return OpenFile(title, folder, true);
  }
  // Files to add (several may be chosen); empty on cancel.
  virtual QStringList OpenFiles(const QString& title, const QString& folder) {
    const QString one = OpenFile(title, folder, false);
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
  // A folder (to extract into, or to add); empty on cancel.
  virtual QString PickFolder(const QString& title, const QString& folder) = 0;
  // A line of text (a new name); a null string on cancel.
  virtual QString AskText(const QString& title, const QString& label, const QString& text) = 0;
};

// Yes/no questions the window asks (delete, replace); tests answer them.
class Questions {
 public:
  virtual ~Questions() = default;
  // True for yes. With a non-empty `checkText` a check box is offered; its state lands in
  // *checked.
  virtual bool Ask(const QString& text, const QString& title, const QString& checkText,
                   bool* checked) = 0;
  // A name that is taken: Replace, Skip or Cancel. With `offerAll` a "Do this for all" box is
  // offered; its state lands in *forAll.
  enum Choice { Replace, Skip, Cancel };
  virtual Choice AskReplace(const QString& text, const QString& title, bool offerAll, bool* forAll) = 0;
};
Questions& CurrentQuestions();
void SetQuestions(Questions* questions);  // nullptr restores the real message boxes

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

// Shows the open dialog; a chosen name is opened. A name that does not exist is made an empty
// archive only when the user says so. Empty on cancel or when the file cannot be opened (a
// message says why).
QString OpenPakDialog(const QString& title, const QString& folder, const QStringList& recent = {});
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
// Stores the file under `stored` (a relative name with '\' between folders; empty: the file's
// own name), streamed from disk. Refused: a duplicate name, a source that cannot be read or
// holds a marker, a read-only archive (one that is not clean), an archive changed on disk since
// it was opened.
Outcome AddPath(const QString& path, const pak::Progress& progress = {}, const std::string& stored = {});
// Puts the file's bytes in place of the slot's, under the slot's stored name (its folder stays):
// one rewrite without the old entry, then an append.
Outcome ReplaceAt(int slot, const QString& path, const pak::Progress& progress = {});
// Gives the slot a new stored name (one rewrite). Refused: a name that is empty, absolute, leaves
// its folder, holds a marker, or whose file name another entry has.
Outcome RenameAt(int slot, const std::string& stored);
// Frees every slot given and rewrites once; on failure or cancel nothing changes.
Outcome DeleteSlots(const std::vector<int>& picked, const pak::Progress& progress = {});

// ---- undo -----------------------------------------------------------------------------------
// The last add, delete, replace or rename can be taken back while the archive is unchanged
// since. The old bytes cost nothing: before a change the archive file gets a second name (a
// hard link, ".NAME.lodebox-undo-XXXXXX" beside it). Rewrites put a new file in place and leave
// the old one alive under that name; appends only grow the file. Undo cuts the old file back to
// its old length and puts it back in place (one rename), or cuts the archive back after pure
// appends. Where no link can be made, the change is made without an undo.
// Starts a change (`what` names it for the menu: "Add", "Delete", ...); the previous undo goes.
void BeginChange(const QString& what);
// Ends it: kept for undo when `changed`, dropped otherwise.
void EndChange(bool changed);
bool CanUndo();
QString UndoWhat();  // "Delete" etc., empty when there is nothing to undo
// Takes the last change back and reloads the index. Refused when the archive changed since.
Outcome Undo();
void DropUndo();

// ---- stored names -----------------------------------------------------------------------------
// The folder of a stored name ("textures\cars" of "textures\cars\a.bmp"), empty for none.
std::string FolderOfStored(const std::string& stored);
// How the list and the messages name an entry: its lookup name, or, when no name finds it (its
// stored name is empty or ends in a separator), its stored name as lodepak lists it; "(no name)"
// for an empty stored name, so that no line is blank.
QString ShownName(const pak::PakEntry& entry);
// Is this stored name absolute (starts with a separator or a drive)? Such names came from the
// old explorer and carry the sender's folders.
bool IsAbsoluteStored(const std::string& stored);
// Where an entry lands under a folder when the archive's folders are kept: the stored name made
// relative (leading separators and a drive dropped), '/' between parts. Empty when a part is
// not a safe name ("..", "." or empty): such an entry is extracted by its file name only.
std::string KeptPath(const std::string& stored);
// A name typed by the user as a stored name: '/' becomes '\', spaces trimmed around each part.
std::string CleanStored(const QString& typed);
// What to add for dropped or chosen paths: every file, folders walked (sorted), each stored
// under `folder` (stored form, may be empty) by its path below the dropped item's parent. Things
// that are neither file nor folder are listed in `skipped` with the reason.
struct AddItem {
  QString source;
  std::string stored;
};
std::vector<AddItem> PlanAdd(const QStringList& paths, const std::string& folder, QStringList* skipped);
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
