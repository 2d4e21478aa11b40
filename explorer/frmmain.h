// Lodebox's one window: the archive's list, its preview panel and the commands.
#pragma once

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <pak.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QMimeData;
class QTemporaryDir;
class QTimer;

namespace lodebox {

// Yes/no questions the window asks (delete, replace); tests answer them.
class Questions {
 public:
  virtual ~Questions() = default;
  // True for yes. With a non-empty `checkText` a check box is offered; its state lands in
  // *checked.
  virtual bool Ask(const QString& text, const QString& title, const QString& checkText,
                   bool* checked) = 0;
};
Questions& CurrentQuestions();
void SetQuestions(Questions* questions);  // nullptr restores the real message boxes

// A button in the graphical style: its own background colour, and a dotted focus mark that
// shows on every colour.
class ColorButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
  void SetColor(const QColor& color);
  QColor Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// The list box: takes files dropped from the file manager, and gives its entries to a drag.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;
  // Makes the data for a drag of the selected line (nullptr: no drag).
  std::function<QMimeData*()> DragData;
  // Files under this folder are our own drag-out copies: never added back.
  QString OwnFolder;

 signals:
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList Acceptable(const QMimeData* mime) const;
};

// The data panel's text box: read-only, with a focus mark a keyboard user can see.
class PreviewBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Where the controls go. The classic rectangles (at 96 dpi) when the texts fit; where a font is
// wider, the control and the window grow so no text is cut.
struct TextNeeds {
  double scale = 1;  // logical dots per inch / 96
  QSize open, close, add, del, extract, notif, more, label;  // least sizes for their texts
  QSize info;                                                // the info text box
};
struct FormLayout {
  QRect lstFiles, txtInfo, cmdBrowse, cmdClose, cmdAdd, cmdDelete, cmdExtract, chkNotif, cmdMore,
      FOK, Label3, txtData;
  QSize less, more;  // client area without and with the data panel
};
FormLayout PlaceControls(const TextNeeds& needs);

class FrmMain : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 421;
  static constexpr int kHeightLess = 205;  // outer heights, as the window's Height property
  static constexpr int kHeightMore = 415;
  static constexpr int kFrameHeight = 32;  // caption and borders of the classic window frame

  explicit FrmMain(QWidget* parent = nullptr);
  ~FrmMain() override;

  // Opens `path` as the archive (under the tool's folder when relative), or through the open
  // dialog when `path` is empty.
  void LoadArchive(const QString& path);
  // A path from the command line: opened when it exists, reported (never created) otherwise.
  void OpenArgument(const QString& path);
  // The outer window height the window stands for (205 or 415 with the classic fonts).
  int WindowHeight() const { return height() + kFrameHeight; }
  QString Tag() const { return tag_; }
  bool PanelShown() const { return !tag_.isEmpty(); }
  // The folder the Open and Add dialogs start in.
  QString DialogFolder() const;
  const FormLayout& Layout() const { return layout_; }
  // Extracts the selected line's entry into a private temporary folder and names it as a file
  // URL, for a drag to a file manager. Null when nothing can be dragged.
  QMimeData* DragOutData();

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

  // Runs `work` off the window's thread; a progress dialog with Cancel shows when it takes
  // longer than a moment, and the window keeps repainting. Returns what `work` returned.
  // The progress's Cancel is set by the dialog's Cancel button.
  bool RunWork(const QString& label, const std::function<bool(const pak::Progress&)>& work);
  // Called on the window's thread each time the progress dialog updates (tests use it to
  // press Cancel).
  std::function<void(uint64_t done, uint64_t total)> OnProgress;
  // Called on the working thread at each report, before the work goes on (tests hold it
  // there until they have pressed Cancel).
  std::function<void()> OnWorkerReport;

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
  // Enter or double-click on a line: its preview, with the data panel shown.
  void PreviewSelected();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AddListLine(int slot);
  int SelectedSlot() const;  // the selected line's slot, or -1
  void AddPaths(const QStringList& paths, bool duplicateMessage);
  void ApplyLayout();
  void ShowPanel(bool shown);
  void UseFolderOf(const QString& path);

  QString tag_;
  QString lastFolder_;       // of the last archive or file chosen; empty: the user's home
  bool confirmDelete_ = true;  // until "Don't ask again" for this run
  bool working_ = false;
  int drags_ = 0;  // drag-out folders made so far
  bool built_ = false;  // the controls exist (font changes arrive during construction)
  FormLayout layout_;
  std::unique_ptr<QTemporaryDir> dragFolder_;
  FileList* lstFiles_ = nullptr;
  QPlainTextEdit* txtInfo_ = nullptr;
  ColorButton* cmdBrowse_ = nullptr;
  ColorButton* cmdClose_ = nullptr;
  ColorButton* cmdAdd_ = nullptr;
  ColorButton* cmdDelete_ = nullptr;
  ColorButton* cmdExtract_ = nullptr;
  QCheckBox* chkNotif_ = nullptr;
  ColorButton* cmdMore_ = nullptr;
  ColorButton* FOK_ = nullptr;
  QLabel* Label3_ = nullptr;
  PreviewBox* txtData_ = nullptr;
  QTimer* Timer1_ = nullptr;
};

// Local files named by a drag, in order; anything that is not a local file is left out.
QStringList DroppedFiles(const QMimeData* mime);

}  // namespace lodebox
