// Lodebox: looks into archives, adds, extracts and deletes their files.
#include "frmmain.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
