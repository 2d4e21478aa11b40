/*
 * Drives one window over one open archive: it builds and places the controls, shows the slots of
 * Pak().PakIndex as list lines, and turns buttons, keys, menu actions and drops into work on those
 * slots. A command takes its slots from SelectedSlots, settles its questions while still on the
 * GUI thread, and hands file work to RunWork, which runs it on a second thread behind a nested
 * event loop. Changes that can be undone stand between BeginChange and EndChange. Lines, preview
 * and action states are brought in line only after the work has ended. PlaceControls computes the
 * layout from measured texts, ApplyLayout stores it, and Arrange spreads the room the user added.
 */
#include "frmmain.h"

#include "modpak.h"
#include "preview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QSettings>
#include <QSet>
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
#include <fcntl.h>
#include <unistd.h>

namespace lodebox {
namespace {

// Used for the window title once an archive is loaded, where they read as v1.0.0.
constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionRevision = 0;
const QColor kWindowColor(113, 159, 236);
const QColor kCloseColor(252, 184, 186);
const QColor kButtonColor(224, 224, 224);
// Stands in for the "Done!" message when the notification box is unchecked: the Extract button
// takes this colour after a success, and lstFilesClick sets it back to kButtonColor.
const QColor kExtractedColor(45, 231, 12);
const QColor kDisabledText(0x8c, 0x8c, 0x8c);

// The classic faces, or the free faces drawn to the same widths where the system has no copy
// (Liberation Sans has Arial's metrics; MS Sans Serif is close to them). Verdana has no
// metric twin: its stand-in is wider and the layout grows for it.
void InstallFontSubstitutes() {
  // Font substitutions belong to the whole application, not to a window, so the static initialiser
  // registers them once however many windows are built.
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

// The parent owns the button. The face and the colour are left to the caller, which sets them with
// setFont and SetColor.
ColorButton* MakeButton(QWidget* parent, const QString& caption) {
  auto* button = new ColorButton(caption, parent);
  button->setFocusPolicy(Qt::StrongFocus);
  QPalette pal = button->palette();
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledText);
  button->setPalette(pal);
  return button;
}

// True only for an index inside PakIndex whose entry is in use. The -1 that stands for "no slot"
// fails the first test, before the cast to an unsigned type. Code that takes a slot from a list
// line asks this before it indexes PakIndex.
bool LiveSlot(int slot) {
  return slot >= 0 && size_t(slot) < Pak().PakIndex.size() && !Pak().PakIndex[size_t(slot)].IsFree();
}

// Paths cross between QString and the byte strings of the archive code here. encodeName and
// decodeName use the file system's own encoding, so a path survives the round trip; names that are
// only shown go through BytesToText instead.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Answers through modal message boxes. CurrentQuestions hands this one out as long as SetQuestions
// has installed no other.
class MessageBoxQuestions final : public Questions {
 public:
  // No is the default button, and Escape also means No, so a stray key never confirms. The state
  // of the check box is reported whatever the answer, so a caller should look at it only after a
  // yes.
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
    // Written even when no check box was offered: the caller then gets false, not its old value.
    if (checked) *checked = check && check->isChecked();
    return yes;
  }
  // Three outcomes are kept apart: Skip passes over one file, Cancel stops the whole batch. The
  // caller needs forAll only with Replace or Skip; a Cancel that comes with the box checked is not
  // remembered for later files.
  Choice AskReplace(const QString& text, const QString& title, bool offerAll, bool* forAll) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::RejectRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(skip);
    // Skip carries the reject role, so Cancel is named outright as the answer to Escape and to
    // closing the box. Otherwise leaving the question could be taken for passing over one file.
    box.setEscapeButton(QMessageBox::Cancel);
    QCheckBox* all = nullptr;
    if (offerAll) {
      all = new QCheckBox(QStringLiteral("Do this for &all"), &box);
      box.setCheckBox(all);
    }
    box.exec();
    if (forAll) *forAll = all && all->isChecked();
    if (box.clickedButton() == replace) return Replace;
    if (box.clickedButton() == skip) return Skip;
    // Anything that is neither Replace nor Skip ends here, so an unclear answer writes nothing.
    return Cancel;
  }
};

// Not owned. Null means the message boxes answer; whoever sets it must keep the object alive until
// it is set back.
Questions* g_questions = nullptr;

// The least size of a button for its caption: the text, the 2-pixel bevel and a little air.
QSize ButtonNeed(const QPushButton* button) {
  const QFontMetricsF fm(button->font());
  // The bevel counts on both sides, the air only left and right. A caption 30.2 wide and 13.5 high
  // needs 31 + 4 + 6 = 41 by 14 + 4 = 18 pixels.
  return {static_cast<int>(std::ceil(fm.horizontalAdvance(button->text()))) + 2 * 2 + 2 * 3,
          static_cast<int>(std::ceil(fm.height())) + 2 * 2};
}

// Measures the text as it would stand without wrapping: the widest line gives the width, the
// number of lines that hold text gives the height. The notice ends with a line break, so split
// returns three parts and two are counted.
QSize InfoNeed(const QPlainTextEdit* box) {
  const QFontMetricsF fm(box->font());
  double widest = 0;
  int lines = 0;
  for (const QString& line : box->toPlainText().split(u'\n')) {
    widest = std::max(widest, fm.horizontalAdvance(line));
    if (!line.isEmpty()) lines = lines + 1;  // the closing line break adds no visible line
  }
  // Frame and document margin lie on both sides of the text. A frame of 1 and a margin of 1 add 4
  // pixels each way, so the constructor has to set the margin before ApplyLayout measures.
  const int chrome = 2 * box->frameWidth() + 2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
  // A little slack for the cursor and rounding, so the last word never wraps away.
  return {static_cast<int>(std::ceil(widest)) + chrome + 4,
          static_cast<int>(std::ceil(lines * fm.lineSpacing())) + chrome + 1};
}

}  // namespace

Questions& CurrentQuestions() {
  // Made at the first call and kept for the rest of the run, so the returned reference stays
  // valid. The installed object is looked up at each call, so a change through SetQuestions counts
  // from the next question on.
  static MessageBoxQuestions real;
  return g_questions ? *g_questions : real;
}
// Passing nullptr brings the message boxes back. The pointer is only stored, never deleted.
void SetQuestions(Questions* questions) { g_questions = questions; }

// ---- the coloured button ------------------------------------------------------------------

void ColorButton::SetColor(const QColor& color) {
  // Kept beside the style sheet because FrmMain::ButtonColor reads it back. The sheet gets the
  // colour as text, kWindowColor for instance as #719fec, and the single arg call fills both
  // places marked %1.
  color_ = color;
  // A style sheet is what makes Qt paint the colour on every style, like a graphical button.
  setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset %1; }"
                               "QPushButton:pressed { border-style: inset; }")
                    .arg(color.name()));
}

// The base class paints first; drawn the other way round, the button's face would cover the focus
// mark. The inset of 3 clears the 2-pixel border of the style sheet.
void ColorButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (hasFocus()) DrawFocusMark(this, rect().adjusted(3, 3, -3, -3));  // inside the bevel
}

// A scroll area's paint event belongs to its viewport, so the mark has to be painted there and not
// on the box itself. That also keeps it off the scroll bars.
void PreviewBox::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (hasFocus()) DrawFocusMark(viewport(), viewport()->rect().adjusted(1, 1, -1, -1));
}

// ---- layout -------------------------------------------------------------------------------

FormLayout PlaceControls(const TextNeeds& n) {
  // Every place is the classic one scaled to the display, moved by how much the controls
  // before it had to grow.
  const auto s = [&](int v) { return static_cast<int>(std::lround(v * n.scale)); };
  // Only arithmetic happens here, no widget is touched, so equal needs give an equal layout.
  // Classic measures go through s(): at a scale of 1.25 the list width 329 becomes 411.25 and is
  // rounded to 411.
  FormLayout f;
  // Left: the list, with the info text inset over it.
  const int leftW = std::max(s(329), n.info.width() + s(16));
  // What the list gained over its classic width pushes everything to its right. At scale 1 an info
  // text 340 wide makes leftW 356 and wider 27, so the command column starts at 371 instead of
  // 344.
  const int wider = leftW - s(329);
  // Right: one column of commands, as wide as its widest caption needs.
  const int closeW = std::max(s(18), n.close.width());
  const int openW = std::max(s(53), n.open.width());
  // Open and X share one row, so their sum competes with the other captions. At the classic
  // measures 53 + 18 gives exactly the column's 71.
  const int colW = std::max({s(71), openW + closeW, n.add.width(), n.del.width(),
                             n.extract.width(), n.notif.width(), n.more.width()});
  const int colX = s(344) + wider;
  const int clientW = s(421) + wider + (colW - s(71));

  const int topH = std::max({s(23), n.open.height(), n.close.height()});
  const int buttonH = std::max({s(23), n.add.height(), n.del.height(), n.extract.height()});
  const int notifH = std::max(s(17), n.notif.height());
  const int moreH = std::max(s(15), n.more.height());
  // Carries the height gained so far from row to row; each row is placed with it and then adds its
  // own surplus. With buttons 27 high instead of 23 and an unchanged top row, Delete moves from 72
  // to 76 and Extract from 96 to 104.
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
  // Taken before the label of the data panel adds its surplus, so a tall label font does not
  // change the height of the closed window.
  const int lessH = s(173) + down;

  // By now the sum holds the growth of the whole command column, so the list stretches with it and
  // both still end at about the same height.
  f.lstFiles = {s(8), s(8), leftW, s(158) + down};
  // The notice starts 8 pixels inside the list's left edge and ends 8 pixels before its right one.
  // The 16 that leftW adds to the text's width is what makes its longest line fit.
  f.txtInfo = {s(16), s(64), leftW - s(16), std::max(s(49), n.info.height())};
  f.FOK = {clientW + s(67), s(56), s(33), s(25)};  // off the window, as it always was

  // The data panel below, as wide as the window so its scroll bar stays inside.
  const int labelH = std::max(s(17), n.label.height());
  f.Label3 = {s(8), s(176) + down, std::max(s(105), n.label.width()), labelH};
  down += labelH - s(17);
  f.txtData = {s(8), s(192) + down, clientW - 2 * s(8), s(185)};
  // Both sizes share one width, so opening the panel changes only the height. They are the least
  // sizes; whatever the user adds is handled by Arrange.
  f.less = {clientW, lessH};
  f.more = {clientW, s(383) + down};
  return f;
}

// ---- the window ---------------------------------------------------------------------------

std::unique_ptr<QSettings> OpenSettings() {
  // Each caller gets an object of its own, and letting it go writes out what was set. That is why
  // single values can be stored in one line without a sync.
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("karvola"),
                                     QStringLiteral("lodebox"));
}

namespace {

// RememberArchive cuts the list to this length, so a ninth archive pushes out the one opened
// longest ago.
constexpr int kRecentArchives = 8;

// The first bytes of an entry, read straight from the file (a preview never needs all of an
// 18 MB sound to show its first bytes).
bool ReadEntryStart(int slot, uint64_t wanted, std::string& out) {
  out.clear();
  if (!LiveSlot(slot)) return false;
  const pak::PakEntry& e = Pak().PakIndex[size_t(slot)];
  // A request for the whole entry or more goes to the normal reader. The direct read below
  // therefore only asks for bytes that lie inside the entry, and neighbours' bytes cannot slip
  // into the preview.
  if (wanted >= e.Length) return pak::ReadEntryData(Pak(), slot, out);
  const int fd = ::open(Pak().PakPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.resize(size_t(wanted));
  // Reads at the entry's offset through a descriptor of its own, so no shared file position is
  // moved.
  const ssize_t got = ::pread(fd, out.data(), out.size(), off_t(e.Offset));
  ::close(fd);
  // The string was sized for the full request, so it is cut to what arrived: a file that ends
  // early gives fewer bytes, and an error gives none instead of a run of zeros.
  out.resize(got > 0 ? size_t(got) : 0);
  return got >= 0;
}

// Empty for a slot that is out of range or free, so it can be used for labels without a check
// first.
QString EntryName(int slot) { return LiveSlot(slot) ? ShownName(Pak().PakIndex[size_t(slot)]) : QString(); }

// Spreads the progress of one file of a batch over the whole batch.
pak::Progress Part(const pak::Progress& whole, uint64_t before, uint64_t total) {
  // Captures the outer progress by value, so the returned object can outlive the argument. With
  // 300 bytes done before and 1000 in all, a file that reports 50 shows as 350 of 1000; the file's
  // own total is ignored. The cancel flag is shared, so one cancel reaches the file in hand.
  pak::Progress p;
  p.Cancel = whole.Cancel;
  if (whole.Report) p.Report = [=](uint64_t done, uint64_t) { whole.Report(before + done, total); };
  return p;
}

}  // namespace

// The order matters: controls first, then the layout that measures them, then the signals, then
// the stored settings. Connecting before the controls are complete would let handlers run on
// pointers not yet set.
FrmMain::FrmMain(QWidget* parent) : QWidget(parent) {
  // Runs before the first font is asked for, so that the substitutes are known when the faces are
  // matched.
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
  lstFiles_->setEnabled(false);
  lstFiles_->setAcceptDrops(false);
  lstFiles_->viewport()->setAcceptDrops(false);
  lstFiles_->setDragEnabled(true);
  // This mode switches accepting drops on again, against the lines above. The UpdateActions call
  // at the end of the constructor settles it by whether a writable archive is open.
  lstFiles_->setDragDropMode(QAbstractItemView::DragDrop);
  lstFiles_->setDefaultDropAction(Qt::CopyAction);
  lstFiles_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstFiles_->DragData = [this] { return DragOutData(); };

  txtFilter_ = new QLineEdit(this);
  txtFilter_->setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
  txtFilter_->setClearButtonEnabled(true);
  txtFilter_->setToolTip(QStringLiteral("Shows the entries whose name or folder holds this text"));
  // Lets eventFilter see Escape, Down and Return before the line edit or the window's shortcuts
  // use them.
  txtFilter_->installEventFilter(this);
  txtFilter_->hide();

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

  // Chooses how a finished extraction is reported: checked gives a message, unchecked only colours
  // the Extract button.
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
  // Pictures show in their own panel, scaled to fit, on the list's colours.
  picData_ = new QLabel(this);
  picData_->setAlignment(Qt::AlignCenter);
  picData_->setFrameShape(QFrame::StyledPanel);
  picData_->setAutoFillBackground(true);
  picData_->setBackgroundRole(QPalette::Base);
  picData_->setMinimumSize(1, 1);
  // Below the window until the panel is shown: hidden, so the focus cannot wander there.
  Label3_->hide();
  txtData_->hide();
  picData_->hide();

  // The info text lies over the list, so it is stacked above it.
  txtInfo_->raise();
  // The window takes drops only while no archive is open, to open one. LoadArchive switches this
  // off, and the list then takes dropped files as new entries.
  setAcceptDrops(true);
  // Has to be set before the layout, because Arrange does nothing without it. Setting the font
  // further up already sends change events, and this flag keeps changeEvent from measuring
  // controls that do not exist yet.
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
  // A click on the line that is already selected changes no selection, so it needs its own
  // connection to reset the Extract colour and read the preview again.
  connect(lstFiles_, &QTreeWidget::itemClicked, this, &FrmMain::lstFilesClick);
  // Actions follow the selection at once; the preview follows the current line.
  connect(lstFiles_, &QTreeWidget::itemSelectionChanged, this, [this] {
    // An emptied selection updates the actions but leaves the last preview standing. Code that
    // rebuilds the list blocks the list's signals so that this does not run on half-removed lines.
    UpdateActions();
    if (!lstFiles_->selectedItems().isEmpty()) lstFilesClick();
  });
  connect(lstFiles_, &QTreeWidget::itemDoubleClicked, this, &FrmMain::PreviewSelected);
  connect(lstFiles_, &FileList::filesDropped, this, &FrmMain::FilesDroppedOnList);
  connect(lstFiles_, &FileList::typed, this, &FrmMain::FocusFilter);
  connect(txtFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // SelectedSlots leaves out lines the filter hides, so the actions have to be worked out again
    // after each change of the text.
    lstFiles_->SetFilter(text);
    UpdateActions();
  });

  // The entry menu: right click, the menu key or Shift+F10 on the list.
  menu_ = new QMenu(this);
  // Makes an action owned by the window, with a key that works anywhere in it. The last argument
  // may be a member function or a lambda, which is why its type is left open.
  const auto action = [this](const QString& text, QKeySequence keys, auto slot) {
    auto* a = new QAction(text, this);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);  // the keys work without the menu open
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  actExtractTo_ = action(QStringLiteral("Extract selected to..."), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExtractTo(false); });
  actExtractAll_ = action(QStringLiteral("Extract all to..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { ExtractTo(true); });
  actKeepFolders_ = new QAction(QStringLiteral("Keep the archive's folders when extracting"), this);
  actKeepFolders_->setCheckable(true);
  // Set before toggled is connected, so that reading the stored choice does not write it straight
  // back. Without a stored value folders are kept.
  actKeepFolders_->setChecked(OpenSettings()->value(QStringLiteral("extract/keepFolders"), true).toBool());
  connect(actKeepFolders_, &QAction::toggled, this, [](bool on) { OpenSettings()->setValue(QStringLiteral("extract/keepFolders"), on); });
  actOpenWith_ = action(QStringLiteral("Open with the default application"), QKeySequence(Qt::CTRL | Qt::Key_Return), &FrmMain::OpenWithClick);
  actAddFolder_ = action(QStringLiteral("Add folder..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &FrmMain::AddFolderClick);
  actReplace_ = action(QStringLiteral("Replace with..."), QKeySequence(Qt::CTRL | Qt::Key_R), &FrmMain::ReplaceClick);
  actRename_ = action(QStringLiteral("Rename"), QKeySequence(Qt::Key_F2), &FrmMain::RenameClick);
  actUndo_ = action(QStringLiteral("Undo"), QKeySequence(QKeySequence::Undo), &FrmMain::UndoClick);
  menu_->addAction(actExtractTo_);
  menu_->addAction(actExtractAll_);
  menu_->addAction(actKeepFolders_);
  menu_->addAction(actOpenWith_);
  menu_->addSeparator();
  menu_->addAction(actAddFolder_);
  menu_->addAction(actReplace_);
  menu_->addAction(actRename_);
  menu_->addSeparator();
  menu_->addAction(actUndo_);
  connect(lstFiles_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The position comes in the viewport's coordinates, not those of the list with its header, so
    // the viewport does the mapping.
    if (Pak().IsOpen()) menu_->popup(lstFiles_->viewport()->mapToGlobal(at));
  });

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
  key(QKeySequence(Qt::CTRL | Qt::Key_F), this, Qt::WindowShortcut, [this] { FocusFilter(); });
  key(QKeySequence(Qt::Key_Escape), this, Qt::WindowShortcut, [this] {
    // Escape only ever closes the panel; the test keeps it from opening one, since cmdMoreClick
    // toggles.
    if (PanelShown()) cmdMoreClick();
  });
  // Bound to the list alone: with the focus in the filter, Delete must edit the text and not
  // remove entries. Return and Enter are bound the same way for the same reason.
  key(QKeySequence(Qt::Key_Delete), lstFiles_, Qt::WidgetShortcut, &FrmMain::cmdDeleteClick);
  key(QKeySequence(Qt::Key_Return), lstFiles_, Qt::WidgetShortcut, &FrmMain::PreviewSelected);
  key(QKeySequence(Qt::Key_Enter), lstFiles_, Qt::WidgetShortcut, &FrmMain::PreviewSelected);

  // The size the user last gave the window, and the folders last used.
  auto settings = OpenSettings();
  lastFolder_ = settings->value(QStringLiteral("folders/last")).toString();
  extractFolder_ = settings->value(QStringLiteral("folders/extract")).toString();
  const QSize extra = settings->value(QStringLiteral("window/extra")).toSize();
  // What is stored is the growth over the layout, not the size itself, so it still fits when fonts
  // or scale differ next time. Odd values are clamped: a stored 5000 by -20 becomes 4000 by 0.
  if (extra.isValid()) resize(size() + extra.expandedTo(QSize(0, 0)).boundedTo(QSize(4000, 3000)));

  UpdateActions();
}

FrmMain::~FrmMain() {
  // Also covers a window that is destroyed without a close event. The child controls still exist
  // here, since QWidget deletes them only after this body has run.
  SaveSettings();
  DropUndo();  // the old bytes are kept only while the window can take a change back
}

void FrmMain::SaveSettings() {
  auto settings = OpenSettings();
  // The growth is measured against the base of the present state, open or closed panel. A closed
  // window of 500 by 200 over a base of 421 by 173 stores 79 by 27.
  const QSize base = PanelShown() ? layout_.more : layout_.less;
  settings->setValue(QStringLiteral("window/extra"), (size() - base).expandedTo(QSize(0, 0)));
  settings->setValue(QStringLiteral("folders/last"), lastFolder_);
  settings->setValue(QStringLiteral("folders/extract"), extractFolder_);
}

void FrmMain::closeEvent(QCloseEvent* event) {
  SaveSettings();
  QWidget::closeEvent(event);
}

QColor FrmMain::ButtonColor(const QPushButton* button) {
  const auto* colored = qobject_cast<const ColorButton*>(button);
  // A button of another kind gives an invalid QColor, which callers can tell by isValid().
  return colored ? colored->Color() : QColor();
}

void FrmMain::ApplyLayout() {
  TextNeeds needs;
  // 96 dots per inch is the classic display with scale 1; 120 gives 1.25.
  needs.scale = logicalDpiY() / 96.0;
  needs.open = ButtonNeed(cmdBrowse_);
  needs.close = ButtonNeed(cmdClose_);
  needs.add = ButtonNeed(cmdAdd_);
  needs.del = ButtonNeed(cmdDelete_);
  needs.extract = ButtonNeed(cmdExtract_);
  // Both captions of the More button, so it never changes size.
  const QString moreText = cmdMore_->text();
  // Tries both captions on the real button, because ButtonNeed measures the text that is set. The
  // caption it had is put back afterwards.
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
  // Read while layout_ still holds the old measures. The room the user added is carried over: a
  // window 40 pixels wider than before stays 40 wider after a font change. On the first run there
  // is no valid base yet and nothing is added.
  const QSize oldBase = PanelShown() ? layout_.more : layout_.less;
  const QSize extra = oldBase.isValid() ? (size() - oldBase).expandedTo(QSize(0, 0)) : QSize(0, 0);
  layout_ = PlaceControls(needs);
  // The classic layout is the least size; the window may grow from there.
  const QSize base = PanelShown() ? layout_.more : layout_.less;
  // The minimum goes first: while the old, larger one is in force, a resize below it would be held
  // back.
  setMinimumSize(base);
  resize(base + extra);
  // Called directly because a resize to the same size sends no resize event, and the controls must
  // move even then.
  Arrange();
}

void FrmMain::Arrange() {
  // Resize events can arrive before the controls or the first layout exist; this turns them away.
  if (!built_ || !layout_.less.isValid()) return;
  const QSize base = PanelShown() ? layout_.more : layout_.less;
  const int dx = std::max(0, width() - base.width());
  const int dy = std::max(0, height() - base.height());
  // With the panel open the list and the panel share what the window grew by.
  const int listDy = PanelShown() ? dy / 2 : dy;
  // Growth goes to the list and the panel, while the command column only moves. With the panel
  // open and 51 pixels gained, the list gets 25 and the panel the other 26.
  QRect list = layout_.lstFiles.adjusted(0, 0, dx, listDy);
  // Asks whether the box would be visible together with the window, so the answer is also right
  // before the window itself is shown.
  if (txtFilter_->isVisibleTo(this)) {
    const int h = txtFilter_->sizeHint().height();
    // The filter takes the lowest strip of the list's area. With the list's bottom at 165 and a
    // box 20 high, the box covers 146 to 165 and the list ends at 143, which leaves a gap of two
    // pixels.
    txtFilter_->setGeometry(list.left(), list.bottom() + 1 - h, list.width(), h);
    list.setBottom(list.bottom() - h - 2);
  }
  lstFiles_->setGeometry(list);
  // Half the growth each way keeps the notice in the middle of the list it lies on.
  txtInfo_->setGeometry(layout_.txtInfo.translated(dx / 2, listDy / 2));
  cmdBrowse_->setGeometry(layout_.cmdBrowse.translated(dx, 0));
  cmdClose_->setGeometry(layout_.cmdClose.translated(dx, 0));
  cmdAdd_->setGeometry(layout_.cmdAdd.translated(dx, 0));
  cmdDelete_->setGeometry(layout_.cmdDelete.translated(dx, 0));
  cmdExtract_->setGeometry(layout_.cmdExtract.translated(dx, 0));
  chkNotif_->setGeometry(layout_.chkNotif.translated(dx, listDy));
  cmdMore_->setGeometry(layout_.cmdMore.translated(dx, listDy));
  FOK_->setGeometry(layout_.FOK.translated(dx, 0));
  Label3_->setGeometry(layout_.Label3.translated(0, listDy));
  txtData_->setGeometry(layout_.txtData.adjusted(0, listDy, dx, dy));
  picData_->setGeometry(txtData_->geometry());
  // The picture is scaled to the panel's size, so a new size means scaling again from picture_.
  if (picData_->isVisibleTo(this)) ShowPicture();
}

void FrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void FrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (built_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    ApplyLayout();
}

QString FrmMain::DialogFolder() const {
  // The home folder serves until a file or folder has been picked once.
  return lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
}

void FrmMain::UseFolderOf(const QString& path) { lastFolder_ = QFileInfo(path).absolutePath(); }

void FrmMain::RememberArchive(const QString& path) {
  auto settings = OpenSettings();
  QStringList recent = settings->value(QStringLiteral("recent")).toStringList();
  // Removing before prepending keeps each path in the list once: with a, b, c stored, opening c
  // gives c, a, b.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kRecentArchives) recent.removeLast();
  settings->setValue(QStringLiteral("recent"), recent);
  settings->setValue(QStringLiteral("folders/last"), lastFolder_);
}

void FrmMain::FillList() {
  // Clearing would otherwise report a changed selection and start a preview while the list is
  // being rebuilt. The old lines are deleted, so pointers to them and the selection are gone
  // afterwards; callers select again by slot.
  QSignalBlocker block(lstFiles_);
  lstFiles_->setUpdatesEnabled(false);
  lstFiles_->clear();
  for (int slot = 0; slot < static_cast<int>(Pak().PakIndex.size()); ++slot) lstFiles_->ShowSlot(slot, true);
  lstFiles_->setUpdatesEnabled(true);
}

void FrmMain::LoadArchive(const QString& path) {
  // With a path the archive is opened here; with none OpenPakDialog supplies the file. Either way
  // a failure or a cancel returns before any control is changed.
  QString file = path;
  if (!file.isEmpty()) {
    file = MakeAbsolute(file);
    if (!OpenPak(file)) return;  // an archive that cannot be read is not opened at all
  } else {
    QStringList recent = OpenSettings()->value(QStringLiteral("recent")).toStringList();
    // Archives that have since gone are left out of this offer only; the stored list is not
    // rewritten here.
    recent.removeIf([](const QString& r) { return !QFileInfo::exists(r); });
    file = OpenPakDialog(QStringLiteral("Load Lodepak File"), DialogFolder(), recent);
    if (file.isEmpty()) return;
  }
  UseFolderOf(file);
  RememberArchive(file);
  lstFiles_->setEnabled(true);
  // Emptied before the list is filled, or the text typed for the previous archive would hide lines
  // of the new one.
  txtFilter_->clear();
  txtFilter_->show();
  FillList();
  txtData_->clear();
  // A null picture_ means "show text" throughout the window, so the text panel takes the place of
  // an earlier picture.
  picture_ = QImage();
  picData_->hide();
  if (PanelShown()) txtData_->show();
  setAcceptDrops(false);
  txtInfo_->hide();
  setWindowTitle(QStringLiteral("Lodebox v%1.%2.%3   File:%4")
                     .arg(kVersionMajor)
                     .arg(kVersionMinor)
                     .arg(kVersionRevision)
                     .arg(QFileInfo(file).fileName()));
  // The filter box has just become visible and takes its strip from the list.
  Arrange();
  UpdateActions();
}

void FrmMain::OpenArgument(const QString& path) {
  // An empty path has to stop here, because LoadArchive would take it as the request to show the
  // open dialog.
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

std::vector<int> FrmMain::SelectedSlots() const {
  std::vector<int> picked;
  for (int i = 0; i < lstFiles_->count(); ++i) {
    const QTreeWidgetItem* line = lstFiles_->item(i);
    // A line can stay selected while the filter hides it. Leaving such lines out means that
    // Delete, Extract and the rest act only on what the user sees.
    if (line->isSelected() && !line->isHidden() && LiveSlot(LineSlot(line))) picked.push_back(LineSlot(line));
  }
  return picked;  // in the order the user sees
}

void FrmMain::SelectSlot(int slot) {
  QTreeWidgetItem* line = lstFiles_->LineOf(slot);
  // A slot without a line, or one the filter hides, clears the selection instead of leaving some
  // other line selected.
  if (!line || line->isHidden()) {
    lstFiles_->setCurrentRow(-1);
    return;
  }
  lstFiles_->setCurrentItem(line, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lstFiles_->scrollToItem(line);
}

void FrmMain::UpdateActions() {
  // Works out each state afresh from the archive and the selection and keeps nothing between
  // calls, so it can follow any step. Commands still test the archive themselves, since keys and
  // timers may come between.
  const bool open = Pak().IsOpen();
  const bool writable = open && !Pak().ReadOnly();
  const std::vector<int> selected = open ? SelectedSlots() : std::vector<int>{};
  const bool one = selected.size() == 1;
  cmdAdd_->setEnabled(writable);
  cmdDelete_->setEnabled(writable && !selected.empty());
  cmdExtract_->setEnabled(open && !selected.empty());
  // The list and its viewport are separate widgets, and drops arrive at the viewport, so both are
  // switched together.
  lstFiles_->setAcceptDrops(writable);
  lstFiles_->viewport()->setAcceptDrops(writable);
  actExtractTo_->setEnabled(open && !selected.empty());
  actExtractAll_->setEnabled(open && LiveCount(Pak()) > 0);
  // Needs no test for an open archive: without one the selection above is empty and the count is
  // not 1.
  actOpenWith_->setEnabled(one);
  actAddFolder_->setEnabled(writable);
  actReplace_->setEnabled(writable && one);
  actRename_->setEnabled(writable && one);
  actUndo_->setEnabled(open && CanUndo());
  actUndo_->setText(CanUndo() ? QStringLiteral("Undo %1").arg(UndoWhat()) : QStringLiteral("Undo"));
}

void FrmMain::FilesDroppedOnWindow(const QStringList& paths) {
  // One archive is open at a time, so only the first dropped path is opened.
  if (Pak().IsOpen() || paths.isEmpty()) return;
  LoadArchive(paths.first());
}

QString FrmMain::AddFolder() const {
  // New entries go into the folder of the current line, provided that line is visible, selected
  // and live. An empty result means no folder.
  const QTreeWidgetItem* line = lstFiles_->currentItem();
  if (!line || line->isHidden() || !line->isSelected() || !LiveSlot(LineSlot(line))) return {};
  const std::string& stored = Pak().PakIndex[size_t(LineSlot(line))].StoredName;
  // A folder of the old explorer's full paths is the sender's, not the archive's.
  return IsAbsoluteStored(stored) ? QString() : BytesToText(FolderOfStored(stored));
}

void FrmMain::AddPaths(const QStringList& paths) {
  if (!Pak().IsOpen() || Pak().ReadOnly()) return;
  QStringList skipped;
  // Runs in stages: plan the entries, settle taken names with the user, do the work, then update
  // the list and report. Paths that were left out of the plan are collected and named at the end.
  std::vector<AddItem> items = PlanAdd(paths, AddFolder().toStdString(), &skipped);

  // Names that are taken are settled first, so the work itself runs in one go.
  struct Step {
    AddItem item;
    int replace = -1;  // the slot whose bytes it takes, or -1 for a new entry
  };
  std::vector<Step> steps;
  bool haveAll = false;
  Questions::Choice all = Questions::Skip;
  bool cancelled = false;
  for (const AddItem& item : items) {
    // Only the bare file name counts and letter case is ignored, so a new Ding.wav collides with
    // ding.wav even when the two are meant for different folders.
    const std::string name = pak::FileNameOnly(item.stored);
    int taken = -1;
    for (size_t i = 0; i < Pak().PakIndex.size() && taken < 0; ++i)
      if (!Pak().PakIndex[i].IsFree() && pak::EqualsNoCase(Pak().PakIndex[i].LookupName, name)) taken = int(i);
    // Also looks at the files already planned in this batch. Two dropped files of one name would
    // otherwise both pass, as neither is in the archive yet.
    auto earlier = std::find_if(steps.begin(), steps.end(),
                                [&](const Step& s) { return pak::EqualsNoCase(pak::FileNameOnly(s.item.stored), name); });
    if (taken < 0 && earlier == steps.end()) {
      steps.push_back({item, -1});
      continue;
    }
    // The question names the file that would really lose: the one picked earlier in this batch if
    // there is one, else the entry in the archive.
    const QString holder = earlier != steps.end() ? earlier->item.source
                                                  : BytesToText(Pak().PakIndex[size_t(taken)].StoredName);
    Questions::Choice choice = all;
    if (!haveAll) {
      bool forAll = false;
      choice = CurrentQuestions().AskReplace(
          QStringLiteral("File already exists : %1\nThe archive holds it as %2.\nReplace it with %3?")
              .arg(BytesToText(name), holder, item.source),
          QStringLiteral("Add"), items.size() > 1, &forAll);
      // Only Replace and Skip are remembered for the rest of the batch; Cancel ends the loop below
      // anyway.
      if (forAll && choice != Questions::Cancel) {
        haveAll = true;
        all = choice;
      }
    }
    if (choice == Questions::Cancel) {
      // No work has started yet, so a cancel here leaves the archive as it was, including files
      // already agreed on.
      cancelled = true;
      break;
    }
    if (choice == Questions::Skip) continue;
    // The earlier step keeps its slot, or its place as a new entry, and only its source changes.
    // So there is one step for each name and no slot is written twice.
    if (earlier != steps.end()) earlier->item.source = item.source;  // the later file wins
    else steps.push_back({item, taken});
  }

  QStringList failed;
  bool changed = false;
  if (!cancelled && !steps.empty()) {
    uint64_t total = 0;
    // A source whose size cannot be used counts as nothing. The worker adds up the same sizes as
    // it goes, so that the bar reaches its end with the last file.
    for (const Step& s : steps) total += uint64_t(std::max<qint64>(0, QFileInfo(s.item.source).size()));
    std::vector<Outcome> outs(steps.size());
    BeginChange(QStringLiteral("Add"));
    const QString label = steps.size() == 1 ? QStringLiteral("Adding %1").arg(QFileInfo(steps[0].item.source).fileName())
                                            : QStringLiteral("Adding %1 files").arg(steps.size());
    // The lambda runs on the worker thread but may use these locals by reference, since RunWork
    // returns only after the thread has ended. It must not touch widgets, so each result is stored
    // in outs for the loop below.
    RunWork(label, [&](const pak::Progress& progress) {
      uint64_t before = 0;
      for (size_t i = 0; i < steps.size() && !progress.Cancelled(); ++i) {
        const pak::Progress part = Part(progress, before, total);
        outs[i] = steps[i].replace >= 0 ? ReplaceAt(steps[i].replace, steps[i].item.source, part)
                                        : AddPath(steps[i].item.source, part, steps[i].item.stored);
        before += uint64_t(std::max<qint64>(0, QFileInfo(steps[i].item.source).size()));
      }
      return true;
    });
    int last = -1;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (outs[i].ok) {
        changed = true;
        // The list is changed here, back on the GUI thread. A replaced entry updates its line and
        // a new one gets its first.
        lstFiles_->ShowSlot(outs[i].slot);
        last = outs[i].slot;
      } else if (!outs[i].cancelled && !outs[i].error.isEmpty()) {
        failed << QStringLiteral("%1\n%2").arg(steps[i].item.source, outs[i].error);
      }
    }
    // One file that went in is enough to count as a change, so a batch that failed or was
    // cancelled halfway is closed as one step.
    EndChange(changed);
    if (last >= 0) SelectSlot(last);
  }
  if (!failed.isEmpty())
    CurrentDialogs().Message(QStringLiteral("Cannot add %1").arg(failed.join(QStringLiteral("\n"))), QStringLiteral("Error!"));
  if (!skipped.isEmpty())
    CurrentDialogs().Message(QStringLiteral("Skipped:\n%1").arg(skipped.join(u'\n')), QStringLiteral("Add"));
  UpdateActions();
}

void FrmMain::FilesDroppedOnList(const QStringList& paths) { AddPaths(paths); }

void FrmMain::cmdAddClick() {
  if (!Pak().IsOpen() || Pak().ReadOnly()) return;
  QString folder = DialogFolder();
  const QString into = AddFolder();
  const QStringList paths = CurrentDialogs().OpenFiles(
      into.isEmpty() ? QStringLiteral("Add File") : QStringLiteral("Add File to %1").arg(into),
      folder.isEmpty() ? ToolFolder() + u'/' : MakeAbsolute(folder));
  if (paths.isEmpty()) return;
  UseFolderOf(paths.first());
  AddPaths(paths);
}

void FrmMain::AddFolderClick() {
  if (!Pak().IsOpen() || Pak().ReadOnly()) return;
  const QString folder = CurrentDialogs().PickFolder(QStringLiteral("Add Folder"), DialogFolder());
  if (folder.isEmpty()) return;
  // Remembers the folder that holds the picked one, so the next dialog opens among its neighbours
  // and not inside it.
  lastFolder_ = QFileInfo(folder).absolutePath();
  AddPaths({folder});
}

void FrmMain::cmdDeleteClick() {
  if (!Pak().IsOpen() || Pak().ReadOnly()) return;
  const std::vector<int> picked = SelectedSlots();
  if (picked.empty()) return;
  const QString name = EntryName(picked.front());
  if (confirmDelete_) {
    bool dontAsk = false;
    const QString text = picked.size() == 1 ? QStringLiteral("Delete \"%1\" from the archive?").arg(name)
                                           : QStringLiteral("Delete these %1 files from the archive?").arg(picked.size());
    if (!CurrentQuestions().Ask(text, QStringLiteral("Delete"), QStringLiteral("Don't ask again"), &dontAsk))
      return;
    if (dontAsk) confirmDelete_ = false;  // until Lodebox closes
  }
  // The line after the last deleted one takes the selection (the one before at the end).
  const QSet<int> going(picked.begin(), picked.end());
  // The next line is chosen before the work, while the deleted lines still mark the place, and is
  // kept as a slot because rows shift. With rows A to D, deleting B and C selects D; deleting C
  // and D walks back and selects B. This counts on the remaining entries keeping their slot
  // numbers.
  int next = -1, lastRow = -1;
  for (int i = 0; i < lstFiles_->count(); ++i)
    if (going.contains(LineSlot(lstFiles_->item(i)))) lastRow = i;
  for (int i = lastRow + 1; i < lstFiles_->count() && next < 0; ++i)
    if (!lstFiles_->item(i)->isHidden() && !going.contains(LineSlot(lstFiles_->item(i))) && LiveSlot(LineSlot(lstFiles_->item(i))))
      next = LineSlot(lstFiles_->item(i));
  for (int i = lastRow - 1; i >= 0 && next < 0; --i)
    if (!lstFiles_->item(i)->isHidden() && !going.contains(LineSlot(lstFiles_->item(i))) && LiveSlot(LineSlot(lstFiles_->item(i))))
      next = LineSlot(lstFiles_->item(i));

  Outcome out;
  BeginChange(QStringLiteral("Delete"));
  RunWork(picked.size() == 1 ? QStringLiteral("Deleting %1").arg(name) : QStringLiteral("Deleting %1 files").arg(picked.size()),
          [&](const pak::Progress& progress) {
            out = DeleteSlots(picked, progress);
            return out.ok;
          });
  EndChange(out.ok);
  if (!out.ok) {  // the lines stay; a cancel changed nothing and needs no message
    if (!out.cancelled)
      CurrentDialogs().Message(QStringLiteral("Cannot delete %1\n%2").arg(name, out.error), QStringLiteral("Error!"));
    UpdateActions();
    return;
  }
  {
    // Deleting a selected line would report a changed selection each time and load previews in
    // between. SelectSlot below sends the one report that matters.
    QSignalBlocker block(lstFiles_);
    for (int slot : picked) delete lstFiles_->LineOf(slot);
    lstFiles_->clearSelection();
    lstFiles_->setCurrentItem(nullptr);
  }
  txtData_->clear();  // the preview showed a deleted entry
  picture_ = QImage();
  picData_->clear();
  if (next >= 0) SelectSlot(next);
  UpdateActions();
}

bool FrmMain::ExtractSlots(const std::vector<int>& picked, const QString& folder, bool keepFolders) {
  // Settles all names first and writes afterwards. The result is false when the user cancelled the
  // questions or when not a single file was written.
  struct Step {
    int slot;
    QString target;
  };
  std::vector<Step> steps;
  QStringList refused;
  bool haveAll = false;
  Questions::Choice all = Questions::Skip;
  for (int slot : picked) {
    const pak::PakEntry& e = Pak().PakIndex[size_t(slot)];
    std::string relative = keepFolders ? KeptPath(e.StoredName) : std::string();
    // Falls back to the bare lookup name when folders are not wanted or KeptPath gives nothing to
    // keep. An entry refused below is noted and the others go on.
    if (relative.empty()) relative = e.LookupName;
    if (relative.empty() || !pak::IsSafeEntryName(pak::FileNameOnly(relative))) {
      refused << QStringLiteral("%1 : not a plain file name").arg(BytesToText(e.StoredName));
      continue;
    }
    const QString target = folder + u'/' + FromNative(relative);
    const QFileInfo there(target);
    // exists() follows a link and is false for one that points nowhere, so links are asked about
    // separately; such a name is taken all the same.
    if (there.exists() || there.isSymLink()) {
      Questions::Choice choice = all;
      if (!haveAll) {
        bool forAll = false;
        choice = CurrentQuestions().AskReplace(
            QStringLiteral("A file named \"%1\" already exists in %2.\nReplace it?")
                .arg(there.fileName(), QDir::toNativeSeparators(there.absolutePath())),
            QStringLiteral("File Extraction"), picked.size() > 1, &forAll);
        if (forAll && choice != Questions::Cancel) {
          haveAll = true;
          all = choice;
        }
      }
      // Still before the first write, so no file has been touched.
      if (choice == Questions::Cancel) return false;
      if (choice == Questions::Skip) continue;
    }
    steps.push_back({slot, target});
  }
  uint64_t total = 0;
  for (const Step& s : steps) total += Pak().PakIndex[size_t(s.slot)].Length;
  QStringList failed;
  size_t written = 0;
  RunWork(steps.size() == 1 ? QStringLiteral("Extracting %1").arg(EntryName(steps[0].slot))
                            : QStringLiteral("Extracting %1 files").arg(steps.size()),
          [&](const pak::Progress& progress) {
            uint64_t before = 0;
            for (const Step& s : steps) {
              if (progress.Cancelled()) break;
              Outcome out;
              // Folders are made as they are needed, and mkpath also succeeds when the folder is
              // already there. If it fails, only this file is reported and the batch goes on.
              if (!QDir().mkpath(QFileInfo(s.target).absolutePath())) {
                out.error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(s.target).absolutePath());
              } else {
                out = ExtractAt(s.slot, Native(s.target), Part(progress, before, total));
              }
              if (out.ok) ++written;
              else if (!out.cancelled) failed << QStringLiteral("%1\n%2").arg(s.target, out.error);
              // Advanced for failed files too, so the bar stays in step with the total.
              before += Pak().PakIndex[size_t(s.slot)].Length;
            }
            return true;
          });
  refused << failed;
  if (!refused.isEmpty())
    CurrentDialogs().Message(QStringLiteral("Cannot extract %1").arg(refused.join(u'\n')), QStringLiteral("File Extraction"));
  if (written == 0) return false;
  const QString where = QDir::toNativeSeparators(folder);
  if (chkNotif_->isChecked())
    CurrentDialogs().Message(written == 1 ? QStringLiteral("Done!\n%1 is in %2").arg(EntryName(steps[0].slot), where)
                                          : QStringLiteral("Done!\n%1 files are in %2").arg(written).arg(where),
                             QStringLiteral("File Extraction"));
  else
    cmdExtract_->SetColor(kExtractedColor);
  return true;
}

void FrmMain::cmdExtractClick() {
  const std::vector<int> picked = SelectedSlots();
  if (!Pak().IsOpen() || picked.empty()) return;
  // Several entries need a folder from the user; a single one goes beside the archive.
  if (picked.size() > 1) {
    ExtractTo(false);
    return;
  }
  const int slot = picked.front();
  const std::string name = Pak().PakIndex[size_t(slot)].LookupName;
  // One file lands in the archive's folder under its lookup name: ask before replacing one.
  const QString folder = FolderOf(FromNative(Pak().PakPath));
  const QString target = folder + FromNative(name);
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
    // No target is passed, so the place is left to ExtractAt. It has to be the path worked out
    // above, or the question about replacing was asked for the wrong file.
    out = ExtractAt(slot, std::string(), progress);
    return out.ok;
  });
  const QString title = QStringLiteral("File Extraction");
  if (out.ok && notify)
    CurrentDialogs().Message(QStringLiteral("Done!\n%1 is in %2")
                                 .arg(BytesToText(name), QDir::toNativeSeparators(QFileInfo(target).absolutePath())),
                             title);
  else if (out.ok) cmdExtract_->SetColor(kExtractedColor);
  else if (!out.cancelled)
    CurrentDialogs().Message(QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(name), out.error), title);
}

void FrmMain::ExtractTo(bool all) {
  if (!Pak().IsOpen()) return;
  std::vector<int> picked;
  if (all) {
    // Extracting all ignores both the selection and the filter: it walks the slots, not the lines,
    // and leaves out free and shadowed ones.
    for (int slot = 0; slot < int(Pak().PakIndex.size()); ++slot)
      if (LiveSlot(slot) && !pak::IsShadowed(Pak(), slot)) picked.push_back(slot);
  } else {
    picked = SelectedSlots();
  }
  if (picked.empty()) return;
  // Starts where the last extraction went, or beside the archive the first time.
  const QString start = extractFolder_.isEmpty() ? FolderOf(FromNative(Pak().PakPath)) : extractFolder_;
  const QString folder = CurrentDialogs().PickFolder(
      all ? QStringLiteral("Extract all files to") : QStringLiteral("Extract %1 files to").arg(picked.size()), start);
  if (folder.isEmpty()) return;
  // Stored before the work, so the choice is remembered even if the extraction is cancelled.
  extractFolder_ = QFileInfo(folder).absoluteFilePath();
  OpenSettings()->setValue(QStringLiteral("folders/extract"), extractFolder_);
  ExtractSlots(picked, extractFolder_, actKeepFolders_->isChecked());
}

void FrmMain::ReplaceClick() {
  const std::vector<int> picked = SelectedSlots();
  // The action is enabled for exactly one line, but the count is tested again here because this
  // code indexes by the first slot.
  if (!Pak().IsOpen() || Pak().ReadOnly() || picked.size() != 1) return;
  const int slot = picked.front();
  const QString name = EntryName(slot);
  const QStringList paths = CurrentDialogs().OpenFiles(QStringLiteral("Replace %1 with").arg(name), DialogFolder());
  if (paths.isEmpty()) return;
  UseFolderOf(paths.first());
  Outcome out;
  BeginChange(QStringLiteral("Replace"));
  RunWork(QStringLiteral("Replacing %1").arg(name), [&](const pak::Progress& progress) {
    out = ReplaceAt(slot, paths.first(), progress);
    return out.ok;
  });
  EndChange(out.ok);
  if (out.ok) {
    lstFiles_->ShowSlot(slot);
    SelectSlot(slot);
    // Selecting the line that is already selected sends no signal, so the preview of the new bytes
    // has to be asked for.
    lstFilesClick();
  } else {
    FillList();  // a failed rewrite may have read the archive again
    if (!out.cancelled)
      CurrentDialogs().Message(QStringLiteral("Cannot replace %1\n%2").arg(name, out.error), QStringLiteral("Error!"));
  }
  UpdateActions();
}

void FrmMain::RenameClick() {
  const std::vector<int> picked = SelectedSlots();
  if (!Pak().IsOpen() || Pak().ReadOnly() || picked.size() != 1) return;
  const int slot = picked.front();
  const QString stored = BytesToText(Pak().PakIndex[size_t(slot)].StoredName);
  const QString typed = CurrentDialogs().AskText(QStringLiteral("Rename"),
                                                 QStringLiteral("Name in the archive (folders separated by \\):"), stored);
  // A null text means the dialog was cancelled. An empty but non-null text goes on, and RenameAt
  // decides about it.
  if (typed.isNull()) return;
  const std::string wanted = CleanStored(typed);
  // An unchanged name stops here and so opens no undo step.
  if (wanted == Pak().PakIndex[size_t(slot)].StoredName) return;
  BeginChange(QStringLiteral("Rename"));
  // Called directly on the GUI thread, without RunWork, so there is no progress and no cancel.
  const Outcome out = RenameAt(slot, wanted);
  EndChange(out.ok);
  if (!out.ok) {
    CurrentDialogs().Message(QStringLiteral("Cannot rename %1\n%2").arg(stored, out.error), QStringLiteral("Error!"));
  } else {
    lstFiles_->ShowSlot(slot);
    SelectSlot(slot);
  }
  UpdateActions();
}

void FrmMain::UndoClick() {
  if (!Pak().IsOpen() || !CanUndo()) return;
  // Slots and the undo text are read first: rebuilding the list drops the selection, and after
  // Undo the text may describe another step.
  const std::vector<int> selected = SelectedSlots();
  const QString what = UndoWhat();
  Outcome out;
  RunWork(QStringLiteral("Undoing %1").arg(what.toLower()), [&](const pak::Progress&) {
    out = Undo();
    return out.ok;
  });
  // Undo can touch entries other than the selected ones, so the whole list is built again, also
  // after a failure.
  FillList();
  txtData_->clear();
  picture_ = QImage();
  picData_->clear();
  if (!out.ok) CurrentDialogs().Message(out.error, QStringLiteral("Undo"));
  else if (!selected.empty()) SelectSlot(selected.front());
  UpdateActions();
}

QString FrmMain::PrivateFolder() {
  if (!dragFolder_) {
    // Made at the first drag or open, and removed with its content when this object is destroyed.
    dragFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lodebox-XXXXXX"));
    if (!dragFolder_->isValid()) {
      dragFolder_.reset();
      return {};
    }
    // Tells the list which files are our own copies, so that a drag dropped back on it does not
    // add them again.
    lstFiles_->OwnFolder = dragFolder_->path();
  }
  // A folder each time: a file manager or an application may still use an earlier file. They
  // all go when Lodebox closes.
  const QString folder = dragFolder_->path() + u'/' + QString::number(++drags_);
  return QDir().mkpath(folder) ? folder : QString();
}

void FrmMain::OpenWithClick() {
  const std::vector<int> picked = SelectedSlots();
  if (!Pak().IsOpen() || picked.size() != 1) return;
  const int slot = picked.front();
  const std::string name = Pak().PakIndex[size_t(slot)].LookupName;
  if (!pak::IsSafeEntryName(name)) return;
  const QString folder = PrivateFolder();
  if (folder.isEmpty()) return;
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
    return;
  }
  // Read-only: changes made in the other application must not look as if they went back.
  QFile::setPermissions(target, QFileDevice::ReadOwner);
  const QUrl url = QUrl::fromLocalFile(target);
  // A function set in OpenUrl takes the place of the desktop's own opener.
  const bool opened = OpenUrl ? OpenUrl(url) : QDesktopServices::openUrl(url);
  if (!opened)
    CurrentDialogs().Message(QStringLiteral("No application opens %1").arg(BytesToText(name)), QStringLiteral("Open with"));
}

void FrmMain::lstFilesClick() {
  // A new choice of entry ends the "extracted" colour left by the last success.
  cmdExtract_->SetColor(kButtonColor);
  ShowPreview();
}

void FrmMain::ShowPreview() {
  const QTreeWidgetItem* line = lstFiles_->currentItem();
  // The current line counts only while it is selected; otherwise the slot is -1, and the old
  // preview stays as it is.
  const int slot = line && line->isSelected() ? LineSlot(line) : -1;
  if (!LiveSlot(slot)) return;
  const pak::PakEntry& e = Pak().PakIndex[size_t(slot)];
  std::string bytes;
  // Asks for only as much as the kind and length of the entry call for. MakePreview gets the full
  // length beside it, since the bytes may be just the start.
  ReadEntryStart(slot, PreviewBytesWanted(e.Extension, e.Length), bytes);
  const Preview p = MakePreview(e.Extension, bytes, e.Length);
  // Arrange, ShowPanel and ShowPicture all choose between text and picture by whether this is
  // null, so it is set before either panel is shown.
  picture_ = p.kind == Preview::Picture ? p.picture : QImage();
  txtData_->setPlainText(p.kind == Preview::Picture ? p.text : p.text);
  const bool shown = PanelShown();
  txtData_->setVisible(shown && picture_.isNull());
  picData_->setVisible(shown && !picture_.isNull());
  picData_->setToolTip(p.kind == Preview::Picture ? p.text : QString());
  if (!picture_.isNull()) ShowPicture();
}

void FrmMain::ShowPicture() {
  if (picture_.isNull()) {
    picData_->clear();
    return;
  }
  const qreal ratio = devicePixelRatioF();
  // Works in device pixels: 300 by 200 inside the frame gives 296 by 196, and at a ratio of 2 that
  // is 592 by 392. At least 1 by 1 is kept so that a tiny panel never yields an empty size.
  const QSize room = (picData_->contentsRect().size() - QSize(4, 4)).expandedTo(QSize(1, 1)) * ratio;
  QImage shown = picture_;
  // Bigger pictures shrink to fit; small ones grow by whole steps so their pixels stay sharp.
  if (shown.width() > room.width() || shown.height() > room.height()) {
    shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } else {
    // The whole number of times the picture fits both ways. A 32 by 32 icon in 296 by 196 fits 9
    // times across and 6 times down, so it is drawn at 192 by 192.
    const int times = std::max(1, std::min(room.width() / shown.width(), room.height() / shown.height()));
    if (times > 1) shown = shown.scaled(shown.size() * times, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  QPixmap pixmap = QPixmap::fromImage(shown);
  // Marks the pixels as device pixels; without it a high-density display would draw the picture
  // too large for the panel.
  pixmap.setDevicePixelRatio(ratio);
  picData_->setPixmap(pixmap);
}

void FrmMain::PreviewSelected() {
  if (lstFiles_->selectedItems().isEmpty()) return;
  // The panel is opened first, so that the preview below finds it shown and picks the text or the
  // picture box.
  if (!PanelShown()) ShowPanel(true);
  lstFilesClick();
}

void FrmMain::ShowPanel(bool shown) {
  // Has to be read before tag_ changes, as PanelShown answers for the new state afterwards. A
  // closed window 100 higher than its base of 173 opens 100 higher than the base of 383, at 483.
  const QSize oldBase = PanelShown() ? layout_.more : layout_.less;
  const QSize extra = (size() - oldBase).expandedTo(QSize(0, 0));
  tag_ = shown ? QStringLiteral("more") : QString();
  cmdMore_->setText(shown ? QStringLiteral("<-- More") : QStringLiteral("More -->"));
  Label3_->setVisible(shown);
  txtData_->setVisible(shown && picture_.isNull());
  picData_->setVisible(shown && !picture_.isNull());
  const QSize base = shown ? layout_.more : layout_.less;
  // Set before the resize, since closing the panel has to go below the minimum that held while it
  // was open.
  setMinimumSize(base);
  resize(base + extra);
  Arrange();
}

void FrmMain::cmdMoreClick() {
  // The focus stays where it is (on this button when it was pressed): the old off-window
  // focus sink left keyboard users nowhere.
  ShowPanel(!PanelShown());
}

void FrmMain::cmdCloseClick() {
  // The archive closes first. Clearing the list and the filter below can send signals that reach
  // UpdateActions, which then sees no open archive and does not look up old slots.
  ClosePak();
  txtInfo_->show();
  lstFiles_->setEnabled(false);
  lstFiles_->clear();
  txtFilter_->clear();
  txtFilter_->hide();
  txtData_->clear();
  picture_ = QImage();
  picData_->clear();
  picData_->hide();
  // Without a picture an open panel shows the text box again, now empty.
  if (PanelShown()) txtData_->show();
  setAcceptDrops(true);
  setWindowTitle(QStringLiteral("Lodebox"));
  Arrange();
  UpdateActions();
}

// Refreshes the actions once a second, so they catch up with an archive state that changed without
// a call from here.
void FrmMain::Timer1Tick() { UpdateActions(); }

void FrmMain::FocusFilter(const QString& start) {
  if (!Pak().IsOpen()) return;
  txtFilter_->setFocus(Qt::ShortcutFocusReason);
  // Called by key, the old text is selected so that typing replaces it. Letters typed on the list
  // are added at the cursor instead, and the insertion filters at once.
  if (start.isEmpty()) txtFilter_->selectAll();
  else txtFilter_->insert(start);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Escape in a filter with text clears it, before the window's Escape closes the panel.
  if (watched == txtFilter_ && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !txtFilter_->text().isEmpty()) {
    // Accepting the override tells Qt that the box wants the key itself. It then arrives as an
    // ordinary key press, handled below, and does not trigger the window's Escape shortcut.
    event->accept();
    return true;
  }
  if (watched == txtFilter_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // These keys leave the filter with its text intact; Escape clears the text first and then goes
    // the same way.
    const bool down = key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (down || key->key() == Qt::Key_Escape) {
      if (key->key() == Qt::Key_Escape) {
        if (txtFilter_->text().isEmpty()) return false;  // the window's Escape closes the panel
        txtFilter_->clear();
      }
      // Into the list, on the first line shown when none is selected yet.
      lstFiles_->setFocus(Qt::OtherFocusReason);
      if (SelectedSlots().empty())
        for (int i = 0; i < lstFiles_->count(); ++i)
          if (!lstFiles_->item(i)->isHidden()) {
            lstFiles_->setCurrentItem(lstFiles_->item(i), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
          }
      // The key has been used up, so the line edit does not see it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QMimeData* FrmMain::DragOutData() {
  // Extracts the selected entries into a fresh private folder before the drag and hands out their
  // file addresses. The caller becomes the owner of the returned data; nullptr means no drag.
  const std::vector<int> picked = SelectedSlots();
  if (!Pak().IsOpen() || picked.empty()) return nullptr;
  const QString folder = PrivateFolder();
  if (folder.isEmpty()) return nullptr;
  QList<QUrl> urls;
  for (int slot : picked) {
    const std::string name = Pak().PakIndex[size_t(slot)].LookupName;
    if (!pak::IsSafeEntryName(name)) continue;  // it could land outside the drop folder
    const QString target = folder + u'/' + FromNative(name);
    if (QFileInfo::exists(target)) continue;  // two entries of one name: the first goes
    Outcome out;
    RunWork(QStringLiteral("Extracting %1").arg(BytesToText(name)), [&](const pak::Progress& progress) {
      out = ExtractAt(slot, Native(target), progress);
      return out.ok;
    });
    // A cancel or a failure gives up the whole drag instead of delivering part of the selection.
    // Copies already made stay in the private folder until it is removed.
    if (out.cancelled) return nullptr;
    if (!out.ok) {
      CurrentDialogs().Message(QStringLiteral("Cannot extract %1\n%2").arg(BytesToText(name), out.error),
                               QStringLiteral("File Extraction"));
      return nullptr;
    }
    urls << QUrl::fromLocalFile(target);
  }
  if (urls.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}
bool FrmMain::RunWork(const QString& label, const std::function<bool(const pak::Progress&)>& work) {
  // The nested event loop below lets timers and other events run, and these could call in again. A
  // second call is refused, so two pieces of work never run on the archive at once; its caller
  // sees false and an untouched Outcome.
  if (working_) return false;
  working_ = true;
  std::atomic<bool> cancel{false};
  // Written by the worker and read by the poll timer on the GUI thread, hence atomic. They live on
  // this stack frame, which is sound because the thread is waited for before the function returns.
  std::atomic<uint64_t> done{0}, total{0};
  std::atomic<bool> reported{false};
  pak::Progress progress;
  progress.Cancel = &cancel;
  // Runs on the worker thread, so it only stores numbers and raises a flag; the dialog is updated
  // by the timer below.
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
  // Left on, these two would reset and hide the dialog when the value reaches 1000, although the
  // work may still be finishing.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);
  connect(&dialog, &QProgressDialog::canceled, this, [&] {
    // Only raises the flag. The work has to look at it, so it may run on for a while, and the
    // changed label shows that the request was taken.
    cancel = true;
    dialog.setLabelText(QStringLiteral("Cancelling..."));
  });

  // Until the dialog shows, the window takes no clicks, keys or drops: the archive is busy.
  struct InputGate : QObject {
    QWidget* window;
    explicit InputGate(QWidget* w) : window(w) {}
    bool eventFilter(QObject* target, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(target);
      // Installed on the application, the gate sees events for every object but stops only those
      // for this window. The progress dialog is a window of its own, so its Cancel button still
      // works; painting and timers pass as well.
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
  // Connected before the start, so the end cannot be missed. The signal comes from another thread
  // and is queued: if the work ends before loop.exec() runs, the quit waits and still ends the
  // loop.
  connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
  QTimer poll;
  poll.setInterval(50);
  connect(&poll, &QTimer::timeout, this, [&] {
    // Reads and clears the flag in one step, so a report that arrives meanwhile is picked up at
    // the next tick.
    if (!reported.exchange(false)) return;
    // The two numbers are stored one after the other and may come from different reports, so the
    // part is capped at the total. 512 of 2048 sets the bar to 250 of 1000.
    const uint64_t t = total, d = std::min<uint64_t>(done, t);
    if (t > 0) dialog.setValue(static_cast<int>(d * 1000 / t));
    if (OnProgress) OnProgress(d, t);
  });
  poll.start();
  thread->start();
  loop.exec();
  // The finished signal is sent just before the thread really ends, so it is waited for; deleting
  // a thread that still runs is an error in Qt.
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
  // Accepts local files only, and only while no archive is open; afterwards adding files is the
  // list's task.
  if (!Pak().IsOpen() && !DroppedFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

void FrmMain::dragMoveEvent(QDragMoveEvent* event) {
  // Tested again at each move, since Qt asks anew and the archive state may have changed since the
  // drag came in.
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
  // Accepted before loading, so the source's drag is answered even when the archive then cannot be
  // opened.
  event->acceptProposedAction();
  FilesDroppedOnWindow(files);
}

}  // namespace lodebox
