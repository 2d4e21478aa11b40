// Lodebox: looks into archives, adds, extracts and deletes their files.
#include "frmmain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Without a display Qt's platform plugin gives up with a fatal message and aborts. Messages
// while the application starts are held back; a fatal one ends the program as any program
// without a display ends: one line on standard error and status 1.
QStringList g_held;

void StartMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    g_held.append(message);
    return;
  }
  const bool none = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  // The platform's own warning names the display it could not reach.
  QString why = QStringLiteral("none could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");
  if (!none) {
    for (const QString& m : g_held) {
      if (m.contains(QStringLiteral("display"), Qt::CaseInsensitive)) why = m.simplified();
    }
  }
  std::fprintf(stderr, "lodebox: no display: %s\n", why.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

constexpr const char* kHelp =
    "Usage: lodebox [ARCHIVE]\n"
    "Look into a Lodepak archive (*.pak): list, preview, add, extract, rename and delete its files.\n"
    "\n"
    "  ARCHIVE     opened at once (a relative name is taken from the current folder)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "In the window: Ctrl+O open, Ctrl+F filter, Ctrl+A select all, F2 rename, Delete delete,\n"
    "Ctrl+Z undo the last change, Ctrl+W close the archive.\n"
    "For scripts, see lodepak(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts: no display is needed to read them.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("lodebox 1.0.0\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }

  QtMessageHandler previous = qInstallMessageHandler(StartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  for (const QString& m : g_held) qWarning("%s", qUtf8Printable(m));
  g_held.clear();

  QApplication::setApplicationName(QStringLiteral("Lodebox"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
  QApplication::setDesktopFileName(QStringLiteral("lodebox"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lodebox/lodebox.png")));

  lodebox::FrmMain window;
  window.show();
  // "Open with": the file manager hands over the archive's path; a relative one from a shell
  // means the shell's current folder. A name that does not exist is reported, not created.
  QStringList args = QApplication::arguments();
  args.removeAll(QStringLiteral("--"));
  if (args.size() > 1) window.OpenArgument(args.at(1));
  return app.exec();
}
