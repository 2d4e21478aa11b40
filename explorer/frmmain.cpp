#include "frmmain.h"

#include "modpak.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

namespace lodebox {
namespace {

constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionRevision = 0;
constexpr qsizetype kPreviewLimit = 25000;
const QColor kWindowColor(113, 159, 236);
const QColor kCloseColor(252, 184, 186);
const QColor kButtonColor(224, 224, 224);
const QColor kExtractedColor(45, 231, 12);

QFont PointFont(const char* family, qreal points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSizeF(points);  // the system's font matching picks the nearest face
  return font;
}

void SetButtonColor(QPushButton* button, const QColor& color) {
  button->setProperty("lodeboxColor", color);
  // A style sheet is what makes Qt paint the colour on every style, like a graphical button.
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset %1; }"
                                       "QPushButton:pressed { border-style: inset; }"
                                       "QPushButton:disabled { color: #8c8c8c; }")
                            .arg(color.name()));
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, QRect rect) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(rect);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

bool IsExcludedFromPreview(const pak::PakEntry& entry) {
  static const QStringList kExcluded = {"zip", "exe", "jpg", "bmp", "dds",
                                        "psd", "dll", "mp3", "wav"};
  return kExcluded.contains(BytesToText(entry.Extension));
}

// A list line shows the entry's name and stands for its slot: every action on a line acts on
// that slot, also when two entries share a name.
constexpr int kSlotRole = Qt::UserRole;

void SetLine(QListWidgetItem* line, int slot) {
  line->setText(BytesToText(Pak().PakIndex[size_t(slot)].LookupName));
  line->setData(kSlotRole, slot);
}

int LineSlot(const QListWidgetItem* line) { return line->data(kSlotRole).toInt(); }

}  // namespace

QStringList DroppedFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (isEnabled() && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (isEnabled() && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void FileList::dropEvent(QDropEvent* event) {
  QStringList files = DroppedFiles(event->mimeData());
  if (!isEnabled() || files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

FrmMain::FrmMain(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Lodebox"));
  // The classic form's default face, matched to whatever the system offers.
  setFont(PointFont("MS Sans Serif", 8.25));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  setAutoFillBackground(true);
  setFixedSize(kClientWidth, kHeightLess - kFrameHeight);

  const QFont verdana = PointFont("Verdana", 8.25);

  lstFiles_ = new FileList(this);
  lstFiles_->setGeometry(8, 8, 329, 158);
  lstFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFiles_->setEnabled(false);
  lstFiles_->setAcceptDrops(false);
  lstFiles_->viewport()->setAcceptDrops(false);

  txtInfo_ = new QPlainTextEdit(this);
  txtInfo_->setGeometry(16, 64, 313, 49);
  txtInfo_->setFont(PointFont("Arial", 14.25));
  txtInfo_->setPlainText(QStringLiteral(
      "1) Drag here the PAK (any) file\n2) Then drag the files you want to add\n"));
  txtInfo_->setReadOnly(true);
  txtInfo_->setAcceptDrops(false);  // drops over it belong to the window
  txtInfo_->viewport()->setAcceptDrops(false);
  txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtInfo_->document()->setDocumentMargin(1);

  cmdBrowse_ = MakeButton(this, QStringLiteral("Open"), {344, 8, 53, 23});
  cmdBrowse_->setFont(verdana);
  SetButtonColor(cmdBrowse_, kWindowColor);
  cmdClose_ = MakeButton(this, QStringLiteral("X"), {397, 8, 18, 23});
  SetButtonColor(cmdClose_, kCloseColor);
  cmdAdd_ = MakeButton(this, QStringLiteral("Add"), {344, 48, 71, 23});
  cmdAdd_->setFont(verdana);
  SetButtonColor(cmdAdd_, kButtonColor);
  cmdAdd_->setEnabled(false);
  cmdDelete_ = MakeButton(this, QStringLiteral("Delete"), {344, 72, 71, 23});
  cmdDelete_->setFont(verdana);
  SetButtonColor(cmdDelete_, kButtonColor);
  cmdExtract_ = MakeButton(this, QStringLiteral("Extract"), {344, 96, 71, 23});
  cmdExtract_->setFont(verdana);
  SetButtonColor(cmdExtract_, kButtonColor);

  chkNotif_ = new QCheckBox(QStringLiteral("Notification"), this);
  chkNotif_->setGeometry(344, 136, 81, 17);

  cmdMore_ = MakeButton(this, QStringLiteral("More -->"), {344, 152, 71, 15});
  cmdMore_->setFont(verdana);
  FOK_ = MakeButton(this, QStringLiteral("Command1"), {488, 56, 33, 25});

  Label3_ = new QLabel(QStringLiteral("Current file data:"), this);
  Label3_->setGeometry(8, 176, 105, 17);

  txtData_ = new QPlainTextEdit(this);
  txtData_->setGeometry(8, 192, 425, 185);
  txtData_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtData_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtData_->setAcceptDrops(false);
  txtData_->viewport()->setAcceptDrops(false);

  // The info text lies over the list, so it is stacked above it.
  txtInfo_->raise();
  setAcceptDrops(true);

  Timer1_ = new QTimer(this);
  Timer1_->setInterval(1000);
  connect(Timer1_, &QTimer::timeout, this, &FrmMain::Timer1Tick);
  Timer1_->start();

  connect(cmdBrowse_, &QPushButton::clicked, this, &FrmMain::cmdBrowseClick);
  connect(cmdClose_, &QPushButton::clicked, this, &FrmMain::cmdCloseClick);
  connect(cmdAdd_, &QPushButton::clicked, this, &FrmMain::cmdAddClick);
  connect(cmdDelete_, &QPushButton::clicked, this, &FrmMain::cmdDeleteClick);
  connect(cmdExtract_, &QPushButton::clicked, this, &FrmMain::cmdExtractClick);
  connect(cmdMore_, &QPushButton::clicked, this, &FrmMain::cmdMoreClick);
  connect(lstFiles_, &QListWidget::itemClicked, this, &FrmMain::lstFilesClick);
  connect(lstFiles_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!lstFiles_->selectedItems().isEmpty()) lstFilesClick();
  });
  connect(lstFiles_, &FileList::filesDropped, this, &FrmMain::FilesDroppedOnList);

  // Delete and Extract follow the selection from the start, not only after the first tick.
  Timer1Tick();
}

QColor FrmMain::ButtonColor(const QPushButton* button) {
  return button->property("lodeboxColor").value<QColor>();
}

void FrmMain::LoadArchive(const QString& path) {
  QString file = path;
  if (!file.isEmpty()) {
    file = MakeAbsolute(file);
    if (!OpenPak(file)) return;  // an archive that cannot be read is not opened at all
  } else {
    file = OpenPakDialog(QStringLiteral("Load Lodepak File"), QString());
    if (file.isEmpty()) return;
  }
  lstFiles_->setEnabled(true);
  lstFiles_->clear();
  lstFiles_->setAcceptDrops(true);
  lstFiles_->viewport()->setAcceptDrops(true);
  cmdAdd_->setEnabled(true);
  setAcceptDrops(false);
  txtInfo_->hide();
  setWindowTitle(QStringLiteral("Lodebox v%1.%2.%3   File:%4")
                     .arg(kVersionMajor)
                     .arg(kVersionMinor)
                     .arg(kVersionRevision)
                     .arg(QFileInfo(file).fileName()));
  for (int slot = 0; slot < static_cast<int>(Pak().PakIndex.size()); ++slot)
    SetLine(new QListWidgetItem(lstFiles_), slot);
}

void FrmMain::cmdBrowseClick() { LoadArchive(QString()); }

void FrmMain::AddListLine(int slot) {
  // A new entry takes the first free slot: the line of that slot (the blank line of a free
  // slot) shows it, else it gets a line of its own.
  for (int i = 0; i < lstFiles_->count(); ++i)
    if (LineSlot(lstFiles_->item(i)) == slot) {
      SetLine(lstFiles_->item(i), slot);
      return;
    }
  SetLine(new QListWidgetItem(lstFiles_), slot);
}

void FrmMain::FilesDroppedOnWindow(const QStringList& paths) {
  if (Pak().IsOpen() || paths.isEmpty()) return;
  LoadArchive(paths.first());
}

void FrmMain::FilesDroppedOnList(const QStringList& paths) {
  if (!Pak().IsOpen()) return;
  for (const QString& path : paths) {
    const int slot = AddFileToSlot(path, false);
    if (slot >= 0) AddListLine(slot);
  }
}

void FrmMain::cmdAddClick() {
  QString folder = ToolFolder();
  QString path = ShowOpenDialog(QStringLiteral("Add File"), folder);
  if (path.isEmpty()) return;
  const int slot = AddFileToSlot(path, true);
  if (slot >= 0) AddListLine(slot);
}

void FrmMain::cmdDeleteClick() {
  const auto selected = lstFiles_->selectedItems();
  if (selected.isEmpty() || !Pak().IsOpen()) return;
  QListWidgetItem* line = selected.first();
  if (!DeleteFileAt(LineSlot(line))) return;  // the message said why; the line stays
  QSignalBlocker block(lstFiles_);
  delete line;
  lstFiles_->clearSelection();
  lstFiles_->setCurrentRow(-1);
}

void FrmMain::cmdExtractClick() {
  const auto selected = lstFiles_->selectedItems();
  if (selected.isEmpty()) return;
  const bool notify = chkNotif_->isChecked();
  if (ExtractFileAt(LineSlot(selected.first()), std::string(), notify) && !notify)
    SetButtonColor(cmdExtract_, kExtractedColor);
}

void FrmMain::lstFilesClick() {
  SetButtonColor(cmdExtract_, kButtonColor);
  const auto selected = lstFiles_->selectedItems();
  if (selected.isEmpty()) return;
  const int slot = LineSlot(selected.first());
  if (slot < 0 || slot >= static_cast<int>(Pak().PakIndex.size()) || Pak().PakIndex[slot].IsFree()) return;
  std::string data;
  if (!IsExcludedFromPreview(Pak().PakIndex[slot]) && ReadEntryPreview(slot, data, kPreviewLimit))
    txtData_->setPlainText(BytesToText(data));
  else
    txtData_->setPlainText(QStringLiteral("## File to big to open! ##"));
}

void FrmMain::SetHeight(int outerHeight) { setFixedSize(kClientWidth, outerHeight - kFrameHeight); }

void FrmMain::cmdMoreClick() {
  if (tag_.isEmpty()) {
    tag_ = QStringLiteral("more");
    SetHeight(kHeightMore);
    cmdMore_->setText(QStringLiteral("<-- More"));
  } else {
    tag_.clear();
    SetHeight(kHeightLess);
    cmdMore_->setText(QStringLiteral("More -->"));
  }
  FOK_->setFocus();
}

void FrmMain::cmdCloseClick() {
  ClosePak();
  txtInfo_->show();
  lstFiles_->setEnabled(false);
  lstFiles_->clear();
  lstFiles_->setAcceptDrops(false);
  lstFiles_->viewport()->setAcceptDrops(false);
  setAcceptDrops(true);
  cmdAdd_->setEnabled(false);
  cmdExtract_->setEnabled(false);
  cmdDelete_->setEnabled(false);
}

void FrmMain::Timer1Tick() {
  const bool on = lstFiles_->count() > 0 && !lstFiles_->selectedItems().isEmpty();
  cmdDelete_->setEnabled(on);
  cmdExtract_->setEnabled(on);
}

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!Pak().IsOpen() && !DroppedFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

void FrmMain::dragMoveEvent(QDragMoveEvent* event) {
  if (!Pak().IsOpen() && !DroppedFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

void FrmMain::dropEvent(QDropEvent* event) {
  QStringList files = DroppedFiles(event->mimeData());
  if (Pak().IsOpen() || files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  FilesDroppedOnWindow(files);
}

}  // namespace lodebox
