// Lodebox: looks into archives, adds, extracts and deletes their files.
#include "frmmain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv) {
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
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) window.OpenArgument(args.at(1));
  return app.exec();
}
