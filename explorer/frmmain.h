// Lodebox's one window: the archive's list, its preview panel and the commands.
#pragma once

#include <QListWidget>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace lodebox {

// The list box: takes files dropped from the file manager.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;
 signals:
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class FrmMain : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 421;
  static constexpr int kHeightLess = 205;  // outer heights, as the window's Height property
  static constexpr int kHeightMore = 415;
  static constexpr int kFrameHeight = 32;  // caption and borders of the classic window frame

  explicit FrmMain(QWidget* parent = nullptr);

  // Opens `path` as the archive (under the tool's folder when relative), or through the open
  // dialog when `path` is empty.
  void LoadArchive(const QString& path);
  // The outer window height the window stands for (205 or 415).
  int WindowHeight() const { return height() + kFrameHeight; }
  QString Tag() const { return tag_; }

  QListWidget* lstFiles() const { return lstFiles_; }
  QPlainTextEdit* txtInfo() const { return txtInfo_; }
  QPlainTextEdit* txtData() const { return txtData_; }
  QPushButton* cmdBrowse() const { return cmdBrowse_; }
  QPushButton* cmdClose() const { return cmdClose_; }
  QPushButton* cmdAdd() const { return cmdAdd_; }
  QPushButton* cmdDelete() const { return cmdDelete_; }
  QPushButton* cmdExtract() const { return cmdExtract_; }
  QPushButton* cmdMore() const { return cmdMore_; }
  QPushButton* FOK() const { return FOK_; }
  QCheckBox* chkNotif() const { return chkNotif_; }
  QLabel* Label3() const { return Label3_; }
  QTimer* Timer1() const { return Timer1_; }

  // The background a styled button shows.
  static QColor ButtonColor(const QPushButton* button);

 public slots:
  void cmdBrowseClick();
  void cmdAddClick();
  void cmdDeleteClick();
  void cmdExtractClick();
  void cmdMoreClick();
  void cmdCloseClick();
  void lstFilesClick();
  void Timer1Tick();
  void FilesDroppedOnWindow(const QStringList& paths);
  void FilesDroppedOnList(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void AddListLine(int slot);
  void SetHeight(int outerHeight);

  QString tag_;
  FileList* lstFiles_;
  QPlainTextEdit* txtInfo_;
  QPushButton* cmdBrowse_;
  QPushButton* cmdClose_;
  QPushButton* cmdAdd_;
  QPushButton* cmdDelete_;
  QPushButton* cmdExtract_;
  QCheckBox* chkNotif_;
  QPushButton* cmdMore_;
  QPushButton* FOK_;
  QLabel* Label3_;
  QPlainTextEdit* txtData_;
  QTimer* Timer1_;
};

// Local files named by a drag, in order; anything that is not a local file is left out.
QStringList DroppedFiles(const QMimeData* mime);

}  // namespace lodebox
