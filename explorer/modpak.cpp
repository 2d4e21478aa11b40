/*
 * Keeps the window's one open archive in shared state and turns commands on it into calls of the
 * pak core. For the length of such a call the core's log is caught, and its last line becomes the
 * error text of an Outcome. The functions that return an Outcome show nothing; thin wrappers
 * around add, extract and delete pass the error to CurrentDialogs. Where the index is edited
 * before a rewrite, a copy is taken first and put back if the rewrite fails. Undo stands beside
 * this: a caller brackets a change with BeginChange and EndChange, and Undo compares the archive
 * with what EndChange recorded.
 */
#include "modpak.h"

#include <functional>

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QDir>
#include <QUrl>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lodebox {
namespace {

class QtDialogs final : public Dialogs {
 public:
  QString OpenFile(const QString& title, const QString& folder, bool allowNew) override {
    QFileDialog dialog(nullptr, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a new archive name be typed; the file is created when it is opened.
    dialog.setFileMode(allowNew ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An accepted dialog with nothing selected counts as a cancel, so first() is never called on
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  void Message(const QString& text, const QString& title) override {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
  }
  QString OpenArchive(const QString& title, const QString& folder, const QStringList& recent) override {
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a new archive's name may be typed
    dialog.setNameFilters({QStringLiteral("Lodepak archives (*.pak)"), QStringLiteral("All files (*)")});
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the recent list shows in its own
    dialog.setHistory(recent);
    // The folder of each recent archive joins the sidebar once: two recent archives in the same
    // folder add a single entry, and a folder already listed adds none.
    QList<QUrl> side = dialog.sidebarUrls();
    for (const QString& r : recent) {
      const QUrl folderUrl = QUrl::fromLocalFile(QFileInfo(r).absolutePath());
      if (!side.contains(folderUrl)) side << folderUrl;
    }
    dialog.setSidebarUrls(side);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  QStringList OpenFiles(const QString& title, const QString& folder) override {
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
  }
  QString PickFolder(const QString& title, const QString& folder) override {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, folder);
  }
  QString AskText(const QString& title, const QString& label, const QString& text) override {
    bool ok = false;
    QString answer = QInputDialog::getText(QApplication::activeWindow(), title, label, QLineEdit::Normal, text, &ok);
    // The ok flag decides, not the text: a cancel gives a null string whatever was in the field.
    return ok ? answer : QString();
  }
};

// Not owned: whoever installs a replacement keeps it alive until SetDialogs(nullptr). Null selects
// the Qt dialogs.
Dialogs* g_dialogs = nullptr;
// Shared by every function here without a lock, so work on it from two threads must not overlap.
pak::PakArchive g_pak;
QString g_toolFolder;

// File system paths cross between Qt and the core through this pair, in the encoding Qt uses for
// file names. Bytes that are only to be read by the user go through BytesToText instead.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The core reports why something failed through its log; the last line becomes the message.
struct Reason {
  // Each caught line overwrites the one before, so after a failure this holds what the core said
  // last.
  std::string line;
  // The returned function points at this object, so the Reason must outlive its use as a log;
  // callers set Log back to nullptr before their Reason goes away. The six characters of a leading
  // "PAK - " are cut: "PAK - disk full" becomes "disk full".
  pak::LogFn Catch() {
    return [this](const std::string& l) { line = l.rfind("PAK - ", 0) == 0 ? l.substr(6) : l; };
  }
  QString Text() const { return BytesToText(line); }
};

}  // namespace

Dialogs& CurrentDialogs() {
  static QtDialogs real;
  return g_dialogs ? *g_dialogs : real;
}
void SetDialogs(Dialogs* dialogs) { g_dialogs = dialogs; }

pak::PakArchive& Pak() { return g_pak; }
// The undo link belongs to the archive being closed and is removed with it.
void ClosePak() {
  DropUndo();
  g_pak.Reset();
}

QString ToolFolder() {
  return g_toolFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_toolFolder;
}
void SetToolFolder(const QString& folder) { g_toolFolder = folder; }

QString MakeAbsolute(const QString& path) {
  return FromNative(pak::ResolvePath(Native(ToolFolder()), Native(path)));
}

// Stateless makes a sequence cut off at the end count as an error instead of being kept for a
// later call. One bad byte sends the whole text to Latin-1, where each byte is one character: the
// lone byte E9 shows as "é".
QString BytesToText(const std::string& bytes) {
  QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (utf8.hasError()) text = QString::fromLatin1(view);
  // A NUL would end the text in the widgets; show a visible stand-in instead.
  text.replace(QChar(0), QChar(0xFFFD));
  return text;
}

// The index is loaded into a separate archive object, so a failure leaves g_pak and its undo
// untouched.
bool OpenPak(const QString& path) {
  pak::PakArchive next;
  Reason why;
  next.Log = why.Catch();
  next.PakPath = Native(path);
  if (!pak::LoadPakIndex(next)) {
    CurrentDialogs().Message(QStringLiteral("Cannot open the archive %1\n%2").arg(path, why.Text()),
                             QStringLiteral("Error!"));
    return false;
  }
  // The log function points at the local `why`; it must be gone before `next` moves into the
  // longer-lived g_pak.
  next.Log = nullptr;
  DropUndo();
  g_pak = std::move(next);
  // ReadOnlyReason reads g_pak, so this has to come after the move.
  if (g_pak.ReadOnly())
    CurrentDialogs().Message(QStringLiteral("%1 opens read-only: %2.\nFiles cannot be added to it or deleted from it.")
                                 .arg(path, ReadOnlyReason()),
                             QStringLiteral("Lodebox"));
  return true;
}

// Cancel, an answer of only spaces, a "no" to creating the archive and a failed open all give an
// empty string; otherwise the result is the absolute path that was opened.
QString OpenPakDialog(const QString& title, const QString& folder, const QStringList& recent) {
  QString start = folder.isEmpty() ? ToolFolder() + u'/' : MakeAbsolute(folder);
  QString path = BytesToText(pak::TrimSpaces(CurrentDialogs().OpenArchive(title, start, recent).toStdString()));
  if (path.isEmpty()) return {};
  path = MakeAbsolute(path);
  const QFileInfo info(path);
  // exists() follows links, so a link whose target is missing looks absent; isSymLink() catches
  // it, and the path goes to OpenPak without the question.
  if (!info.exists() && !info.isSymLink() &&
      !CurrentQuestions().Ask(QStringLiteral("Create a new archive %1?").arg(path), QStringLiteral("Load Lodepak File"),
                              QString(), nullptr))
    return {};
  return OpenPak(path) ? path : QString();
}

// `folder` is rewritten before the dialog opens, so the caller's value changes even when the user
// cancels.
QString ShowOpenDialog(const QString& title, QString& folder) {
  folder = folder.isEmpty() ? ToolFolder() + u'/' : MakeAbsolute(folder);
  return BytesToText(pak::TrimSpaces(CurrentDialogs().OpenFile(title, folder, false).toStdString()));
}

QString ReadOnlyReason() { return g_pak.ReadOnly() ? BytesToText(pak::ProblemText(g_pak.Parse)) : QString(); }

namespace {

// Runs one core operation with its log lines caught; the last one is the reason of a failure.
template <typename F>
Outcome Run(const pak::Progress& progress, F&& work) {
  // The log is attached only while `work` runs, because it points at the local `why`. A cancel
  // counts only together with a failure: work that finished before noticing it is still a success.
  // A cancelled outcome carries no error text.
  Outcome out;
  Reason why;
  g_pak.Log = why.Catch();
  out.ok = work();
  g_pak.Log = nullptr;
  out.cancelled = !out.ok && progress.Cancelled();
  if (!out.ok && !out.cancelled) out.error = why.Text();
  return out;
}

// Tests in this order so that a negative or too large slot never reaches the index; callers may
// pass -1 for "not found".
bool ValidSlot(int slot) { return slot >= 0 && size_t(slot) < g_pak.PakIndex.size() && !g_pak.PakIndex[size_t(slot)].IsFree(); }

}  // namespace

// With no archive open the outcome is a plain failure without a text, which AddFileToSlot passes
// over silently. The duplicate test comes before the source is handed to the core.
Outcome AddPath(const QString& path, const pak::Progress& progress, const std::string& storedName) {
  Outcome out;
  if (!g_pak.IsOpen()) return out;
  // A shared archive must not carry the sender's folders: the file's own name unless told.
  const std::string stored = storedName.empty() ? pak::FileNameOnly(Native(path)) : storedName;
  if (pak::IsDuplicate(g_pak, stored)) {
    out.duplicate = true;
    out.error = QStringLiteral("File already exists : ") + BytesToText(pak::FileNameOnly(stored));
    return out;
  }
  // Noted before the append, since that slot is no longer the first free one afterwards. It goes
  // into the outcome only later because Run returns a whole new Outcome.
  const int slot = pak::FirstFreeSlot(g_pak);
  out = Run(progress, [&] { return pak::AppendFile(g_pak, stored, Native(MakeAbsolute(path)), progress); });
  if (out.ok) out.slot = slot;
  return out;
}

Outcome ExtractAt(int slot, const std::string& target, const pak::Progress& progress) {
  Outcome out;
  if (!g_pak.IsOpen() || !ValidSlot(slot)) return out;
  // An empty target means the entry's lookup name. An absolute target is used as given; a relative
  // one must pass IsSafeEntryName and lands beside the archive, not in the tool's folder as
  // MakeAbsolute would have it.
  const std::string to = target.empty() ? g_pak.PakIndex[size_t(slot)].LookupName : target;
  const std::string folder = Native(FolderOf(FromNative(g_pak.PakPath)));
  if (pak::IsAbsolutePath(to))
    return Run(progress, [&] { return pak::ExtractEntryTo(g_pak, slot, pak::NativePath(to), progress); });
  if (pak::IsSafeEntryName(to))
    return Run(progress, [&] { return pak::ExtractEntryTo(g_pak, slot, pak::ResolvePath(folder, to), progress); });
  // A name from the archive never writes outside the archive's folder.
  out.error = BytesToText("not a plain file name: it would land outside " + folder);
  return out;
}

Outcome DeleteAt(int slot, const pak::Progress& progress) {
  if (!g_pak.IsOpen()) return {};
  return Run(progress, [&] { return pak::DeleteEntryAt(g_pak, slot, progress); });
}

// `out` is emptied first, so a refusal leaves no data of an earlier preview. The limit itself is
// excluded: with a limit of 1000, an entry of 999 bytes is read and one of 1000 is not.
bool ReadEntryPreview(int slot, std::string& out, uint64_t limit) {
  out.clear();
  if (!ValidSlot(slot) || g_pak.PakIndex[size_t(slot)].Length >= limit) return false;
  return pak::ReadEntryData(g_pak, slot, out);
}

// `message` silences duplicates alone; other failures on an open archive are shown regardless.
int AddFileToSlot(const QString& path, bool message) {
  Outcome out = AddPath(path);
  if (out.ok) return out.slot;
  if (out.duplicate) {
    if (message) CurrentDialogs().Message(out.error, QStringLiteral("Error!"));
  } else if (g_pak.IsOpen()) {
    CurrentDialogs().Message(QStringLiteral("Cannot add %1\n%2").arg(path, out.error), QStringLiteral("Error!"));
  }
  return -1;
}

bool AddFile(const QString& path, bool message) { return AddFileToSlot(path, message) >= 0; }

bool ExtractFileAt(int slot, const std::string& target, bool notify) {
  if (!g_pak.IsOpen() || !ValidSlot(slot)) return false;
  // Worked out again just for the message; ExtractAt gets the caller's target and makes the same
  // choice itself.
  const std::string to = target.empty() ? g_pak.PakIndex[size_t(slot)].LookupName : target;
  Outcome out = ExtractAt(slot, target);
  const QString title = QStringLiteral("File Extraction");
  if (!out.ok) {
    CurrentDialogs().Message(QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(to), out.error), title);
    return false;
  }
  if (notify) CurrentDialogs().Message(QStringLiteral("Done!"), title);
  return true;
}

bool DeleteFileAt(int slot) {
  if (!g_pak.IsOpen()) return false;
  // The name is taken before the delete, which frees the slot and with it the name.
  const QString name = ValidSlot(slot) ? ShownName(g_pak.PakIndex[size_t(slot)]) : QString();
  Outcome out = DeleteAt(slot);
  if (!out.ok)
    CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2").arg(name, out.error), QStringLiteral("Error!"));
  return out.ok;
}

// A name that is not found returns false without a message. With no target, the file is named
// after the key looked up, not after the entry found.
bool ExtractFile(const std::string& name, const std::string& target, bool notify) {
  if (!g_pak.IsOpen()) return false;
  const int slot = pak::FindForExtract(g_pak, name);
  if (slot < 0) return false;
  return ExtractFileAt(slot, target.empty() ? pak::LookupKey(name) : target, notify);
}

bool DeleteFile(const std::string& name) {
  if (!g_pak.IsOpen()) return false;
  // Checked before the lookup so that the message gives the reason the archive is read-only,
  // whether or not the name exists.
  if (g_pak.ReadOnly()) {
    CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2 is open read-only because %3")
                                 .arg(BytesToText(pak::LookupKey(name)), FromNative(g_pak.PakPath), ReadOnlyReason()),
                             QStringLiteral("Error!"));
    return false;
  }
  return DeleteFileAt(pak::FindForDelete(g_pak, name));
}

// The separator stays on, so a name can be appended directly: "/a/b.pak" gives "/a/".
QString FolderOf(const QString& path) {
  qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? QString() : path.left(cut + 1);
}

// ---- replace, rename, delete of several --------------------------------------------------------

namespace {

QString ReadOnlyError() {
  return QStringLiteral("%1 is open read-only because %2").arg(FromNative(g_pak.PakPath), ReadOnlyReason());
}

// Every '\'- or '/'-separated part of a stored name.
std::vector<std::string> PartsOf(const std::string& stored) {
  // Starts with one empty part, so n separators give n + 1 parts and an empty name gives one empty
  // part. Doubled or trailing separators show up as empty parts, which the callers test for.
  std::vector<std::string> parts(1);
  for (char c : stored) {
    if (c == '\\' || c == '/') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

}  // namespace

Outcome ReplaceAt(int slot, const QString& path, const pak::Progress& progress) {
  Outcome out;
  if (!g_pak.IsOpen() || !ValidSlot(slot)) return out;
  if (g_pak.ReadOnly()) {
    out.error = ReadOnlyError();
    return out;
  }
  // A copy, since the append below changes the index the entry lives in.
  const pak::PakEntry old = g_pak.PakIndex[size_t(slot)];
  // The length to cut back to if the rewrite fails after the append has grown the file.
  const uint64_t before = g_pak.Opened.Size < 0 ? 0 : uint64_t(g_pak.Opened.Size);
  // The new bytes go in first, under the old stored name; a rewrite then drops the old entry.
  // Either step failing leaves the archive as it was.
  const int added = pak::FirstFreeSlot(g_pak);
  out = Run(progress, [&] { return pak::AppendFile(g_pak, old.StoredName, Native(MakeAbsolute(path)), progress); });
  if (!out.ok) return out;
  // Taken after the append, so it lists the old and the new entry, matching the file as it is on
  // disk until the rewrite succeeds.
  const std::vector<pak::PakEntry> saved = g_pak.PakIndex;
  // The new entry moves into the old one's slot, so the entry keeps its place in the list. The
  // copy must come before `added` is freed.
  g_pak.PakIndex[size_t(slot)] = g_pak.PakIndex[size_t(added)];
  pak::FreeSlot(g_pak, added);
  out = Run(progress, [&] { return pak::RewritePak(g_pak, progress); });
  if (out.ok) {
    out.slot = slot;
    return out;
  }
  // Take the appended entry back off the end while the file is still ours.
  g_pak.PakIndex = saved;
  // The cut is made only if the file is still the one last seen; otherwise it could destroy
  // another program's data. Loading again then drops the appended entry from the index. The error
  // of the failed rewrite stays in `out`.
  if (pak::CheckUnchanged(g_pak, "replace") && ::truncate(g_pak.PakPath.c_str(), off_t(before)) == 0) {
    pak::LoadPakIndex(g_pak);
  }
  return out;
}

// All checks run before the index is touched, so a refusal has nothing to put back.
Outcome RenameAt(int slot, const std::string& stored) {
  Outcome out;
  if (!g_pak.IsOpen() || !ValidSlot(slot)) return out;
  if (g_pak.ReadOnly()) {
    out.error = ReadOnlyError();
    return out;
  }
  // Lookups go by the file name without its folders, so this is what must be unique: "a\x.bmp" is
  // refused while another entry is "b\X.bmp".
  const std::string lookup = pak::FileNameOnly(stored);
  const auto refuse = [&](const QString& why) {
    out.error = QStringLiteral("\"%1\" %2").arg(BytesToText(stored), why);
    return out;
  };
  if (stored.empty() || IsAbsoluteStored(stored)) return refuse(QStringLiteral("is not a name inside the archive"));
  for (const std::string& part : PartsOf(stored))
    if (!pak::IsSafeEntryName(part)) return refuse(QStringLiteral("has an empty, \".\" or \"..\" part"));
  if (pak::ContainsMarker(stored)) return refuse(QStringLiteral("holds an archive marker"));
  for (size_t i = 0; i < g_pak.PakIndex.size(); ++i)
    if (int(i) != slot && !g_pak.PakIndex[i].IsFree() && pak::EqualsNoCase(g_pak.PakIndex[i].LookupName, lookup))
      return refuse(QStringLiteral("cannot be used: File already exists : %1").arg(BytesToText(lookup)));
  // The same name is a success without a rewrite. The comparison is exact and the loop above
  // leaves out this slot, so a change of case alone still goes through.
  if (g_pak.PakIndex[size_t(slot)].StoredName == stored) {
    out.ok = true;
    out.slot = slot;
    return out;
  }
  // LookupName and Extension are derived from the stored name and must change with it; this copy
  // restores all three if the rewrite fails.
  const pak::PakEntry old = g_pak.PakIndex[size_t(slot)];
  pak::PakEntry& e = g_pak.PakIndex[size_t(slot)];
  e.StoredName = stored;
  e.LookupName = lookup;
  e.Extension = pak::FileExtLower(lookup);
  out = Run({}, [&] { return pak::RewritePak(g_pak); });
  if (!out.ok) g_pak.PakIndex[size_t(slot)] = old;
  else out.slot = slot;
  return out;
}

Outcome DeleteSlots(const std::vector<int>& picked, const pak::Progress& progress) {
  Outcome out;
  if (!g_pak.IsOpen()) return out;
  if (g_pak.ReadOnly()) {
    out.error = ReadOnlyError();
    return out;
  }
  // Slots are freed in memory first, and one rewrite then covers them all; this copy brings every
  // one back if it fails.
  const std::vector<pak::PakEntry> saved = g_pak.PakIndex;
  bool any = false;
  // Free and out-of-range slots are passed over, which also takes care of repeats: in {3, 3} the
  // second 3 is already free.
  for (int slot : picked)
    if (ValidSlot(slot)) {
      pak::FreeSlot(g_pak, slot);
      any = true;
    }
  // Nothing to free is a success, without the cost of a rewrite.
  if (!any) {
    out.ok = true;
    return out;
  }
  out = Run(progress, [&] { return pak::RewritePak(g_pak, progress); });
  if (!out.ok) g_pak.PakIndex = saved;
  return out;
}

// ---- undo -----------------------------------------------------------------------------------------

namespace {

// A second name made or removed for undo changes the archive file's change time, and the archive
// core takes any change of it for another program's write. When the file was as we last saw it,
// the new change time is taken as ours (for the last change's record too).
bool Relink(const std::function<bool()>& op);

// Active exactly while `link` is set. The record owns that name on disk: Drop removes it, so two
// records must never hold the same one.
struct UndoRecord {
  std::string link;      // second name of the archive file as it was before the change
  // Device and inode tell whether the file under `link` is still the one linked; RestoreKept is
  // given both.
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t size = 0;      // its length then
  pak::FileId after;     // the archive as the change left it
  QString what;
  bool Active() const { return !link.empty(); }
  void Drop() {
    if (!link.empty()) {
      const std::string name = link;
      Relink([&] { return ::unlink(name.c_str()) == 0; });
    }
    *this = UndoRecord{};
  }
};
UndoRecord g_undo;  // the last change, ready to be taken back
UndoRecord g_next;  // the change under way: it replaces g_undo only when it changed something

// Seconds and nanoseconds in one number, so that times compare as integers: 2 s and 5 ns give
// 2000000005.
int64_t CtimeNs(const struct stat& st) { return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec; }

bool Relink(const std::function<bool()>& op) {
  struct stat before {}, after {};
  // True only if device, inode, size and both times match what was last recorded. Without this
  // test, another program's write just before would be taken over as ours.
  const bool known = !g_pak.PakPath.empty() && ::stat(g_pak.PakPath.c_str(), &before) == 0 &&
                     g_pak.Opened.Dev == before.st_dev && g_pak.Opened.Ino == before.st_ino &&
                     g_pak.Opened.Size == before.st_size && g_pak.Opened.CtimeNs == CtimeNs(before) &&
                     g_pak.Opened.MtimeNs == int64_t(before.st_mtim.tv_sec) * 1000000000 + before.st_mtim.tv_nsec;
  // Returns at once on failure, so errno still holds the operation's error for BeginChange to
  // read.
  if (!op()) return false;
  if (!known || ::stat(g_pak.PakPath.c_str(), &after) != 0) return true;
  // Another file or another length means more happened than a link or unlink; the recorded state
  // then stays old, so that later checks notice.
  if (after.st_dev != before.st_dev || after.st_ino != before.st_ino || after.st_size != before.st_size) return true;
  const pak::FileId old = g_pak.Opened;
  g_pak.Opened.CtimeNs = CtimeNs(after);
  // The undo record follows if it matched until now. Otherwise making or dropping the link for a
  // change that came to nothing would spoil the undo of the change before it.
  if (g_undo.after == old) g_undo.after = g_pak.Opened;
  return true;
}

}  // namespace

void DropUndo() {
  g_undo.Drop();
  g_next.Drop();
}

void BeginChange(const QString& what) {
  // Clears what a change without an EndChange may have left; g_undo stays, in case this change
  // does nothing.
  g_next.Drop();
  if (!g_pak.IsOpen() || g_pak.ReadOnly()) return;
  struct stat st {};
  // lstat does not follow links, so an archive opened through a symbolic link is not a regular
  // file here and is changed without undo.
  if (::lstat(g_pak.PakPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string folder = Native(FolderOf(FromNative(g_pak.PakPath)));
  // The second name goes in the archive's own folder, as a hard link cannot cross file systems.
  // For "/a/cars.pak" and the random value 1f it is "/a/.cars.pak.lodebox-undo-00001f".
  const std::string base = folder + "." + pak::FileNameOnly(g_pak.PakPath) + ".lodebox-undo-";
  // Another try is made only when the random name is taken.
  for (int tries = 0; tries < 16; ++tries) {
    const std::string name = base + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16)
                                         .rightJustified(6, u'0').toStdString();
    if (Relink([&] { return ::link(g_pak.PakPath.c_str(), name.c_str()) == 0; })) {
      g_next.link = name;
      g_next.dev = st.st_dev;
      g_next.ino = st.st_ino;
      g_next.size = st.st_size;
      g_next.what = what;
      return;
    }
    if (errno != EEXIST) return;  // no links on this file system: the change goes without undo
  }
}

void EndChange(bool changed) {
  if (!changed) {
    g_next.Drop();  // the last real change can still be taken back
    return;
  }
  // The older undo goes even if no link could be made for this change: its recorded state no
  // longer fits the archive.
  g_undo.Drop();
  if (!g_next.Active()) return;
  g_undo = g_next;
  // Recorded after the older link is removed, since that can change the archive's change time and
  // Relink then updates Opened.
  g_undo.after = g_pak.Opened;
  // Reset by assignment, not Drop: Drop would delete the link that g_undo has just taken over.
  g_next = UndoRecord{};
}

// Tells whether there is a record, not whether it still fits; Undo makes that check.
bool CanUndo() { return g_undo.Active() && g_pak.IsOpen(); }
QString UndoWhat() { return CanUndo() ? g_undo.what : QString(); }

Outcome Undo() {
  Outcome out;
  if (!CanUndo()) {
    out.error = QStringLiteral("There is nothing to undo.");
    return out;
  }
  Reason why;
  g_pak.Log = why.Catch();
  // The first test compares with the state EndChange recorded and catches later changes made from
  // here; the second has the core check the file itself.
  const bool same = g_pak.Opened == g_undo.after && pak::CheckUnchanged(g_pak, "undo");
  g_pak.Log = nullptr;
  if (!same) {
    out.error = QStringLiteral("The archive changed since; the last change can no longer be undone.");
    DropUndo();
    return out;
  }
  // The archive's lock is held from the check to the last byte: another program's write waits,
  // or finds the file changed and refuses.
  g_pak.Log = why.Catch();
  const bool done = pak::RestoreKept(g_pak, g_undo.link, g_undo.dev, g_undo.ino, uint64_t(g_undo.size));
  g_pak.Log = nullptr;
  if (!done) {
    out.error = QStringLiteral("Cannot undo: %1").arg(why.Text());
    DropUndo();
    return out;
  }
  struct stat kept {};
  // If the kept file was renamed back into place, its second name is gone and the record must
  // forget it. After a pure append the link is still there, and DropUndo removes it.
  if (::lstat(g_undo.link.c_str(), &kept) != 0) g_undo.link.clear();  // it is the archive again
  DropUndo();
  // Loaded last, so that the index and recorded state come from the file after the link's removal
  // has changed its times.
  out.ok = pak::LoadPakIndex(g_pak);
  return out;
}

// ---- stored names ---------------------------------------------------------------------------------

std::string FolderOfStored(const std::string& stored) {
  // Unlike FolderOf, the separator is left off. "\a.bmp" gives an empty folder, just like "a.bmp".
  const size_t cut = stored.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : stored.substr(0, cut);
}

QString ShownName(const pak::PakEntry& entry) {
  if (!entry.LookupName.empty()) return BytesToText(entry.LookupName);
  if (!entry.StoredName.empty()) return BytesToText(entry.StoredName);
  return QStringLiteral("(no name)");
}

bool IsAbsoluteStored(const std::string& stored) {
  // A colon in second place counts as a drive whatever stands before it. The size tests keep the
  // indexing within short names.
  return (!stored.empty() && (stored[0] == '\\' || stored[0] == '/')) || (stored.size() > 1 && stored[1] == ':');
}

std::string KeptPath(const std::string& stored) {
  std::string rest = stored;
  // The drive goes first, as the separators to strip come after it: "C:\cars\a.bmp" becomes
  // "cars/a.bmp". One refused part, as in "cars\..\a.bmp", empties the whole result.
  if (rest.size() > 1 && rest[1] == ':') rest.erase(0, 2);  // a drive
  while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
  std::string path;
  for (const std::string& part : PartsOf(rest)) {
    if (!pak::IsSafeEntryName(part)) return {};
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// " cars / a.bmp " becomes "cars\a.bmp". Empty parts are kept, not merged, so RenameAt can refuse
// a name such as "a//b".
std::string CleanStored(const QString& typed) {
  const QStringList parts = typed.trimmed().split(QRegularExpression(QStringLiteral("[\\\\/]")));
  std::string out;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i].trimmed().toStdString();
  }
  return out;
}

// Only makes the list; nothing is read or stored here. `skipped` may be null when the reasons are
// not wanted.
std::vector<AddItem> PlanAdd(const QStringList& paths, const std::string& folder, QStringList* skipped) {
  std::vector<AddItem> items;
  const std::string prefix = folder.empty() ? std::string() : folder + "\\";
  // The leading dot and archive name begin the undo links' names as BeginChange builds them, so
  // this prefix keeps them out of the plan.
  const QString own = QStringLiteral(".") + FromNative(pak::FileNameOnly(g_pak.PakPath));
  const auto skip = [&](const QString& path, const QString& why) {
    if (skipped) *skipped << QStringLiteral("%1 : %2").arg(path, why);
  };
  const auto take = [&](const QString& source, const QString& relative) {
    // The archive, its work files and undo names may lie in a folder being added.
    if (g_pak.IsOpen() && (pak::IsArchiveItself(g_pak, Native(source)) || QFileInfo(source).fileName().startsWith(own))) {
      skip(source, QStringLiteral("it is the archive itself"));
      return;
    }
    items.push_back({source, prefix + pak::StoredNameOf(Native(relative))});
  };
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isFile()) {
      take(info.absoluteFilePath(), info.fileName());
    } else if (info.isDir()) {
      const QDir top(info.absoluteFilePath());
      QStringList found;
      // Hidden and System bring in dot files, and also devices and broken links so that they can
      // be reported. Folders reached through a link are not entered, which rules out endless
      // loops.
      QDirIterator it(top.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.isFile()) found << f.absoluteFilePath();
        else if (!f.isDir()) skip(f.absoluteFilePath(), QStringLiteral("not a regular file"));
      }
      // The iterator promises no order; sorting makes the same folder give the same order of
      // entries each time.
      std::sort(found.begin(), found.end());
      // The dropped folder's own name is kept: "wheels/a.bmp" inside a dropped "cars", added under
      // "textures", is stored as "textures\cars\wheels\a.bmp".
      for (const QString& f : found) take(f, info.fileName() + u'/' + top.relativeFilePath(f));
    } else if (info.exists() || info.isSymLink()) {
      skip(path, QStringLiteral("not a regular file or folder"));
    } else {
      skip(path, QStringLiteral("no such file"));
    }
  }
  return items;
}

}  // namespace lodebox
