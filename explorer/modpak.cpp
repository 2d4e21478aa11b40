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

bool AddFile(const QString& path, bool message) {
  if (!g_pak.IsOpen()) return false;
  const std::string stored = pak::StoredNameOf(Native(path));
  if (pak::IsDuplicate(g_pak, stored)) {
    if (message)
      CurrentDialogs().Message(
          QStringLiteral("File already exists : ") + BytesToText(pak::FileNameOnly(stored)),
          QStringLiteral("Error!"));
    return false;
  }
  // A source that cannot be read, or that the format cannot hold, is not stored at all.
  Reason why;
  g_pak.Log = why.Catch();
  std::string data;
  bool ok = pak::ReadExistingFile(Native(MakeAbsolute(path)), data, g_pak.Log) &&
            pak::AppendEntry(g_pak, stored, std::move(data));
  g_pak.Log = nullptr;
  if (!ok)
    CurrentDialogs().Message(QStringLiteral("Cannot add %1\n%2").arg(path, why.Text()),
                             QStringLiteral("Error!"));
  return ok;
}

bool ExtractFile(const std::string& name, const std::string& target, bool notify) {
  if (!g_pak.IsOpen()) return false;
  const int slot = pak::FindForExtract(g_pak, name);
  if (slot < 0) return false;
  const std::string key = pak::LookupKey(name);
  const std::string to = target.empty() ? key : target;
  const std::string folder = Native(FolderOf(FromNative(g_pak.PakPath)));
  Reason why;
  const pak::LogFn log = why.Catch();
  bool ok;
  if (pak::IsAbsolutePath(to)) {
    ok = pak::WriteWholeFile(pak::NativePath(to), g_pak.PakIndex[slot].Data, log);
  } else if (pak::IsSafeEntryName(to)) {
    ok = pak::WriteWholeFile(pak::ResolvePath(folder, to), g_pak.PakIndex[slot].Data, log);
  } else {
    // A name from the archive never writes outside the archive's folder.
    why.line = "not a plain file name: it would land outside " + folder;
    ok = false;
  }
  const QString title = QStringLiteral("File Extraction");
  if (!ok) {
    CurrentDialogs().Message(
        QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(to), why.Text()), title);
    return false;
  }
  if (notify) CurrentDialogs().Message(QStringLiteral("Done!"), title);
  return true;
}

bool DeleteFile(const std::string& name) {
  if (!g_pak.IsOpen()) return false;
  const std::vector<pak::PakEntry> before = g_pak.PakIndex;
  pak::FreeSlot(g_pak, pak::FindForDelete(g_pak, name));
  Reason why;
  g_pak.Log = why.Catch();
  const bool ok = pak::RewritePak(g_pak);
  g_pak.Log = nullptr;
  if (!ok) {
    g_pak.PakIndex = before;
    CurrentDialogs().Message(
        QStringLiteral("Cannot delete %1\n%2").arg(BytesToText(pak::LookupKey(name)), why.Text()),
        QStringLiteral("Error!"));
  }
  return ok;
}

QString FolderOf(const QString& path) {
  qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? QString() : path.left(cut + 1);
}

}  // namespace lodebox
