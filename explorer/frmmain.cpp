#include "frmmain.h"

#include "modpak.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace lodebox {
namespace {

constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionRevision = 0;
constexpr qsizetype kPreviewLimit = 25000;
const QColor kWindowColor(113, 159, 236);
const QColor kCloseColor(252, 184, 186);
const QColor kButtonColor(224, 224, 224);
const QColor kExtractedColor(45, 231, 12);
const QColor kDisabledText(0x8c, 0x8c, 0x8c);

// The classic faces, or the free faces drawn to the same widths where the system has no copy
// (Liberation Sans has Arial's metrics; MS Sans Serif is close to them). Verdana has no
// metric twin: its stand-in is wider and the layout grows for it.
void InstallFontSubstitutes() {
  static const bool done = [] {
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)done;
}

QFont PointFont(const char* family, qreal points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSizeF(points);  // the system's font matching picks the nearest face
  return font;
}

ColorButton* MakeButton(QWidget* parent, const QString& caption) {
  auto* button = new ColorButton(caption, parent);
  button->setFocusPolicy(Qt::StrongFocus);
  QPalette pal = button->palette();
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledText);
  button->setPalette(pal);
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

bool LiveSlot(int slot) {
  return slot >= 0 && size_t(slot) < Pak().PakIndex.size() && !Pak().PakIndex[size_t(slot)].IsFree();
}

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

class MessageBoxQuestions final : public Questions {
 public:
  bool Ask(const QString& text, const QString& title, const QString& checkText,
           bool* checked) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    QCheckBox* check = nullptr;
    if (!checkText.isEmpty()) {
      check = new QCheckBox(checkText, &box);
      box.setCheckBox(check);
    }
    const bool yes = box.exec() == QMessageBox::Yes;
    if (checked) *checked = check && check->isChecked();
    return yes;
  }
};

Questions* g_questions = nullptr;

// The least size of a button for its caption: the text, the 2-pixel bevel and a little air.
QSize ButtonNeed(const QPushButton* button) {
  const QFontMetricsF fm(button->font());
  return {static_cast<int>(std::ceil(fm.horizontalAdvance(button->text()))) + 2 * 2 + 2 * 3,
          static_cast<int>(std::ceil(fm.height())) + 2 * 2};
}

QSize InfoNeed(const QPlainTextEdit* box) {
  const QFontMetricsF fm(box->font());
  double widest = 0;
  int lines = 0;
  for (const QString& line : box->toPlainText().split(u'\n')) {
    widest = std::max(widest, fm.horizontalAdvance(line));
    if (!line.isEmpty()) lines = lines + 1;  // the closing line break adds no visible line
  }
  const int chrome = 2 * box->frameWidth() + 2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
  // A little slack for the cursor and rounding, so the last word never wraps away.
  return {static_cast<int>(std::ceil(widest)) + chrome + 4,
          static_cast<int>(std::ceil(lines * fm.lineSpacing())) + chrome + 1};
}

}  // namespace

Questions& CurrentQuestions() {
  static MessageBoxQuestions real;
  return g_questions ? *g_questions : real;
}
void SetQuestions(Questions* questions) { g_questions = questions; }

QStringList DroppedFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// ---- the coloured button ------------------------------------------------------------------

void ColorButton::SetColor(const QColor& color) {
  color_ = color;
  // A style sheet is what makes Qt paint the colour on every style, like a graphical button.
  setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset %1; }"
                               "QPushButton:pressed { border-style: inset; }")
                    .arg(color.name()));
}

namespace {
// The classic dotted focus rectangle: black dots read on every colour of the window.
void DrawFocusMark(QWidget* on, const QRect& around) {
  QPainter painter(on);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawRect(around.adjusted(0, 0, -1, -1));
}
}  // namespace

void ColorButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (hasFocus()) DrawFocusMark(this, rect().adjusted(3, 3, -3, -3));  // inside the bevel
}

void PreviewBox::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (hasFocus()) DrawFocusMark(viewport(), viewport()->rect().adjusted(1, 1, -1, -1));
}

// ---- the list -----------------------------------------------------------------------------

QStringList FileList::Acceptable(const QMimeData* mime) const {
  QStringList files = DroppedFiles(mime);
  // Our own drag-out copies coming back would add the entry to itself.
  if (!OwnFolder.isEmpty())
    files.removeIf([this](const QString& f) { return f.startsWith(OwnFolder + u'/'); });
  return files;
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (isEnabled() && event->source() != this && !Acceptable(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (isEnabled() && event->source() != this && !Acceptable(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

void FileList::dropEvent(QDropEvent* event) {
  QStringList files = Acceptable(event->mimeData());
  if (!isEnabled() || event->source() == this || files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

void FileList::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) return;
  // Around the current line, or around the list when it has none.
  const QListWidgetItem* line = currentItem();
  DrawFocusMark(viewport(), line ? visualItemRect(line) : viewport()->rect().adjusted(1, 1, -1, -1));
}

void FileList::startDrag(Qt::DropActions) {
  QMimeData* mime = DragData ? DragData() : nullptr;
  if (!mime) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

// ---- layout -------------------------------------------------------------------------------

FormLayout PlaceControls(const TextNeeds& n) {
  // Every place is the classic one scaled to the display, moved by how much the controls
  // before it had to grow.
  const auto s = [&](int v) { return static_cast<int>(std::lround(v * n.scale)); };
  FormLayout f;
  // Left: the list, with the info text inset over it.
  const int leftW = std::max(s(329), n.info.width() + s(16));
  const int wider = leftW - s(329);
  // Right: one column of commands, as wide as its widest caption needs.
  const int closeW = std::max(s(18), n.close.width());
  const int openW = std::max(s(53), n.open.width());
  const int colW = std::max({s(71), openW + closeW, n.add.width(), n.del.width(),
                             n.extract.width(), n.notif.width(), n.more.width()});
  const int colX = s(344) + wider;
  const int clientW = s(421) + wider + (colW - s(71));

  const int topH = std::max({s(23), n.open.height(), n.close.height()});
  const int buttonH = std::max({s(23), n.add.height(), n.del.height(), n.extract.height()});
  const int notifH = std::max(s(17), n.notif.height());
  const int moreH = std::max(s(15), n.more.height());
  int down = topH - s(23);
  f.cmdBrowse = {colX, s(8), colW - closeW, topH};
  f.cmdClose = {colX + colW - closeW, s(8), closeW, topH};
  f.cmdAdd = {colX, s(48) + down, colW, buttonH};
  down += buttonH - s(23);
  f.cmdDelete = {colX, s(72) + down, colW, buttonH};
  down += buttonH - s(23);
  f.cmdExtract = {colX, s(96) + down, colW, buttonH};
  down += buttonH - s(23);
  f.chkNotif = {colX, s(136) + down, colW, notifH};
  down += notifH - s(17);
  f.cmdMore = {colX, s(152) + down, colW, moreH};
  down += moreH - s(15);
  const int lessH = s(173) + down;

  f.lstFiles = {s(8), s(8), leftW, s(158) + down};
  f.txtInfo = {s(16), s(64), leftW - s(16), std::max(s(49), n.info.height())};
  f.FOK = {clientW + s(67), s(56), s(33), s(25)};  // off the window, as it always was

  // The data panel below, as wide as the window so its scroll bar stays inside.
  const int labelH = std::max(s(17), n.label.height());
  f.Label3 = {s(8), s(176) + down, std::max(s(105), n.label.width()), labelH};
  down += labelH - s(17);
  f.txtData = {s(8), s(192) + down, clientW - 2 * s(8), s(185)};
  f.less = {clientW, lessH};
  f.more = {clientW, s(383) + down};
  return f;
}

// ---- the window ---------------------------------------------------------------------------

FrmMain::FrmMain(QWidget* parent) : QWidget(parent) {
  InstallFontSubstitutes();
  setWindowTitle(QStringLiteral("Lodebox"));
  // The classic form's default face, matched to whatever the system offers.
  setFont(PointFont("MS Sans Serif", 8.25));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColor);
  setPalette(pal);
  setAutoFillBackground(true);

  const QFont verdana = PointFont("Verdana", 8.25);

  lstFiles_ = new FileList(this);
  lstFiles_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFiles_->setEnabled(false);
  lstFiles_->setAcceptDrops(false);
  lstFiles_->viewport()->setAcceptDrops(false);
  lstFiles_->setDragEnabled(true);
  lstFiles_->setDragDropMode(QAbstractItemView::DragDrop);
  lstFiles_->setDefaultDropAction(Qt::CopyAction);
  lstFiles_->DragData = [this] { return DragOutData(); };

  txtInfo_ = new QPlainTextEdit(this);
  txtInfo_->setFont(PointFont("Arial", 14.25));
  txtInfo_->setPlainText(QStringLiteral(
      "1) Drag here the PAK (any) file\n2) Then drag the files you want to add\n"));
  txtInfo_->setReadOnly(true);
  txtInfo_->setFocusPolicy(Qt::NoFocus);  // a notice, not a field
  txtInfo_->setAcceptDrops(false);        // drops over it belong to the window
  txtInfo_->viewport()->setAcceptDrops(false);
  txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtInfo_->document()->setDocumentMargin(1);

  cmdBrowse_ = MakeButton(this, QStringLiteral("Open"));
  cmdBrowse_->setFont(verdana);
  cmdBrowse_->SetColor(kWindowColor);
  cmdClose_ = MakeButton(this, QStringLiteral("X"));
  cmdClose_->SetColor(kCloseColor);
  cmdClose_->setToolTip(QStringLiteral("Close the archive (Ctrl+W)"));
  cmdAdd_ = MakeButton(this, QStringLiteral("Add"));
  cmdAdd_->setFont(verdana);
  cmdAdd_->SetColor(kButtonColor);
  cmdAdd_->setEnabled(false);
  cmdDelete_ = MakeButton(this, QStringLiteral("Delete"));
  cmdDelete_->setFont(verdana);
  cmdDelete_->SetColor(kButtonColor);
  cmdExtract_ = MakeButton(this, QStringLiteral("Extract"));
  cmdExtract_->setFont(verdana);
  cmdExtract_->SetColor(kButtonColor);

  chkNotif_ = new QCheckBox(QStringLiteral("Notification"), this);

  cmdMore_ = MakeButton(this, QStringLiteral("More -->"));
  cmdMore_->setFont(verdana);
  // The old focus sink: it lies off the window, so it never takes the focus.
  FOK_ = MakeButton(this, QStringLiteral("Command1"));
  FOK_->setFocusPolicy(Qt::NoFocus);
  FOK_->hide();

  Label3_ = new QLabel(QStringLiteral("Current file data:"), this);

  txtData_ = new PreviewBox(this);
  txtData_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtData_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtData_->setAcceptDrops(false);
  txtData_->viewport()->setAcceptDrops(false);
  // A preview: selectable and copyable, never edited; Tab moves on to the next control.
  txtData_->setReadOnly(true);
  txtData_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  txtData_->setTabChangesFocus(true);
  // Below the window until the panel is shown: hidden, so the focus cannot wander there.
  Label3_->hide();
  txtData_->hide();

  // The info text lies over the list, so it is stacked above it.
  txtInfo_->raise();
  setAcceptDrops(true);
  built_ = true;
  ApplyLayout();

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
  connect(lstFiles_, &QListWidget::itemDoubleClicked, this, &FrmMain::PreviewSelected);
  connect(lstFiles_, &FileList::filesDropped, this, &FrmMain::FilesDroppedOnList);

  // The keys a desktop user tries.
  const auto key = [this](QKeySequence keys, QWidget* where, Qt::ShortcutContext context,
                          auto slot) {
    auto* shortcut = new QShortcut(keys, where);
    shortcut->setContext(context);
    connect(shortcut, &QShortcut::activated, this, slot);
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_O), this, Qt::WindowShortcut, &FrmMain::cmdBrowseClick);
  key(QKeySequence(Qt::CTRL | Qt::Key_W), this, Qt::WindowShortcut, [this] {
    if (Pak().IsOpen()) cmdCloseClick();
  });
  key(QKeySequence(Qt::Key_Escape), this, Qt::WindowShortcut, [this] {
    if (PanelShown()) cmdMoreClick();
  });
  key(QKeySequence(Qt::Key_Delete), lstFiles_, Qt::WidgetShortcut, &FrmMain::cmdDeleteClick);
  key(QKeySequence(Qt::Key_Return), lstFiles_, Qt::WidgetShortcut, &FrmMain::PreviewSelected);
  key(QKeySequence(Qt::Key_Enter), lstFiles_, Qt::WidgetShortcut, &FrmMain::PreviewSelected);

  // Delete and Extract follow the selection from the start, not only after the first tick.
  Timer1Tick();
}

FrmMain::~FrmMain() = default;

QColor FrmMain::ButtonColor(const QPushButton* button) {
  const auto* colored = qobject_cast<const ColorButton*>(button);
  return colored ? colored->Color() : QColor();
}

void FrmMain::ApplyLayout() {
  TextNeeds needs;
  needs.scale = logicalDpiY() / 96.0;
  needs.open = ButtonNeed(cmdBrowse_);
  needs.close = ButtonNeed(cmdClose_);
  needs.add = ButtonNeed(cmdAdd_);
  needs.del = ButtonNeed(cmdDelete_);
  needs.extract = ButtonNeed(cmdExtract_);
  // Both captions of the More button, so it never changes size.
  const QString moreText = cmdMore_->text();
  for (const QString& caption : {QStringLiteral("<-- More"), QStringLiteral("More -->")}) {
    cmdMore_->setText(caption);
    needs.more = needs.more.expandedTo(ButtonNeed(cmdMore_));
  }
  cmdMore_->setText(moreText);
  // The check box: its box, the gap and the text side by side, as tall as the taller.
  needs.notif = QSize(chkNotif_->sizeHint().width() + 2,
                      std::max(chkNotif_->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, chkNotif_),
                               static_cast<int>(std::ceil(QFontMetricsF(chkNotif_->font()).height()))) + 2);
  needs.label = Label3_->sizeHint() + QSize(2, 0);
  needs.info = InfoNeed(txtInfo_);
  layout_ = PlaceControls(needs);

  lstFiles_->setGeometry(layout_.lstFiles);
  txtInfo_->setGeometry(layout_.txtInfo);
  cmdBrowse_->setGeometry(layout_.cmdBrowse);
  cmdClose_->setGeometry(layout_.cmdClose);
  cmdAdd_->setGeometry(layout_.cmdAdd);
  cmdDelete_->setGeometry(layout_.cmdDelete);
  cmdExtract_->setGeometry(layout_.cmdExtract);
  chkNotif_->setGeometry(layout_.chkNotif);
  cmdMore_->setGeometry(layout_.cmdMore);
  FOK_->setGeometry(layout_.FOK);
  Label3_->setGeometry(layout_.Label3);
  txtData_->setGeometry(layout_.txtData);
  setFixedSize(PanelShown() ? layout_.more : layout_.less);
}

void FrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (built_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    ApplyLayout();
}

QString FrmMain::DialogFolder() const {
  return lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
}

void FrmMain::UseFolderOf(const QString& path) { lastFolder_ = QFileInfo(path).absolutePath(); }

void FrmMain::LoadArchive(const QString& path) {
  QString file = path;
  if (!file.isEmpty()) {
    file = MakeAbsolute(file);
    if (!OpenPak(file)) return;  // an archive that cannot be read is not opened at all
  } else {
    file = OpenPakDialog(QStringLiteral("Load Lodepak File"), DialogFolder());
    if (file.isEmpty()) return;
  }
  UseFolderOf(file);
  lstFiles_->setEnabled(true);
  lstFiles_->clear();
  lstFiles_->setAcceptDrops(true);
  lstFiles_->viewport()->setAcceptDrops(true);
  txtData_->clear();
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

void FrmMain::OpenArgument(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (!info.exists()) {
    // A mistyped name must not leave an empty file behind.
    CurrentDialogs().Message(
        QStringLiteral("Cannot open the archive %1\nThere is no such file.").arg(info.absoluteFilePath()),
        QStringLiteral("Error!"));
    return;
  }
  LoadArchive(info.absoluteFilePath());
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

int FrmMain::SelectedSlot() const {
  const auto selected = lstFiles_->selectedItems();
  return selected.isEmpty() ? -1 : LineSlot(selected.first());
}

void FrmMain::FilesDroppedOnWindow(const QStringList& paths) {
  if (Pak().IsOpen() || paths.isEmpty()) return;
  LoadArchive(paths.first());
}

void FrmMain::AddPaths(const QStringList& paths, bool duplicateMessage) {
  for (const QString& path : paths) {
    if (!Pak().IsOpen()) return;
    Outcome out;
    const QString label = QStringLiteral("Adding %1").arg(QFileInfo(path).fileName());
    RunWork(label, [&](const pak::Progress& progress) {
      out = AddPath(path, progress);
      return out.ok;
    });
    if (out.ok) AddListLine(out.slot);
    else if (out.cancelled) return;  // the rest of a dropped batch too
    else if (!out.duplicate)
      CurrentDialogs().Message(QStringLiteral("Cannot add %1\n%2").arg(path, out.error), QStringLiteral("Error!"));
    else if (duplicateMessage)
      CurrentDialogs().Message(out.error, QStringLiteral("Error!"));
  }
}

void FrmMain::FilesDroppedOnList(const QStringList& paths) { AddPaths(paths, false); }

void FrmMain::cmdAddClick() {
  QString folder = DialogFolder();
  QString path = ShowOpenDialog(QStringLiteral("Add File"), folder);
  if (path.isEmpty()) return;
  UseFolderOf(path);
  AddPaths({path}, true);
}

void FrmMain::cmdDeleteClick() {
  const auto selected = lstFiles_->selectedItems();
  if (selected.isEmpty() || !Pak().IsOpen()) return;
  QListWidgetItem* line = selected.first();
  const int slot = LineSlot(line);
  const QString name = line->text();
  if (confirmDelete_) {
    bool dontAsk = false;
    if (!CurrentQuestions().Ask(QStringLiteral("Delete \"%1\" from the archive?").arg(name),
                                QStringLiteral("Delete"), QStringLiteral("Don't ask again"), &dontAsk))
      return;
    if (dontAsk) confirmDelete_ = false;  // until Lodebox closes
  }
  Outcome out;
  RunWork(QStringLiteral("Deleting %1").arg(name), [&](const pak::Progress& progress) {
    out = DeleteAt(slot, progress);
    return out.ok;
  });
  if (!out.ok) {  // the line stays; a cancel changed nothing and needs no message
    if (!out.cancelled)
      CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2").arg(name, out.error),
                               QStringLiteral("Error!"));
    return;
  }
  QSignalBlocker block(lstFiles_);
  delete line;
  lstFiles_->clearSelection();
  lstFiles_->setCurrentRow(-1);
  txtData_->clear();  // the preview showed the deleted entry
}

void FrmMain::cmdExtractClick() {
  const int slot = SelectedSlot();
  if (!Pak().IsOpen() || !LiveSlot(slot)) return;
  const std::string name = Pak().PakIndex[size_t(slot)].LookupName;
  // The file lands in the archive's folder under its lookup name: ask before replacing one.
  const QString target = FolderOf(FromNative(Pak().PakPath)) + FromNative(name);
  const QFileInfo there(target);
  if ((there.exists() || there.isSymLink()) &&
      !CurrentQuestions().Ask(
          QStringLiteral("A file named \"%1\" already exists in %2.\nReplace it?")
              .arg(BytesToText(name), QDir::toNativeSeparators(there.absolutePath())),
          QStringLiteral("File Extraction"), QString(), nullptr))
    return;
  const bool notify = chkNotif_->isChecked();
  Outcome out;
  RunWork(QStringLiteral("Extracting %1").arg(BytesToText(name)), [&](const pak::Progress& progress) {
    out = ExtractAt(slot, std::string(), progress);
    return out.ok;
  });
  const QString title = QStringLiteral("File Extraction");
  if (out.ok && notify) CurrentDialogs().Message(QStringLiteral("Done!"), title);
  else if (out.ok) cmdExtract_->SetColor(kExtractedColor);
  else if (!out.cancelled)
    CurrentDialogs().Message(QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(name), out.error), title);
}

void FrmMain::lstFilesClick() {
  cmdExtract_->SetColor(kButtonColor);
  const int slot = SelectedSlot();
  if (!LiveSlot(slot)) return;
  std::string data;
  if (!IsExcludedFromPreview(Pak().PakIndex[size_t(slot)]) && ReadEntryPreview(slot, data, kPreviewLimit))
    txtData_->setPlainText(BytesToText(data));
  else
    txtData_->setPlainText(QStringLiteral("## File to big to open! ##"));
}

void FrmMain::PreviewSelected() {
  if (lstFiles_->selectedItems().isEmpty()) return;
  lstFilesClick();
  if (!PanelShown()) ShowPanel(true);
}

void FrmMain::ShowPanel(bool shown) {
  tag_ = shown ? QStringLiteral("more") : QString();
  cmdMore_->setText(shown ? QStringLiteral("<-- More") : QStringLiteral("More -->"));
  Label3_->setVisible(shown);
  txtData_->setVisible(shown);
  setFixedSize(shown ? layout_.more : layout_.less);
}

void FrmMain::cmdMoreClick() {
  // The focus stays where it is (on this button when it was pressed): the old off-window
  // focus sink left keyboard users nowhere.
  ShowPanel(!PanelShown());
}

void FrmMain::cmdCloseClick() {
  ClosePak();
  txtInfo_->show();
  lstFiles_->setEnabled(false);
  lstFiles_->clear();
  lstFiles_->setAcceptDrops(false);
  lstFiles_->viewport()->setAcceptDrops(false);
  txtData_->clear();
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

QMimeData* FrmMain::DragOutData() {
  const int slot = SelectedSlot();
  if (!Pak().IsOpen() || !LiveSlot(slot)) return nullptr;
  const std::string name = Pak().PakIndex[size_t(slot)].LookupName;
  if (!pak::IsSafeEntryName(name)) return nullptr;  // it could land outside the drop folder
  if (!dragFolder_) {
    dragFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lodebox-drag-XXXXXX"));
    if (!dragFolder_->isValid()) {
      dragFolder_.reset();
      return nullptr;
    }
    lstFiles_->OwnFolder = dragFolder_->path();
  }
  // A folder per drag: a file manager may still be copying the file of an earlier one. They
  // all go when Lodebox closes.
  const QString folder = dragFolder_->path() + u'/' + QString::number(++drags_);
  if (!QDir().mkpath(folder)) return nullptr;
  const QString target = folder + u'/' + FromNative(name);
  Outcome out;
  RunWork(QStringLiteral("Extracting %1").arg(BytesToText(name)), [&](const pak::Progress& progress) {
    out = ExtractAt(slot, Native(target), progress);
    return out.ok;
  });
  if (!out.ok) {
    if (!out.cancelled)
      CurrentDialogs().Message(QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(name), out.error),
                               QStringLiteral("File Extraction"));
    return nullptr;
  }
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(target)});
  return mime;
}

bool FrmMain::RunWork(const QString& label, const std::function<bool(const pak::Progress&)>& work) {
  if (working_) return false;
  working_ = true;
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> done{0}, total{0};
  std::atomic<bool> reported{false};
  pak::Progress progress;
  progress.Cancel = &cancel;
  progress.Report = [&](uint64_t d, uint64_t t) {
    done = d;
    total = t;
    reported = true;
    if (OnWorkerReport) OnWorkerReport();
  };

  QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 1000, this);
  dialog.setWindowTitle(QStringLiteral("Lodebox"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(400);  // quick work shows no dialog at all
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);
  connect(&dialog, &QProgressDialog::canceled, this, [&] {
    cancel = true;
    dialog.setLabelText(QStringLiteral("Cancelling..."));
  });

  // Until the dialog shows, the window takes no clicks, keys or drops: the archive is busy.
  struct InputGate : QObject {
    QWidget* window;
    explicit InputGate(QWidget* w) : window(w) {}
    bool eventFilter(QObject* target, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(target);
      if (!widget || widget->window() != window) return false;
      switch (event->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: case QEvent::KeyPress: case QEvent::KeyRelease:
        case QEvent::Shortcut: case QEvent::ShortcutOverride: case QEvent::Wheel:
        case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
          return true;
        default:
          return false;
      }
    }
  } gate(this);
  qApp->installEventFilter(&gate);

  bool result = false;
  QEventLoop loop;
  QThread* thread = QThread::create([&] { result = work(progress); });
  connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
  QTimer poll;
  poll.setInterval(50);
  connect(&poll, &QTimer::timeout, this, [&] {
    if (!reported.exchange(false)) return;
    const uint64_t t = total, d = std::min<uint64_t>(done, t);
    if (t > 0) dialog.setValue(static_cast<int>(d * 1000 / t));
    if (OnProgress) OnProgress(d, t);
  });
  poll.start();
  thread->start();
  loop.exec();
  thread->wait();
  delete thread;
  poll.stop();

  qApp->removeEventFilter(&gate);
  dialog.reset();
  working_ = false;
  // The work's own answer: a call that finished before it saw the cancel did its job.
  return result;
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
