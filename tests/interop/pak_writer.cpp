// One archive write in a process of its own, by the engine (Extra.PAK_ members through
// libvantor.so, as a game calls them) or by Lodebox's routines, for tests that run it against
// another program writing the same archive. KV_PAK_HOLD stops it at a chosen step (see pak.h).
//
//   pak_writer engine|lodebox add ARCHIVE SOURCE NAME   (Lodebox stores SOURCE's own file name)
//   pak_writer engine|lodebox delete ARCHIVE NAME
//
// Exit 0 when the tool reported success, 1 when it refused or failed (its reason, as the tool
// gives it, on standard error), 2 on bad use, 3 when the archive could not be opened.
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "com.h"
#include "create.h"
#include "modpak.h"
#include "system.h"
#include "vantor.h"

namespace fs = std::filesystem;

namespace {

std::string BinDir() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return bin ? bin : ".";
}

// Every line the engine logged about the archive.
void SayLog(const fs::path& app) {
  std::ifstream in(app / "log.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (line.find("PAK - ") != std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
}

int Engine(bool add, const std::string& archive, const std::string& source, const std::string& name) {
  char tmpl[] = "/tmp/kv-pak-writer-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const fs::path app(tmpl);
  int rc = 1;
  {
    std::string error;
    ComPtr<_Engine> engine;
    ComPtr<_Extra> extra;
    if (com::CreateInstanceFrom(BinDir() + "/libvantor.so", CLSID_Engine, IID__Engine, engine.put_void(), &error) != S_OK ||
        com::CreateInstanceFrom(BinDir() + "/libvantor.so", CLSID_Extra, IID__Extra, extra.put_void(), &error) != S_OK) {
      std::fprintf(stderr, "pak_writer: %s\n", error.c_str());
      return 2;
    }
    int32_t window = 0;
    Bstr appPath(app.string());
    VARIANT_BOOL started = VARIANT_FALSE, dialog = VARIANT_FALSE, ok = VARIANT_FALSE;
    engine->Vantor_Start_OnlySound(&window, appPath.ref(), &started);
    if (started != VARIANT_TRUE) {
      std::fprintf(stderr, "pak_writer: the engine did not start\n");
      return 2;
    }
    extra->PAK_OpenPAK(Bstr(archive).get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok);
    if (ok != VARIANT_TRUE) {
      rc = 3;
    } else {
      ok = VARIANT_FALSE;
      HRESULT hr = S_OK;
      if (add) {
        Bstr rename(name);
        VARIANT_BOOL box = VARIANT_FALSE;
        hr = extra->PAK_AddFile(Bstr(source).get(), rename.ref(), &box, &ok);
      } else {
        hr = extra->PAK_DeleteFile(Bstr(name).get(), &ok);
      }
      if (hr != S_OK) std::fprintf(stderr, "pak_writer: run-time error 0x%08x\n", unsigned(hr));
      rc = hr == S_OK && ok == VARIANT_TRUE ? 0 : 1;
    }
    SayLog(app);
    engine->Vantor_Unload();
  }
  std::error_code ec;
  fs::remove_all(app, ec);
  return rc;
}

// Lodebox's messages go to standard error instead of a box.
class ToStderr final : public lodebox::Dialogs {
 public:
  QString OpenFile(const QString&, const QString&, bool) override { return {}; }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  QString AskText(const QString&, const QString&, const QString&) override { return {}; }
  void Message(const QString& text, const QString& title) override {
    std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
  }
};

int Lodebox(int argc, char** argv, bool add, const std::string& archive, const std::string& source,
            const std::string& name) {
  QCoreApplication app(argc, argv);
  ToStderr dialogs;
  lodebox::SetDialogs(&dialogs);
  if (!lodebox::OpenPak(QString::fromStdString(archive))) return 3;
  const bool ok = add ? lodebox::AddFile(QString::fromStdString(source), true) : lodebox::DeleteFile(name);
  lodebox::ClosePak();
  lodebox::SetDialogs(nullptr);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = argc > 2 ? argv[1] : "", op = argc > 2 ? argv[2] : "";
  const bool add = op == "add";
  if ((tool != "engine" && tool != "lodebox") || (op != "add" && op != "delete") || argc != (add ? 6 : 5)) {
    std::fprintf(stderr,
                 "usage: pak_writer engine|lodebox add ARCHIVE SOURCE NAME\n"
                 "       pak_writer engine|lodebox delete ARCHIVE NAME\n");
    return 2;
  }
  const std::string archive = argv[3], source = add ? argv[4] : "", name = add ? argv[5] : argv[4];
  return tool == "engine" ? Engine(add, archive, source, name) : Lodebox(argc, argv, add, archive, source, name);
}
