// Lodebox: looks into archives, adds, extracts and deletes their files.
#include "frmmain.h"

#include <QApplication>
#include <QFileInfo>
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
  // means the shell's current folder.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1 && !args.at(1).isEmpty())
    window.LoadArchive(QFileInfo(args.at(1)).absoluteFilePath());
  return app.exec();
}
