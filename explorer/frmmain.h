// Lodebox's one window: the archive's list, its preview panel and the commands.
#pragma once

#include "entrylist.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <pak.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QSettings;
class QLabel;
class QMimeData;
class QTemporaryDir;
class QTimer;

namespace lodebox {

// Lodebox's settings, per user: window size, folders, recent archives.
std::unique_ptr<QSettings> OpenSettings();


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
  // The outer window height the window stands for (205 or 415 at the start size).
  int WindowHeight() const { return height() + kFrameHeight; }
  QString Tag() const { return tag_; }
  bool PanelShown() const { return !tag_.isEmpty(); }
  // The folder the Open and Add dialogs start in.
  QString DialogFolder() const;
  const FormLayout& Layout() const { return layout_; }
  // Extracts the selected entries into a private temporary folder and names them as file URLs,
  // for a drag to a file manager. Null when nothing can be dragged.
  QMimeData* DragOutData();

  FileList* lstFiles() const { return lstFiles_; }
  QLineEdit* txtFilter() const { return txtFilter_; }
  QPlainTextEdit* txtInfo() const { return txtInfo_; }
  QPlainTextEdit* txtData() const { return txtData_; }
  QLabel* picData() const { return picData_; }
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
  QMenu* EntryMenu() const { return menu_; }
  QAction* actExtractTo() const { return actExtractTo_; }
  QAction* actExtractAll() const { return actExtractAll_; }
  QAction* actKeepFolders() const { return actKeepFolders_; }
  QAction* actAddFolder() const { return actAddFolder_; }
  QAction* actReplace() const { return actReplace_; }
  QAction* actRename() const { return actRename_; }
  QAction* actOpenWith() const { return actOpenWith_; }
  QAction* actUndo() const { return actUndo_; }
  // The picture the panel shows (null when it shows text).
  const QImage& PreviewPicture() const { return picture_; }
  // Slots of the selected lines that hold entries, in the list's order.
  std::vector<int> SelectedSlots() const;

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
  // Hands a file to the desktop's default application (tests catch it).
  std::function<bool(const QUrl&)> OpenUrl;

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
  // The selected entries (or all) into a folder the user picks, keeping the archive's folders
  // unless "Keep folders" is off.
  void ExtractTo(bool all);
  void AddFolderClick();
  void ReplaceClick();
  void RenameClick();
  void OpenWithClick();
  void UndoClick();
  void FocusFilter(const QString& start = QString());
  // Enables what the selection and the archive allow; runs on every selection change.
  void UpdateActions();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillList();
  void AddPaths(const QStringList& paths);
  void ApplyLayout();
  void Arrange();
  void ShowPanel(bool shown);
  void UseFolderOf(const QString& path);
  void SaveSettings();
  void RememberArchive(const QString& path);
  void SelectSlot(int slot);
  void ShowPreview();
  void ShowPicture();
  QString AddFolder() const;  // stored folder new files go to: the current line's, if relative
  bool ExtractSlots(const std::vector<int>& picked, const QString& folder, bool keepFolders);
  QString PrivateFolder();  // for drags out and "Open with"; empty when none can be made

  QString tag_;
  QString lastFolder_;       // of the last archive or file chosen; empty: the user's home
  QString extractFolder_;    // the last folder extracted into
  bool confirmDelete_ = true;  // until "Don't ask again" for this run
  bool working_ = false;
  int drags_ = 0;  // private folders made so far
  bool built_ = false;  // the controls exist (font changes arrive during construction)
  FormLayout layout_;
  QImage picture_;
  std::unique_ptr<QTemporaryDir> dragFolder_;
  FileList* lstFiles_ = nullptr;
  QLineEdit* txtFilter_ = nullptr;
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
  QLabel* picData_ = nullptr;
  QTimer* Timer1_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* actExtractTo_ = nullptr;
  QAction* actExtractAll_ = nullptr;
  QAction* actKeepFolders_ = nullptr;
  QAction* actAddFolder_ = nullptr;
  QAction* actReplace_ = nullptr;
  QAction* actRename_ = nullptr;
  QAction* actOpenWith_ = nullptr;
  QAction* actUndo_ = nullptr;
};

}  // namespace lodebox
