#include "modpak.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringDecoder>

namespace lodebox {
namespace {

class QtDialogs final : public Dialogs {
 public:
  QString OpenFile(const QString& title, const QString& folder, bool allowNew) override {
    QFileDialog dialog(nullptr, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a new archive name be typed; the file is created when it is opened.
    dialog.setFileMode(allowNew ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  void Message(const QString& text, const QString& title) override {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
  }
};

Dialogs* g_dialogs = nullptr;
pak::PakArchive g_pak;
QString g_toolFolder;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The core reports why something failed through its log; the last line becomes the message.
struct Reason {
  std::string line;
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
void ClosePak() { g_pak.Reset(); }

QString ToolFolder() {
  return g_toolFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_toolFolder;
}
void SetToolFolder(const QString& folder) { g_toolFolder = folder; }

QString MakeAbsolute(const QString& path) {
  return FromNative(pak::ResolvePath(Native(ToolFolder()), Native(path)));
}

QString BytesToText(const std::string& bytes) {
  QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (utf8.hasError()) text = QString::fromLatin1(view);
  // A NUL would end the text in the widgets; show a visible stand-in instead.
  text.replace(QChar(0), QChar(0xFFFD));
  return text;
}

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
  next.Log = nullptr;
  g_pak = std::move(next);
  if (g_pak.ReadOnly())
    CurrentDialogs().Message(QStringLiteral("%1 opens read-only: %2.\nFiles cannot be added to it or deleted from it.")
                                 .arg(path, ReadOnlyReason()),
                             QStringLiteral("Lodebox"));
  return true;
}

QString OpenPakDialog(const QString& title, const QString& folder) {
  QString start = folder.isEmpty() ? ToolFolder() + u'/' : MakeAbsolute(folder);
  QString path = BytesToText(pak::TrimSpaces(CurrentDialogs().OpenFile(title, start, true).toStdString()));
  if (path.isEmpty()) return {};
  path = MakeAbsolute(path);
  return OpenPak(path) ? path : QString();
}

QString ShowOpenDialog(const QString& title, QString& folder) {
  folder = folder.isEmpty() ? ToolFolder() + u'/' : MakeAbsolute(folder);
  return BytesToText(pak::TrimSpaces(CurrentDialogs().OpenFile(title, folder, false).toStdString()));
}

QString ReadOnlyReason() { return g_pak.ReadOnly() ? BytesToText(pak::ProblemText(g_pak.Parse)) : QString(); }

namespace {

// Runs one core operation with its log lines caught; the last one is the reason of a failure.
template <typename F>
Outcome Run(const pak::Progress& progress, F&& work) {
  Outcome out;
  Reason why;
  g_pak.Log = why.Catch();
  out.ok = work();
  g_pak.Log = nullptr;
  out.cancelled = !out.ok && progress.Cancelled();
  if (!out.ok && !out.cancelled) out.error = why.Text();
  return out;
}

bool ValidSlot(int slot) { return slot >= 0 && size_t(slot) < g_pak.PakIndex.size() && !g_pak.PakIndex[size_t(slot)].IsFree(); }

}  // namespace

Outcome AddPath(const QString& path, const pak::Progress& progress) {
  Outcome out;
  if (!g_pak.IsOpen()) return out;
  const std::string stored = pak::StoredNameOf(Native(path));
  if (pak::IsDuplicate(g_pak, stored)) {
    out.duplicate = true;
    out.error = QStringLiteral("File already exists : ") + BytesToText(pak::FileNameOnly(stored));
    return out;
  }
  const int slot = pak::FirstFreeSlot(g_pak);
  out = Run(progress, [&] { return pak::AppendFile(g_pak, stored, Native(MakeAbsolute(path)), progress); });
  if (out.ok) out.slot = slot;
  return out;
}

Outcome ExtractAt(int slot, const std::string& target, const pak::Progress& progress) {
  Outcome out;
  if (!g_pak.IsOpen() || !ValidSlot(slot)) return out;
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

bool ReadEntryPreview(int slot, std::string& out, uint64_t limit) {
  out.clear();
  if (!ValidSlot(slot) || g_pak.PakIndex[size_t(slot)].Length >= limit) return false;
  return pak::ReadEntryData(g_pak, slot, out);
}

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
  const QString name = ValidSlot(slot) ? BytesToText(g_pak.PakIndex[size_t(slot)].LookupName) : QString();
  Outcome out = DeleteAt(slot);
  if (!out.ok)
    CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2").arg(name, out.error), QStringLiteral("Error!"));
  return out.ok;
}

bool ExtractFile(const std::string& name, const std::string& target, bool notify) {
  if (!g_pak.IsOpen()) return false;
  const int slot = pak::FindForExtract(g_pak, name);
  if (slot < 0) return false;
  return ExtractFileAt(slot, target.empty() ? pak::LookupKey(name) : target, notify);
}

bool DeleteFile(const std::string& name) {
  if (!g_pak.IsOpen()) return false;
  if (g_pak.ReadOnly()) {
    CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2 is open read-only because %3")
                                 .arg(BytesToText(pak::LookupKey(name)), FromNative(g_pak.PakPath), ReadOnlyReason()),
                             QStringLiteral("Error!"));
    return false;
  }
  return DeleteFileAt(pak::FindForDelete(g_pak, name));
}

QString FolderOf(const QString& path) {
  qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? QString() : path.left(cut + 1);
}

}  // namespace lodebox
