// Lodebox's window and archive routines, driven headless (QT_QPA_PLATFORM=offscreen) with the
// dialogs and message boxes answered by the test.
#include "lodebox_fixture.h"
#include "killed_add.h"
#include "preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QAction>
#include <QLineEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTreeWidgetItem>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>
#include <sys/stat.h>
#include <functional>
#include <atomic>

#include <deque>

namespace {

using lodebox::FrmMain;
using namespace lodebox_test;

// GoogleTest takes ownership of the environment and deletes it, so nothing here frees the pointer.
// Registering it while namespace-scope variables are initialised puts it in place before the first
// test runs. The variable exists only to force that call, hence maybe_unused.
[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string Stored(const QString& path) {
  std::string s = path.toStdString();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Reads the name column of every line in the order the view has now, lines hidden by a filter
// included. A sort therefore changes the result and a filter does not. The folder is in another
// column, so an entry stored as "\x\a.txt" gives "a.txt".
QStringList Lines(const lodebox::FileList* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text(0);
  return lines;
}

// Gives each test its own temporary folder, scripted dialogs and shown window. The open archive,
// the tool folder and the dialog hooks are process-wide state reached through lodebox:: functions,
// so SetUp and TearDown have to reset them or one test would see what another left.
class Lodebox : public testing::Test {
 protected:
  // The order matters: the folder, the hooks, the closed archive and the emptied settings are in
  // place before the window is built, so whatever its constructor reads or asks already belongs to
  // this test.
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, which
    // copes with it because resetting a null w_ does nothing.
    ASSERT_TRUE(tmp_.isValid());
    root_ = tmp_.path();
    QDir(root_).mkpath("tool");
    QDir(root_).mkpath("arch");
    QDir(root_).mkpath("src");
    QDir(root_).mkpath("other");
    lodebox::SetToolFolder(root_ + "/tool");
    lodebox::SetDialogs(&dialogs_);
    lodebox::SetQuestions(&questions_);
    lodebox::ClosePak();
    // Window size and last used folder survive from one window to the next through the settings.
    // Without clearing them first, the size and start-folder checks would depend on which test ran
    // before.
    lodebox::OpenSettings()->clear();
    w_ = std::make_unique<FrmMain>();
    w_->show();
  }
  // The window goes first, while the hooks it may still use are installed. The hooks are then set
  // back to null because they point at members of this fixture, which die right after.
  void TearDown() override {
    w_.reset();
    lodebox::ClosePak();
    lodebox::SetDialogs(nullptr);
    lodebox::SetQuestions(nullptr);
    lodebox::SetToolFolder(QString());
  }

  // Writes a source file outside the archive's folder and returns its full path, ready for a drop
  // or a dialog answer. The name is joined as it stands, so a subfolder in it must already exist.
  QString Src(const QString& name, const std::string& bytes) {
    QString p = root_ + "/src/" + name;
    WriteBytes(p, bytes);
    return p;
  }
  // Only a path: no file is there until a test writes one or the window opens it. LoadArchive on a
  // missing file creates an empty archive without asking, and OpenWith relies on that.
  QString Arch() const { return root_ + "/arch/game.pak"; }

  // An archive holding the given source files, opened in the window.
  void OpenWith(const std::vector<std::pair<QString, std::string>>& files) {
    w_->LoadArchive(Arch());
    QStringList paths;
    for (const auto& [name, bytes] : files) paths << Src(name, bytes);
    // The files go in as one drop, so in a new archive they take slots 0, 1, 2 and so on in the
    // order given, and tests address them by those numbers. If the archive file already exists,
    // they are added to its entries instead.
    w_->FilesDroppedOnList(paths);
    // A fatal assertion in a helper returns from the helper only. The test body goes on, so later
    // checks may fail as a consequence of this one.
    ASSERT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  }

  // Finds the line by its exact text in the name column and takes the first match. Where two lines
  // differ only in case or show the same name, tests pick the row by number instead.
  void Select(const QString& line) {
    auto found = w_->lstFiles()->findItems(line, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << line.toStdString();
    // ClearAndSelect drops the earlier selection and Rows takes in all columns, so exactly this
    // line is selected afterwards. Tests that want several lines add the others with setSelected.
    w_->lstFiles()->setCurrentItem(found.first(), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Changing the current item from code emits no click signal, so the click handler is called by
    // hand to do what a user's click would.
    w_->lstFilesClick();
  }

  // Plays a drop from a file manager by sending the events straight to the widget. sendEvent
  // returns only after the event is handled, so the mime data can live on the stack. The dropped
  // files are local file URLs, in the order given.
  static void Drop(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // The enter event has to come first: a target that does not accept it gets no drop. This is
    // how tests see that a window with drops switched off stays unchanged.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  // Deletes its folder with everything in it when the fixture is destroyed, so it has to stay a
  // member for as long as paths under root_ are in use.
  QTemporaryDir tmp_;
  QString root_;
  // Keys and shortcuts reach only the active window.
  void Activate() {
    // Activation is only a request to the platform. The wait runs the event loop until the window
    // has become active or the time is up, and without it the first simulated shortcut could be
    // lost.
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }

  // Both fakes are declared before w_, so they are destroyed after it and the window never
  // outlives what it points to. Each dialog uses up one entry of answers; with none left it comes
  // back cancelled.
  FakeDialogs dialogs_;
  // Without a prepared answer a yes/no question counts as yes and a taken name as Skip. Many tests
  // lean on this, for example when they delete or extract over a file without preparing anything.
  FakeQuestions questions_;
  std::unique_ptr<FrmMain> w_;
};

// ---- the window as it starts -----------------------------------------------------------------

TEST(LodeboxLayout, ClassicRectanglesWhenTheTextsFitAndGrowthWhereTheyDoNot) {
  // Texts that fit: the classic form, except that the check box and the data panel stay inside
  // the window (they ran 4 and 12 pixels past its right edge, cutting the scroll bar).
  const auto rects = [](const lodebox::FormLayout& f) {
    // Lists the rectangles in the same order as the expected table below, so the two can be
    // compared element by element. A control added to one list must be added at the same place in
    // the other.
    return std::vector<QRect>{f.lstFiles, f.txtInfo,  f.cmdBrowse, f.cmdClose,
                              f.cmdAdd,   f.cmdDelete, f.cmdExtract, f.chkNotif,
                              f.cmdMore,  f.FOK,       f.Label3,    f.txtData};
  };
  const std::vector<QRect> classic = {
      {8, 8, 329, 158},   {16, 64, 313, 49},  {344, 8, 53, 23},   {397, 8, 18, 23},
      {344, 48, 71, 23},  {344, 72, 71, 23},  {344, 96, 71, 23},  {344, 136, 71, 17},
      {344, 152, 71, 15}, {488, 56, 33, 25},  {8, 176, 105, 17},  {8, 192, 405, 185},
  };
  // Empty needs ask for no more room than the classic sizes, so those win. The right edges agree:
  // the check box ends at 344 + 71 = 415 with 6 pixels to spare, the data panel at 8 + 405 = 413
  // with 8, and both give the width 421.
  lodebox::FormLayout f = lodebox::PlaceControls({});
  EXPECT_EQ(rects(f), classic);
  // The classic heights 205 and 415 include the window frame, while the layout gives the inner
  // size, so the frame's height is taken off before comparing.
  EXPECT_EQ(f.less, QSize(421, 205 - FrmMain::kFrameHeight));
  EXPECT_EQ(f.more, QSize(421, 415 - FrmMain::kFrameHeight));

  // Wider and taller texts: the column, the list and the window grow, nothing overlaps.
  lodebox::TextNeeds wide;
  wide.notif = {90, 20};
  wide.more = {60, 19};
  wide.info = {330, 52};
  wide.extract = {75, 26};
  f = lodebox::PlaceControls(wide);
  // The info text starts 8 pixels inside the list and keeps 8 free on its right, so a width of 330
  // pushes the list from 329 to 8 + 330 + 8 = 346.
  EXPECT_EQ(f.lstFiles.width(), 346);
  EXPECT_EQ(f.txtInfo, QRect(16, 64, 330, 52));
  // The button column follows the list at the classic gap of 7 pixels, since 344 - (8 + 329) = 7.
  // Here it starts at 8 + 346 + 7 = 361.
  EXPECT_EQ(f.cmdExtract.x(), 8 + 346 + 7);
  // One width serves the whole column, the widest need in it: the check box asks for 90, the
  // Extract button for 75 and More for 60, so even Extract becomes 90 wide.
  EXPECT_EQ(f.cmdExtract.width(), 90);
  // QRect::right() is x + width - 1, so 1 is added to get the real edge: 361 + 90 = 451, and the
  // margin of 6 makes the window 457 wide.
  EXPECT_EQ(f.less.width(), f.cmdExtract.right() + 1 + 6);
  // bottom() is likewise one less than the real edge, so + 2 means one free pixel between the
  // buttons, as in the classic form where Add ends at 48 + 23 = 71 and Delete starts at 72.
  EXPECT_EQ(f.cmdDelete.y(), f.cmdAdd.bottom() + 2);
  EXPECT_GE(f.chkNotif.y(), f.cmdExtract.bottom() + 1);
  EXPECT_EQ(f.chkNotif.size(), QSize(90, 20));
  EXPECT_EQ(f.cmdMore.height(), 19);
  EXPECT_LE(f.cmdMore.bottom() + 1, f.less.height());
  // The data panel follows the wider window and keeps its own right margin of 8, rather than the 6
  // of the button column.
  EXPECT_EQ(f.txtData.right() + 1 + 8, f.more.width());

  // At 144 dpi without scaling by the desktop, every classic size grows by half (give or take
  // the rounding of the sums).
  lodebox::TextNeeds dense;
  dense.scale = 1.5;
  const lodebox::FormLayout d = lodebox::PlaceControls(dense);
  for (size_t i = 0; i < classic.size(); ++i) {
    const QRect r = rects(d)[i], want = classic[i];
    EXPECT_NEAR(r.x(), want.x() * 1.5, 3) << i;
    EXPECT_NEAR(r.y(), want.y() * 1.5, 3) << i;
    EXPECT_NEAR(r.width(), want.width() * 1.5, 3) << i;
    EXPECT_NEAR(r.height(), want.height() * 1.5, 3) << i;
  }
  // 383 is the classic panel's lower edge, 192 + 185 = 377, plus 6. The tolerance is twice that of
  // a single rectangle because the height sums up several rounded parts.
  EXPECT_NEAR(d.more.height(), 383 * 1.5, 6);
}

TEST_F(Lodebox, StartsWithTheCaptionsColoursAndFonts) {
  EXPECT_EQ(w_->windowTitle(), "Lodebox");
  EXPECT_EQ(w_->size(), w_->Layout().less);
  EXPECT_EQ(w_->palette().color(QPalette::Window), QColor(113, 159, 236));

  const std::vector<std::pair<QAbstractButton*, QString>> captions = {
      {w_->cmdBrowse(), "Open"},   {w_->cmdClose(), "X"},           {w_->cmdAdd(), "Add"},
      {w_->cmdDelete(), "Delete"}, {w_->cmdExtract(), "Extract"},   {w_->chkNotif(), "Notification"},
      {w_->cmdMore(), "More -->"}, {w_->FOK(), "Command1"},
  };
  for (const auto& [button, caption] : captions) EXPECT_EQ(button->text(), caption);
  EXPECT_EQ(w_->lstFiles()->geometry(), w_->Layout().lstFiles);
  EXPECT_EQ(w_->cmdExtract()->geometry(), w_->Layout().cmdExtract);
  EXPECT_EQ(w_->txtData()->geometry(), w_->Layout().txtData);
  EXPECT_EQ(w_->Label3()->text(), "Current file data:");
  EXPECT_EQ(w_->txtInfo()->toPlainText(),
            "1) Drag here the PAK (any) file\n2) Then drag the files you want to add\n");

  for (QPushButton* b : {w_->cmdBrowse(), w_->cmdAdd(), w_->cmdDelete(), w_->cmdExtract(), w_->cmdMore()}) {
    // font().family() is the name that was asked for, not the face that was found, so this holds
    // on a system without Verdana. QFontInfo, used for Arial below, tells the face really drawn.
    EXPECT_EQ(b->font().family(), "Verdana") << b->text().toStdString();
    EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 8.25);
  }
  EXPECT_EQ(w_->txtInfo()->font().family(), "Arial");
  EXPECT_DOUBLE_EQ(w_->txtInfo()->font().pointSizeF(), 14.25);
  // Arial is drawn with its metric twin where the system has no Arial.
  const QString arialFace = QFontInfo(w_->txtInfo()->font()).family();
  EXPECT_TRUE(arialFace == "Arial" || arialFace == "Liberation Sans") << arialFace.toStdString();

  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdBrowse()), QColor(113, 159, 236));
  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdClose()), QColor(252, 184, 186));
  for (QPushButton* b : {w_->cmdAdd(), w_->cmdDelete(), w_->cmdExtract()})
    EXPECT_EQ(FrmMain::ButtonColor(b), QColor(224, 224, 224));

  EXPECT_TRUE(w_->txtInfo()->isVisible());
  EXPECT_FALSE(w_->lstFiles()->isEnabled());
  EXPECT_FALSE(w_->cmdAdd()->isEnabled());
  EXPECT_FALSE(w_->chkNotif()->isChecked());
  EXPECT_TRUE(w_->acceptDrops());
  EXPECT_TRUE(w_->Timer1()->isActive());
  // The timer is checked but not waited for: tests that need a tick call Timer1Tick directly,
  // which keeps them fast and independent of timing.
  EXPECT_EQ(w_->Timer1()->interval(), 1000);
  EXPECT_EQ(w_->txtData()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(w_->txtData()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w_->txtData()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Lodebox, MoreTogglesTheDataPanelAndTheHeight) {
  QTest::mouseClick(w_->cmdMore(), Qt::LeftButton);
  EXPECT_EQ(w_->size(), w_->Layout().more);
  // The tag is the state of the panel, "more" while it is shown and empty otherwise. Height,
  // caption and the visibility of the two panel controls have to change together with it, in both
  // directions.
  EXPECT_EQ(w_->Tag(), "more");
  EXPECT_EQ(w_->cmdMore()->text(), "<-- More");
  EXPECT_TRUE(w_->txtData()->isVisible());
  EXPECT_TRUE(w_->Label3()->isVisible());
  EXPECT_LE(w_->txtData()->geometry().bottom(), w_->height());

  QTest::mouseClick(w_->cmdMore(), Qt::LeftButton);
  EXPECT_EQ(w_->size(), w_->Layout().less);
  EXPECT_EQ(w_->Tag(), "");
  EXPECT_EQ(w_->cmdMore()->text(), "More -->");
  EXPECT_FALSE(w_->txtData()->isVisible());
  EXPECT_FALSE(w_->Label3()->isVisible());
}

// ---- opening an archive ----------------------------------------------------------------------

TEST_F(Lodebox, DropOnTheWindowOpensOnlyTheFirstFile) {
  // A second real archive shows that the rest of a drop is ignored. Had it been opened after the
  // first, the title and the list would show b.txt.
  const QString second = root_ + "/other/second.pak";
  WriteBytes(Arch(), kSplit + "\\x\\a.txt" + kHere + "alpha");
  WriteBytes(second, kSplit + "b.txt" + kHere + "beta");

  Drop(w_.get(), {Arch(), second});

  EXPECT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  EXPECT_EQ(w_->windowTitle(), "Lodebox v1.0.0   File:game.pak");
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"a.txt"});
  EXPECT_TRUE(w_->lstFiles()->isEnabled());
  EXPECT_TRUE(w_->cmdAdd()->isEnabled());
  EXPECT_FALSE(w_->txtInfo()->isVisible());
  // The window takes drops only while nothing is open. With an archive open, drops belong to the
  // list, where they add files, and a drop that misses the list must not switch archives.
  EXPECT_FALSE(w_->acceptDrops());

  // While an archive is open the window takes no drops of its own.
  Drop(w_.get(), {second});
  EXPECT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(Lodebox, OpenAsksForTheArchiveAndATypedNewNameMakesAnEmptyOne) {
  const QString fresh = root_ + "/arch/new.pak";
  // A new name asks first; "no" leaves nothing behind.
  dialogs_.answers = {fresh};
  // A single "no", used up by the first click. The second click finds no answer prepared and so
  // goes on as if "yes" had been given.
  questions_.answers = {{false}};
  QTest::mouseClick(w_->cmdBrowse(), Qt::LeftButton);
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].text, "Create a new archive " + fresh + "?");
  EXPECT_FALSE(QFileInfo::exists(fresh));
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  // Forgets the first dialog so that the count and the index 0 below refer to the second click
  // alone.
  dialogs_.asked.clear();

  // The blanks around the typed path have to be trimmed, or a file with blanks in its name would
  // be created and the check for the plain path would fail.
  dialogs_.answers = {"  " + fresh + " "};
  QTest::mouseClick(w_->cmdBrowse(), Qt::LeftButton);

  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].title, "Load Lodepak File");
  EXPECT_EQ(dialogs_.asked[0].folder, QDir::homePath());
  EXPECT_TRUE(dialogs_.asked[0].allowNew);
  EXPECT_TRUE(QFileInfo::exists(fresh));
  EXPECT_EQ(QFileInfo(fresh).size(), 0);
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{""});  // the free slot of an empty archive
  EXPECT_EQ(w_->windowTitle(), "Lodebox v1.0.0   File:new.pak");

  // The first file added takes the empty line's place.
  w_->FilesDroppedOnList({Src("car.txt", "vroom")});
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"car.txt"});
  EXPECT_EQ(ReadBytes(fresh), kSplit + "car.txt" + kHere + "vroom");

  // A cancelled dialog changes nothing; it offered the archive just opened as a recent one.
  QTest::mouseClick(w_->cmdBrowse(), Qt::LeftButton);
  EXPECT_EQ(dialogs_.recent, QStringList{fresh});
  EXPECT_EQ(lodebox::Pak().PakPath, fresh.toStdString());
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"car.txt"});
}

TEST_F(Lodebox, RelativeArchivePathsAreUnderTheToolsFolder) {
  // A relative path is taken from the tool's folder and not from the current one, and backslashes
  // count as separators. "sub" does not exist there, so the file cannot be created and one message
  // names the full path tried.
  w_->LoadArchive("sub\\rel.pak");  // missing folder: cannot be created
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains(root_ + "/tool/sub/rel.pak"));

  w_->LoadArchive("rel.pak");
  EXPECT_EQ(lodebox::Pak().PakPath, (root_ + "/tool/rel.pak").toStdString());
  // Either slash counts as the last separator, and it is kept in the result so that a file name
  // can be put straight behind it. A bare name has no folder and gives an empty string.
  EXPECT_EQ(lodebox::FolderOf("/a/b\\c.pak"), "/a/b\\");
  EXPECT_EQ(lodebox::FolderOf("c.pak"), "");
}

TEST_F(Lodebox, AnArchiveThatCannotBeReadIsNotOpened) {
  w_->LoadArchive(root_ + "/arch");  // a folder
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  EXPECT_EQ(w_->windowTitle(), "Lodebox");
  EXPECT_TRUE(w_->txtInfo()->isVisible());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Error!");
}

// ---- adding --------------------------------------------------------------------------------

TEST_F(Lodebox, DropsStoreRelativeNamesAndATakenNameAsksReplaceSkipOrCancel) {
  w_->LoadArchive(Arch());
  const QString a = Src("a.txt", "one"), b = Src("B.txt", "two");
  WriteBytes(root_ + "/other/b.TXT", "elsewhere");
  // Taken names: b.TXT by B.txt, then a.txt by itself; both skipped.
  Drop(w_->lstFiles()->viewport(), {a, b, root_ + "/other/b.TXT", a});

  // Lookup ignores case, so b.TXT meets the stored B.txt and is skipped. The entry keeps the
  // spelling and the bytes it had first.
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"a.txt", "B.txt"}));
  EXPECT_TRUE(dialogs_.shown.empty());
  ASSERT_EQ(questions_.asked.size(), 2u);
  EXPECT_TRUE(questions_.asked[0].text.startsWith("File already exists : b.TXT\n")) << questions_.asked[0].text.toStdString();
  EXPECT_TRUE(questions_.asked[0].text.contains(root_ + "/other/b.TXT"));
  // "For all" is offered because four files came in one drop. It is offered for the last of them
  // as well, although nothing follows that could use the answer.
  EXPECT_EQ(questions_.offeredAll, (std::vector<bool>{true, true}));
  // No local folder leaks into the archive.
  EXPECT_EQ(ReadBytes(Arch()), kSplit + "a.txt" + kHere + "one" + kSplit + "B.txt" + kHere + "two");
}

TEST_F(Lodebox, FoldersAddRecursivelyUnderTheSelectedEntrysFolder) {
  w_->LoadArchive(Arch());
  QDir(root_).mkpath("src/pics/sub");
  WriteBytes(root_ + "/src/pics/car.bmp", "CAR");
  WriteBytes(root_ + "/src/pics/sub/tree bé.bmp", "TREE");
  WriteBytes(root_ + "/src/loose.txt", "L");
  Drop(w_->lstFiles()->viewport(), {root_ + "/src/pics", root_ + "/src/loose.txt"});
  std::vector<std::string> stored;
  for (const auto& e : lodebox::Pak().PakIndex) stored.push_back(e.StoredName);
  // The dropped folder's own name starts the stored path, and what lies above it is left out.
  // Separators are stored as backslashes whatever the system uses. A file dropped beside the
  // folder has no folder part at all.
  EXPECT_EQ(stored, (std::vector<std::string>{"pics\\car.bmp", "pics\\sub\\tree bé.bmp", "loose.txt"}));

  // With an entry selected, new files go into its folder.
  Select("tree bé.bmp");
  w_->FilesDroppedOnList({Src("leaf.bmp", "LEAF")});
  EXPECT_EQ(lodebox::Pak().PakIndex.back().StoredName, "pics\\sub\\leaf.bmp");
  // ...but never into the sender's folders of an old full-path name.
  WriteBytes(Arch(), kSplit + "\\home\\ann\\old.bmp" + kHere + "O");
  // The file was rewritten behind the open archive, so the archive is closed before it is read
  // again. Otherwise the index in memory would describe bytes that are no longer there.
  w_->cmdCloseClick();
  w_->LoadArchive(Arch());
  Select("old.bmp");
  w_->FilesDroppedOnList({Src("new.bmp", "N")});
  EXPECT_EQ(lodebox::Pak().PakIndex.back().StoredName, "new.bmp");
  // The view's columns: name, folder, size, type.
  const QTreeWidgetItem* line = w_->lstFiles()->item(0);
  // The folder column shows the stored folder as it is, with its leading backslash but without the
  // one before the file name.
  EXPECT_EQ(line->text(lodebox::FileList::kFolder), "\\home\\ann");
  EXPECT_EQ(line->text(lodebox::FileList::kType), "BMP");
}

TEST_F(Lodebox, ReplaceKeepsTheEntrysFolderAndForAllAnswersTheRest) {
  w_->LoadArchive(Arch());
  QDir(root_).mkpath("src/textures/cars");
  WriteBytes(root_ + "/src/textures/cars/red.bmp", "RED");
  WriteBytes(root_ + "/src/textures/cars/blue.bmp", "BLUE");
  w_->FilesDroppedOnList({root_ + "/src/textures"});
  // Files of a folder are added in name order, not in the order they were created: red.bmp was
  // written first, yet blue.bmp takes slot 0. The checks by position below depend on this.
  ASSERT_EQ(lodebox::Pak().PakIndex[0].StoredName, "textures\\cars\\blue.bmp");
  const std::string before = ReadBytes(Arch());

  // Cancel: nothing changes at all.
  WriteBytes(root_ + "/other/red.bmp", "NEW RED");
  WriteBytes(root_ + "/other/blue.bmp", "NEW BLUE");
  // Cancel ends the whole batch, not just the file asked about. red.bmp is never asked about and
  // stays as it was too.
  questions_.replaceAnswers = {{lodebox::Questions::Cancel}};
  w_->FilesDroppedOnList({root_ + "/other/blue.bmp", root_ + "/other/red.bmp"});
  EXPECT_EQ(ReadBytes(Arch()), before);

  // Replace for all: asked once, both replaced in place, folders kept.
  questions_.asked.clear();
  // The second value is the "for all" tick. With it one answer covers both files, so a second
  // question would show up in the count below.
  questions_.replaceAnswers = {{lodebox::Questions::Replace, true}};
  w_->FilesDroppedOnList({root_ + "/other/blue.bmp", root_ + "/other/red.bmp"});
  EXPECT_EQ(questions_.asked.size(), 1u);
  // A rewritten archive has the separator after each entry, while an appended entry has it in
  // front. Both forms read back the same, but byte comparisons have to expect the right one. The
  // folders come from the stored entries, not from /other.
  EXPECT_EQ(ReadBytes(Arch()), "textures\\cars\\blue.bmp" + kHere + "NEW BLUE" + kSplit + "textures\\cars\\red.bmp" +
                                   kHere + "NEW RED" + kSplit);
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"blue.bmp", "red.bmp"}));
  EXPECT_EQ(w_->lstFiles()->item(0)->text(lodebox::FileList::kSize), QLocale().toString(8));
}

TEST_F(Lodebox, AddUsesTheDialogAndAsksAboutATakenName) {
  OpenWith({{"car.bmp", "pixels"}});
  WriteBytes(root_ + "/other/CAR.bmp", "other pixels");
  // Two answers for two clicks: the first names a new file, the second one whose name differs from
  // the stored car.bmp only in case.
  dialogs_.answers = {Src("road.txt", "tar"), root_ + "/other/CAR.bmp"};

  QTest::mouseClick(w_->cmdAdd(), Qt::LeftButton);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].title, "Add File");
  EXPECT_EQ(dialogs_.asked[0].folder, root_ + "/arch");  // the archive's, the last one used
  EXPECT_FALSE(dialogs_.asked[0].allowNew);
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"car.bmp", "road.txt"}));

  const std::string before = ReadBytes(Arch());
  QTest::mouseClick(w_->cmdAdd(), Qt::LeftButton);  // skipped
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_TRUE(questions_.asked[0].text.startsWith("File already exists : CAR.bmp\n"));
  EXPECT_EQ(questions_.offeredAll, std::vector<bool>{false});  // one file: no "for all"
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"car.bmp", "road.txt"}));
  EXPECT_EQ(ReadBytes(Arch()), before);
}

TEST_F(Lodebox, SourcesThatCannotBeStoredAreRefusedWithAMessage) {
  OpenWith({{"keep.txt", "kept"}});
  const std::string before = ReadBytes(Arch());
  // Opening a pipe for reading waits until somebody writes to it. If the type were checked only
  // after opening, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((root_ + "/src/pipe").toLocal8Bit().constData(), 0600), 0);
  // The title tells who refused: "Add" when the source itself cannot be taken, "Error!" when its
  // name or content would break the archive format. Each case must give exactly one message and
  // leave the archive alone.
  const std::vector<std::pair<QString, QString>> bad = {
      {root_ + "/src/missing.txt", "Add"},                   // does not exist
      {root_ + "/src/pipe", "Add"},                          // neither file nor folder
      {Src("marker.txt", "x" + kSplit + "y"), "Error!"},     // the format could not read it back
      {Src(QString::fromStdString("n" + kHere), "z"), "Error!"},  // a marker in the name
  };
  for (const auto& [path, title] : bad) {
    dialogs_.shown.clear();
    w_->FilesDroppedOnList({path});
    ASSERT_EQ(dialogs_.shown.size(), 1u) << path.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains(path)) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(dialogs_.shown[0].title, title);
  }
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"keep.txt"});
  EXPECT_EQ(ReadBytes(Arch()), before);
  EXPECT_EQ(lodebox::Pak().PakIndex.size(), 1u);
}

// ---- the preview ---------------------------------------------------------------------------

TEST_F(Lodebox, PreviewShowsSmallTextAndAHexViewOfTheRest) {
  struct Case {
    QString name;
    size_t size;
    bool text;
  };
  // The content is plain letters throughout, so only name and size decide. 24999 bytes still show
  // as text and 25000 do not. Known binary extensions count whatever their case, only the last one
  // matters (notes.bmp.txt is text), and a name without an extension is text.
  const std::vector<Case> cases = {
      {"small.txt", 24999, true},  {"big.txt", 25000, false}, {"tiny.bmp", 3, false},
      {"Photo.JPG", 3, false},     {"song.mp3", 3, false},    {"setup.exe", 3, false},
      {"lib.dll", 3, false},       {"pack.zip", 3, false},    {"tex.dds", 3, false},
      {"art.psd", 3, false},       {"ding.wav", 3, false},    {"README", 5, true},
      {"notes.bmp.txt", 5, true},
  };
  std::vector<std::pair<QString, std::string>> files;
  for (const Case& c : cases) files.push_back({c.name, std::string(c.size, 'q')});
  OpenWith(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    Select(c.name);
    const QString text = w_->txtData()->toPlainText();
    if (c.text) {
      EXPECT_EQ(text.size(), static_cast<qsizetype>(c.size));
    } else {
      // The size, then rows of offset, hex and letters; never more than a short view.
      EXPECT_TRUE(text.startsWith(QLocale().toString(qulonglong(c.size)) + " bytes\n")) << text.toStdString();
      // The letter q is byte 0x71, so each hex row starts at its offset with 71s. Three bytes are
      // enough to check the first row in every binary case.
      EXPECT_TRUE(text.contains("00000000  71 71 71")) << text.toStdString();
      // The limit shows that the view is cut off: 25000 bytes at 16 to a row would need 1563 rows,
      // far more than 3000 characters.
      EXPECT_LT(text.size(), 3000);
    }
    // Three letters are no picture, whatever the extension says, so decoding yields nothing and
    // the hex view takes over.
    EXPECT_TRUE(w_->PreviewPicture().isNull());
  }
}

TEST_F(Lodebox, PreviewShowsTextInAnyEncodingAndBinaryAsHex) {
  std::string binary;
  // Every byte value in order makes a byte's offset equal to its value, so the row at 000000f0 has
  // to begin with f0 f1.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // The length is given because a plain literal would end at the zero byte: 6 letters, the zero
  // and 5 letters make 12. That one zero byte is enough to turn the text view into a hex view.
  OpenWith({{"nul.txt", std::string("before\0after", 12)},
            {"latin.txt", "caf\xe9 cr\xe8me"},  // not UTF-8
            {"utf8.txt", "caf\xc3\xa9"},
            {"all.txt", binary}});

  Select("nul.txt");
  // Two spaces separate the first eight bytes of a row from the rest, so the expected text has a
  // wider gap after the eighth byte, 61.
  EXPECT_TRUE(w_->txtData()->toPlainText().contains("62 65 66 6f 72 65 00 61  66 74 65 72")) << w_->txtData()->toPlainText().toStdString();
  Select("latin.txt");
  // The bytes e9 and e8 followed by plain letters are not valid UTF-8, so each byte is read as one
  // Latin character: é and è.
  EXPECT_EQ(w_->txtData()->toPlainText(), QString::fromUtf8("café crème"));
  Select("utf8.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), QString::fromUtf8("café"));
  Select("all.txt");
  EXPECT_TRUE(w_->txtData()->toPlainText().contains("000000f0  f0 f1")) << w_->txtData()->toPlainText().toStdString();
}

TEST_F(Lodebox, PreviewFindsEntriesByNameAfterDeleteAndAdd) {
  OpenWith({{"one.txt", "first"}, {"two.txt", "second"}});
  Select("one.txt");
  w_->cmdDeleteClick();
  w_->FilesDroppedOnList({Src("three.txt", "third")});  // reuses slot 0, listed last
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"two.txt", "three.txt"}));
  Select("two.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "second");
  Select("three.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "third");
}

// ---- extract, delete, close, timer ------------------------------------------------------------

TEST_F(Lodebox, ExtractWritesIntoTheArchivesFolder) {
  // The length is given so that the leading zero byte gets into the string. It also shows that
  // extraction copies raw bytes and does not stop at a zero.
  OpenWith({{"car.bmp", std::string("\0\x01\xff", 3)}, {"map.txt", "roads"}});

  // With notification: the message, the button keeps its colour.
  w_->chkNotif()->setChecked(true);
  Select("car.bmp");
  w_->cmdExtractClick();
  EXPECT_EQ(ReadBytes(root_ + "/arch/car.bmp"), std::string("\0\x01\xff", 3));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/tool/car.bmp"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "Done!\ncar.bmp is in " + QDir::toNativeSeparators(root_ + "/arch"));
  EXPECT_EQ(dialogs_.shown[0].title, "File Extraction");
  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));

  // Without: no message, the button turns green until another line is clicked.
  w_->chkNotif()->setChecked(false);
  // The file in the way is longer than the entry. If extraction wrote over it without cutting it
  // down, the rest of the old text would remain behind "roads".
  WriteBytes(root_ + "/arch/map.txt", "an older, longer file");
  Select("map.txt");
  w_->cmdExtractClick();
  EXPECT_EQ(ReadBytes(root_ + "/arch/map.txt"), "roads");
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(45, 231, 12));
  Select("car.bmp");
  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));
}

TEST_F(Lodebox, ExtractionFailuresAreReportedAndChangeNothing) {
  OpenWith({{"car.txt", "vroom"}});
  const std::string before = ReadBytes(Arch());
  struct Case {
    const char* what;
    std::function<void()> arrange, restore;
  };
  const QString target = root_ + "/arch/car.txt";
  std::vector<Case> cases = {
      {"a folder in the way", [&] { QDir().mkpath(target); }, [&] { QDir().rmdir(target); }},
  };
  // Root may write into a read-only folder, so this case would extract successfully there. It is
  // added for other users only.
  if (geteuid() != 0) {
    cases.push_back({"read-only folder",
                     [&] { QFile::setPermissions(root_ + "/arch", QFile::ReadOwner | QFile::ExeOwner); },
                     [&] { QFile::setPermissions(root_ + "/arch", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }});
  }
  // Last: the archive's folder disappears (moved away) under the open archive.
  cases.push_back({"missing folder", [&] { QDir().rename(root_ + "/arch", root_ + "/moved"); }, [] {}});

  Select("car.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.shown.clear();
    c.arrange();
    w_->cmdExtractClick();
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].title, "File Extraction");
    EXPECT_TRUE(dialogs_.shown[0].text.contains("car.txt")) << dialogs_.shown[0].text.toStdString();
    // The message has the reason on its second line. value(1) returns an empty string when there
    // is no such line, so the check fails instead of reading past the end.
    EXPECT_GT(dialogs_.shown[0].text.split('\n').value(1).size(), 0);  // the reason
    EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));
    c.restore();
  }
  // The last case moved the folder away and does not move it back, so the archive is read at its
  // new place. That is also why that case has to come last.
  EXPECT_EQ(ReadBytes(root_ + "/moved/game.pak"), before);
  EXPECT_EQ(lodebox::Pak().PakIndex.size(), 1u);
}

TEST_F(Lodebox, ANameFromTheArchiveNeverWritesOutsideItsFolder) {
  // The part after the last backslash is "..", so joined to the archive's folder it would name the
  // folder above. The second entry shows that one bad name does not keep the rest from being
  // listed.
  WriteBytes(Arch(), kSplit + "x\\.." + kHere + "evil" + kSplit + "ok.txt" + kHere + "fine");
  w_->LoadArchive(Arch());
  ASSERT_EQ(Lines(w_->lstFiles()), (QStringList{"..", "ok.txt"}));
  Select("..");
  w_->cmdExtractClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "File Extraction");
  EXPECT_EQ(QDir(root_).entryList(QDir::Files), QStringList{});
  EXPECT_EQ(QDir(root_ + "/arch").entryList(QDir::Files), QStringList{"game.pak"});
}

TEST_F(Lodebox, DeleteRemovesTheEntriesAndSelectsTheNextLine) {
  OpenWith({{"a.txt", "AAA"}, {"b.txt", "BBB"}, {"c.txt", "CCC"}, {"d.txt", "DDD"}});
  Select("a.txt");
  EXPECT_TRUE(w_->cmdDelete()->isEnabled());  // at once, not at the next tick
  QTest::mouseClick(w_->cmdDelete(), Qt::LeftButton);
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(ReadBytes(Arch()), "b.txt" + kHere + "BBB" + kSplit + "c.txt" + kHere + "CCC" + kSplit + "d.txt" + kHere + "DDD" + kSplit);
  // The next line is selected, never the top one by chance.
  ASSERT_EQ(w_->SelectedSlots(), std::vector<int>{1});

  // Several lines: one question, one rewrite; the line after the last one goes on.
  Select("b.txt");
  // LineOf takes a slot number and not a row: slot 2 is c.txt, which is row 1 by now. setSelected
  // adds it to the line already selected.
  w_->lstFiles()->LineOf(2)->setSelected(true);
  questions_.asked.clear();
  w_->cmdDeleteClick();
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].text, "Delete these 2 files from the archive?");
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"d.txt"});
  EXPECT_EQ(w_->SelectedSlots(), std::vector<int>{3});

  // The last line: nothing is left to select.
  w_->cmdDeleteClick();
  // An archive emptied by deleting shows no line at all, while a newly created one shows a single
  // empty line for its free slot.
  EXPECT_TRUE(Lines(w_->lstFiles()).isEmpty());
  EXPECT_EQ(ReadBytes(Arch()), "");
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(Lodebox, ADeleteThatCannotRewriteKeepsArchiveIndexAndLine) {
  OpenWith({{"a.txt", "AAA"}, {"b.txt", "BBB"}});
  const std::string before = ReadBytes(Arch());
  // The archive's folder is replaced by a plain file: no temporary file can be made there.
  ASSERT_TRUE(QDir().rename(root_ + "/arch", root_ + "/moved"));
  WriteBytes(root_ + "/arch", "not a folder");

  Select("a.txt");
  w_->cmdDeleteClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Error!");
  EXPECT_TRUE(dialogs_.shown[0].text.contains("a.txt"));
  EXPECT_TRUE(dialogs_.shown[0].text.contains("Not a directory")) << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadBytes(root_ + "/moved/game.pak"), before);
  // The plain file has to go before the folder can be moved back under its name. The preview reads
  // the entry's bytes from the archive file, so the folder must be back before the next selection.
  QFile::remove(root_ + "/arch");
  ASSERT_TRUE(QDir().rename(root_ + "/moved", root_ + "/arch"));
  Select("a.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "AAA");  // still in the index
}

TEST_F(Lodebox, ActionsFollowTheSelectionAtOnce) {
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());
  EXPECT_FALSE(w_->cmdExtract()->isEnabled());
  OpenWith({{"a.txt", "A"}, {"b.txt", "B"}});
  // `one` stands for the actions that need exactly one entry (rename, replace, open with), `any`
  // for those that work on one or more. Two selected lines tell them apart: one is false, any is
  // true.
  struct Step {
    std::vector<int> rows;
    bool one, any;
  };
  for (const Step& step : std::vector<Step>{{{}, false, false}, {{0}, true, true}, {{0, 1}, false, true}, {{}, false, false}}) {
    // setSelected only adds to what is selected, so each step starts from an empty selection. The
    // last step, with no rows, checks that the actions are switched off again.
    w_->lstFiles()->clearSelection();
    for (int row : step.rows) w_->lstFiles()->item(row)->setSelected(true);
    // No tick: the buttons and actions are right the moment the selection changes.
    EXPECT_EQ(w_->cmdDelete()->isEnabled(), step.any);
    EXPECT_EQ(w_->cmdExtract()->isEnabled(), step.any);
    EXPECT_EQ(w_->actExtractTo()->isEnabled(), step.any);
    EXPECT_EQ(w_->actRename()->isEnabled(), step.one);
    EXPECT_EQ(w_->actReplace()->isEnabled(), step.one);
    EXPECT_EQ(w_->actOpenWith()->isEnabled(), step.one);
  }
}

TEST_F(Lodebox, CloseEndsTheArchiveAndItsCaption) {
  OpenWith({{"a.txt", "A"}});
  Select("a.txt");
  w_->Timer1Tick();
  QTest::mouseClick(w_->cmdClose(), Qt::LeftButton);

  EXPECT_EQ(w_->windowTitle(), "Lodebox");
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  // Closing ends the open state but leaves the entries in the index. Whether an archive is open
  // has to be asked with IsOpen(); the size of the index does not tell.
  EXPECT_EQ(lodebox::Pak().PakIndex.size(), 1u);
  EXPECT_EQ(w_->lstFiles()->count(), 0);
  EXPECT_FALSE(w_->lstFiles()->isEnabled());
  EXPECT_TRUE(w_->txtInfo()->isVisible());
  EXPECT_TRUE(w_->acceptDrops());
  for (QPushButton* b : {w_->cmdAdd(), w_->cmdExtract(), w_->cmdDelete()}) EXPECT_FALSE(b->isEnabled());

  // Drops go to the window again, and open the archive anew.
  Drop(w_.get(), {Arch()});
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"a.txt"});
}

// ---- nothing is ever lost ---------------------------------------------------------------------

TEST_F(Lodebox, ExtractNeverReplacesTheOpenArchive) {
  // The entry bears the archive's own file name, and extraction goes to the archive's folder.
  // Writing it would replace the archive and lose the other entries, so it is refused even before
  // the usual question about an existing file.
  WriteBytes(Arch(), kSplit + "game.pak" + kHere + "entry bytes" + kSplit + "b.txt" + kHere + "bee");
  const std::string bytes = ReadBytes(Arch());
  w_->LoadArchive(Arch());
  Select("game.pak");
  w_->cmdExtractClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "File Extraction");
  EXPECT_TRUE(dialogs_.shown[0].text.contains("open archive itself")) << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(ReadBytes(Arch()), bytes);
  Select("b.txt");
  w_->cmdExtractClick();
  EXPECT_EQ(ReadBytes(root_ + "/arch/b.txt"), "bee");
}

TEST_F(Lodebox, AFileThatIsNotACleanArchiveOpensReadOnly) {
  struct Case {
    const char* what;
    std::string bytes;
    QStringList lines;
  };
  // Three ways for a file to differ from what a rewrite would produce: no marker at all, bytes
  // before the first one, and a second name marker inside an entry. The first still shows one line
  // with an empty name.
  const std::vector<Case> cases = {
      {"a text document", "A text document of fifty-eight bytes, and no archive.....", {""}},
      {"bytes before the first marker", "junk" + kSplit + "a.txt" + kHere + "1", {"a.txt"}},
      {"an entry cut by a marker", kSplit + "a.txt" + kHere + "1" + kHere + "2" + kSplit + "b.txt" + kHere + "3",
       {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.shown.clear();
    WriteBytes(Arch(), c.bytes);
    w_->cmdCloseClick();
    w_->LoadArchive(Arch());
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("read-only")) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(Lines(w_->lstFiles()), c.lines);
    // Add, Delete and Rename are off, drops are not taken; the file keeps every byte.
    w_->lstFiles()->setCurrentRow(0);
    EXPECT_FALSE(w_->cmdAdd()->isEnabled());
    EXPECT_FALSE(w_->cmdDelete()->isEnabled());
    EXPECT_FALSE(w_->actRename()->isEnabled());
    EXPECT_FALSE(w_->lstFiles()->acceptDrops());
    // The handlers are called directly, past the disabled buttons, because keys and drops can
    // reach them without a button. Each has to check the read-only state itself.
    w_->cmdDeleteClick();
    w_->RenameClick();
    w_->FilesDroppedOnList({Src("new.txt", "new")});
    EXPECT_EQ(ReadBytes(Arch()), c.bytes);
    EXPECT_EQ(Lines(w_->lstFiles()), c.lines);
    // Still the one message from opening: the refused calls above do nothing and say nothing.
    EXPECT_EQ(dialogs_.shown.size(), 1u);
  }
}

TEST_F(Lodebox, EveryActionOnALineActsOnThatLinesEntry) {
  // Both entries have the same lookup name once case and folder are ignored, and a search by name
  // would find the first one. So rows are chosen by number, and preview, extract and delete must
  // each reach the second entry when its line is current.
  WriteBytes(Arch(), kSplit + "A.TXT" + kHere + "first" + kSplit + "x\\a.txt" + kHere + "second");
  w_->LoadArchive(Arch());
  ASSERT_EQ(Lines(w_->lstFiles()), (QStringList{"A.TXT", "a.txt"}));
  w_->lstFiles()->setCurrentRow(1);
  EXPECT_EQ(w_->txtData()->toPlainText(), "second");
  w_->lstFiles()->setCurrentRow(0);
  EXPECT_EQ(w_->txtData()->toPlainText(), "first");
  w_->lstFiles()->setCurrentRow(1);
  w_->cmdExtractClick();
  EXPECT_EQ(ReadBytes(root_ + "/arch/a.txt"), "second");
  w_->lstFiles()->setCurrentRow(1);
  w_->cmdDeleteClick();
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"A.TXT"});
  EXPECT_EQ(ReadBytes(Arch()), "A.TXT" + kHere + "first" + kSplit);
}

TEST_F(Lodebox, TheListAndTheFileAgreeAfterAnAddBehindAnEmptyFirstName) {
  // The first entry ends in a separator, so its file name part is empty, just like the free slot
  // of an empty archive. The add must not take it for that slot and overwrite it, but append
  // behind b.txt.
  WriteBytes(Arch(), kSplit + "dir\\" + kHere + "zero" + kSplit + "b.txt" + kHere + "bee");
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"dir\\", "b.txt"}));
  w_->FilesDroppedOnList({Src("c.txt", "sea")});
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"dir\\", "b.txt", "c.txt"}));
  Select("b.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "bee");
  Select("c.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "sea");
  // Read again, the file holds what the list shows.
  w_->cmdCloseClick();
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"dir\\", "b.txt", "c.txt"}));
}

// An entry no name finds (its stored name is empty or ends in a separator) is a line of its own
// under its stored name, set apart in italics, as lodepak lists it; it previews, filters and is
// named in the delete question like any other.
TEST_F(Lodebox, EntriesThatNoNameFindsShowTheirStoredName) {
  struct Case {
    std::string stored;
    QString line;
    bool italic;
  };
  const std::vector<Case> cases = {
      {"", "(no name)", true},
      {"dir\\", "dir\\", true},
      {"pics/", "pics/", true},
      {"a\\b\\", "a\\b\\", true},
      {"ok.txt", "ok.txt", false},
  };
  std::string bytes;
  QStringList want;
  for (const auto& c : cases) {
    // Each entry's data repeats its stored name, so the preview shows beyond doubt which entry a
    // line leads to, even for the one without a name.
    bytes += kSplit + c.stored + kHere + "data of " + c.stored;
    want << c.line;
  }
  WriteBytes(Arch(), bytes);
  w_->LoadArchive(Arch());
  ASSERT_EQ(Lines(w_->lstFiles()), want);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].stored);
    const QTreeWidgetItem* line = w_->lstFiles()->item(int(i));
    EXPECT_EQ(line->font(lodebox::FileList::kName).italic(), cases[i].italic);
    w_->lstFiles()->setCurrentRow(int(i));
    EXPECT_EQ(w_->txtData()->toPlainText().toStdString(), "data of " + cases[i].stored);
  }
  // The filter looks at the stored name.
  w_->lstFiles()->SetFilter("dir");
  QStringList shown;
  // A filter hides lines but does not remove them: count() still gives all five, so each has to be
  // asked whether it is hidden.
  for (int i = 0; i < w_->lstFiles()->count(); ++i)
    if (!w_->lstFiles()->item(i)->isHidden()) shown << w_->lstFiles()->item(i)->text(0);
  EXPECT_EQ(shown, QStringList{"dir\\"});
  w_->lstFiles()->SetFilter("");

  // The delete question names the line, and the entry goes from the file.
  w_->lstFiles()->setCurrentRow(1);
  questions_.asked.clear();
  w_->cmdDeleteClick();
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].text, "Delete \"dir\\\" from the archive?");
  want.removeAt(1);
  EXPECT_EQ(Lines(w_->lstFiles()), want);
  // Reads the file into a separate archive object, so the checks below see what was written to
  // disk and not the index the window keeps in memory.
  pak::PakArchive a;
  a.PakPath = Arch().toStdString();
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_EQ(pak::LiveCount(a), int(cases.size()) - 1);
  for (const auto& e : a.PakIndex) EXPECT_NE(e.StoredName, "dir\\");
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(Lodebox, MoreEntriesThanTheCapOpenReadOnly) {
  std::string bytes;
  // Entries without data keep the file small while their number goes well past the limit.
  for (int i = 0; i < 40000; ++i) bytes += kSplit + "e" + std::to_string(i) + kHere;
  WriteBytes(Arch(), bytes);
  w_->LoadArchive(Arch());
  // The list stops at 32767 entries, while the message gives the full number found. An index that
  // lacks 40000 - 32767 = 7233 entries cannot be written back without losing them, which is why
  // the delete below must change nothing.
  EXPECT_EQ(w_->lstFiles()->count(), 32767);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains("40000 entries")) << dialogs_.shown[0].text.toStdString();
  w_->lstFiles()->setCurrentRow(0);
  w_->cmdDeleteClick();
  EXPECT_EQ(ReadBytes(Arch()), bytes);
}

TEST_F(Lodebox, AFileChangedOnDiskIsNotWrittenOver) {
  OpenWith({{"a.txt", "AAA"}, {"b.txt", "BBB"}});
  {
    // The inner block closes the file, and with that writes out its buffer, before the bytes are
    // read back below.
    QFile f(Arch());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write((kSplit + "theirs.txt" + kHere + "theirs").c_str());
  }
  const std::string theirs = ReadBytes(Arch());
  Select("a.txt");
  w_->cmdDeleteClick();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains("changed on disk")) << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"a.txt", "b.txt"}));
  // Appending is refused just like rewriting: both would work from offsets and a file end that are
  // out of date.
  w_->FilesDroppedOnList({Src("c.txt", "C")});
  EXPECT_EQ(ReadBytes(Arch()), theirs);
}

TEST_F(Lodebox, OpenUndoesAKilledAddAndRemovesLeftovers) {
  const std::string old = kSplit + "a.txt" + kHere + "1";
  WriteBytes(Arch(), old);
  ASSERT_TRUE(KillAnAdd(Arch().toStdString(), "torn.txt", "half"));
  // A leftover copy, named after the archive with a leading dot. The half-done add and this file
  // are two separate leftovers, and opening has to deal with both without a message.
  WriteBytes(root_ + "/arch/.game.pak.tmp-Zz9Yy8", "stale copy");
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"a.txt"});
  EXPECT_EQ(ReadBytes(Arch()), old);
  // Hidden has to be asked for, since names with a leading dot are otherwise left out and a
  // leftover copy would go unnoticed.
  EXPECT_EQ(QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden), QStringList{"game.pak"});
  EXPECT_TRUE(dialogs_.shown.empty());

  // A pipe is no archive: refused at once, without waiting for a writer.
  const QString pipe = root_ + "/arch/pipe.pak";
  ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
  w_->cmdCloseClick();
  w_->LoadArchive(pipe);
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains("not a regular file"));
}

// The work a window runs on a worker thread: progress, and a cancel that changes nothing.
TEST_F(Lodebox, WorkReportsProgressAndACancelChangesNothing) {
  // 5 MiB, enough work for progress to be reported before an operation is through, so that a
  // cancel set in the first report still comes in time.
  const std::string big(5 << 20, 'b');
  OpenWith({{"big.bin", big}, {"small.txt", "s"}});
  const std::string before = ReadBytes(Arch());
  // Extraction will find this file at its target. A cancelled extraction must leave the old file
  // whole, neither emptied nor half replaced.
  WriteBytes(root_ + "/arch/big.bin", "older");
  std::atomic<bool> cancel{false};
  uint64_t lastDone = 0, lastTotal = 0;
  pak::Progress progress;
  progress.Cancel = &cancel;
  // Each report asks for a cancel, so every operation stops at its first check after the first
  // report. Done and total are kept to show that a report came and that its numbers make sense.
  progress.Report = [&](uint64_t done, uint64_t total) {
    lastDone = done;
    lastTotal = total;
    cancel = true;
  };
  const QString src = Src("more.bin", big);
  struct Case {
    const char* what;
    std::function<lodebox::Outcome()> run;
  };
  const std::vector<Case> cases = {
      {"add", [&] { return lodebox::AddPath(src, progress); }},
      {"extract", [&] { return lodebox::ExtractAt(0, std::string(), progress); }},
      {"delete", [&] { return lodebox::DeleteAt(1, progress); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cancel = false;
    lastDone = 0;
    const lodebox::Outcome out = c.run();
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.cancelled);
    // A cancel is told apart from a failure by its flag and an empty error text, so a caller can
    // stay silent about what the user asked for.
    EXPECT_TRUE(out.error.isEmpty());
    EXPECT_GT(lastDone, 0u);
    EXPECT_GE(lastTotal, lastDone);
    EXPECT_EQ(ReadBytes(Arch()), before);
    EXPECT_EQ(ReadBytes(root_ + "/arch/big.bin"), "older");
    EXPECT_EQ(pak::LiveCount(lodebox::Pak()), 2);
  }
  // Without a cancel the same work goes through and says where the new entry went.
  const lodebox::Outcome added = lodebox::AddPath(src);
  EXPECT_TRUE(added.ok);
  // Slots 0 and 1 are taken, so the new entry gets slot 2. That number stays good after the delete
  // of slot 0 on the next line, and the extraction relies on it.
  EXPECT_EQ(added.slot, 2);
  EXPECT_TRUE(lodebox::DeleteAt(0).ok);
  EXPECT_TRUE(lodebox::ExtractAt(2, "copy.bin").ok);
  EXPECT_EQ(ReadBytes(root_ + "/arch/copy.bin"), big);
}

}  // namespace

namespace {

// ---- keyboard: focus, preview, keys and shortcuts ---------------------------------------------

// The controls Tab visits, starting from the focus there is now, once round.
std::vector<QWidget*> TabRound(QWidget* window) {
  // Presses Tab until the focus comes to a control seen before. The starting control is recorded
  // last, when the round gets back to it: from A the result is B, C, A. The limit of 40 ends the
  // loop if the focus never repeats. Some widget must have the focus at the start.
  std::vector<QWidget*> seen;
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!now || std::find(seen.begin(), seen.end(), now) != seen.end()) break;
    seen.push_back(now);
  }
  (void)window;
  return seen;
}

TEST_F(Lodebox, TabVisitsOnlyControlsInsideTheWindowAndThePreviewIsReadOnly) {
  OpenWith({{"a.txt", "alpha"}});
  Select("a.txt");
  Activate();
  for (bool panel : {false, true}) {
    SCOPED_TRACE(panel ? "panel shown" : "panel hidden");
    if (panel) w_->PreviewSelected();
    w_->lstFiles()->setFocus();
    const std::vector<QWidget*> round = TabRound(w_.get());
    ASSERT_GE(round.size(), 5u);
    for (QWidget* c : round) {
      EXPECT_TRUE(c->isVisible()) << c->metaObject()->className();
      const QRect inWindow(c->mapTo(w_.get(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(w_->rect().contains(inWindow)) << c->metaObject()->className();
      // FOK lies at x 488, to the right of the window's 421 pixels. If Tab reached it, the focus
      // would vanish from the user's sight.
      EXPECT_NE(c, w_->FOK());
      EXPECT_NE(c, w_->txtInfo());
    }
    const bool reachesPreview =
        std::find(round.begin(), round.end(), w_->txtData()) != round.end();
    // The preview belongs to the round exactly when its panel is shown; while hidden it must not
    // take the focus.
    EXPECT_EQ(reachesPreview, panel);
  }

  // In the preview, Tab moves on and typing changes nothing; the text can still be copied.
  w_->txtData()->setFocus();
  QTest::keyClicks(w_->txtData(), "typed");
  QTest::keyClick(w_->txtData(), Qt::Key_Backspace);
  EXPECT_EQ(w_->txtData()->toPlainText(), "alpha");
  QTest::keyClick(w_->txtData(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w_->txtData(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
  QTest::keyClick(w_->txtData(), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), w_->txtData());
  EXPECT_EQ(w_->txtData()->toPlainText(), "alpha");
}

TEST_F(Lodebox, EnterAndDoubleClickPreviewAndEscapeClosesThePanel) {
  OpenWith({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  Activate();
  w_->lstFiles()->setFocus();
  w_->lstFiles()->setCurrentRow(1);
  // Selecting the line has already filled the preview. It is emptied so that "beta" below can come
  // only from the Return key.
  w_->txtData()->clear();
  QTest::keyClick(w_->lstFiles(), Qt::Key_Return);
  EXPECT_TRUE(w_->PanelShown());
  EXPECT_TRUE(w_->txtData()->isVisible());
  EXPECT_EQ(w_->txtData()->toPlainText(), "beta");
  EXPECT_EQ(QApplication::focusWidget(), w_->lstFiles());

  QTest::keyClick(w_->lstFiles(), Qt::Key_Escape);
  EXPECT_FALSE(w_->PanelShown());
  EXPECT_EQ(w_->size(), w_->Layout().less);

  const QRect first = w_->lstFiles()->visualItemRect(w_->lstFiles()->item(0));
  QTest::mouseClick(w_->lstFiles()->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseDClick(w_->lstFiles()->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_TRUE(w_->PanelShown());
  EXPECT_EQ(w_->txtData()->toPlainText(), "alpha");
}

TEST_F(Lodebox, CtrlOOpensAndCtrlWClosesTheArchive) {
  Activate();
  dialogs_.answers = {Arch()};
  // The key goes to the window itself and not to a particular control, so the shortcut has to work
  // whatever has the focus.
  QTest::keyClick(w_.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].title, "Load Lodepak File");
  EXPECT_EQ(lodebox::Pak().PakPath, Arch().toStdString());

  QTest::keyClick(w_.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  EXPECT_TRUE(w_->txtInfo()->isVisible());
  QTest::keyClick(w_.get(), Qt::Key_W, Qt::ControlModifier);  // nothing open: nothing happens
  EXPECT_FALSE(lodebox::Pak().IsOpen());
}

TEST_F(Lodebox, DeleteKeyAsksFirstAndDontAskAgainHoldsForThisRun) {
  OpenWith({{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, {"d.txt", "D"}});
  Activate();
  w_->lstFiles()->setFocus();
  // `answer` holds yes or no and the tick of the check box; `asked` and `deleted` are what must
  // follow. The steps build on each other: the third one's tick silences the fourth, so their
  // order must stay.
  struct Step {
    QString line;
    FakeQuestions::Answer answer;
    bool asked, deleted;
  };
  const std::vector<Step> steps = {
      {"a.txt", {false, true}, true, false},  // No (ticking the box with No changes nothing)
      {"a.txt", {true, false}, true, true},   // Yes
      {"b.txt", {true, true}, true, true},    // Yes, and don't ask again
      {"c.txt", {false, false}, false, true}, // not asked any more
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line.toStdString());
    questions_.asked.clear();
    questions_.answers = {step.answer};
    Select(step.line);
    QTest::keyClick(w_->lstFiles(), Qt::Key_Delete);
    ASSERT_EQ(questions_.asked.size(), step.asked ? 1u : 0u);
    if (step.asked) {
      EXPECT_TRUE(questions_.asked[0].text.contains(step.line)) << questions_.asked[0].text.toStdString();
      EXPECT_EQ(questions_.checkTexts[0], "Don't ask again");
    }
    EXPECT_EQ(Lines(w_->lstFiles()).contains(step.line), !step.deleted);
    // The name must be gone from the archive's bytes too, and still be there after "No", so that
    // list and file are checked for the same outcome.
    EXPECT_EQ(ReadBytes(Arch()).find(step.line.toStdString()) == std::string::npos, step.deleted);
  }
  // A new window (Lodebox started again) asks again.
  w_ = std::make_unique<FrmMain>();
  // The new window starts without an archive of its own in view, so the file is loaded again. The
  // choice not to be asked belonged to the old window and is not kept in the settings, so the
  // prepared "no" is used here.
  w_->LoadArchive(Arch());
  questions_.asked.clear();
  questions_.answers = {{false, false}};
  Select("d.txt");
  w_->cmdDeleteClick();
  EXPECT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"d.txt"});
}

// ---- dialogs, paths, replacing ---------------------------------------------------------------

TEST_F(Lodebox, DialogsStartAtHomeThenInTheLastFolderUsed) {
  // The settings were emptied in SetUp, so no folder is remembered yet and the home folder is
  // offered.
  EXPECT_EQ(w_->DialogFolder(), QDir::homePath());
  dialogs_.answers = {Arch()};
  w_->cmdBrowseClick();
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].folder, QDir::homePath());

  const QString source = Src("car.txt", "vroom");
  dialogs_.answers = {source};
  w_->cmdAddClick();
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1].folder, root_ + "/arch");  // where the archive was chosen

  dialogs_.answers = {};
  w_->cmdBrowseClick();
  ASSERT_EQ(dialogs_.asked.size(), 3u);
  // Open and Add share one remembered folder: a file chosen for adding changes where the next Open
  // dialog starts.
  EXPECT_EQ(dialogs_.asked[2].folder, root_ + "/src");  // where the added file was chosen
  EXPECT_FALSE(dialogs_.asked[2].folder.startsWith(lodebox::ToolFolder()));
}

TEST_F(Lodebox, ACommandLinePathThatDoesNotExistIsReportedNotCreated) {
  const QString missing = root_ + "/arch/typo.pak";
  // Unlike LoadArchive, which creates a missing archive, a path from the command line must exist.
  // A mistyped name would otherwise leave an empty file behind.
  w_->OpenArgument(missing);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Error!");
  EXPECT_TRUE(dialogs_.shown[0].text.contains(missing));
  EXPECT_EQ(w_->windowTitle(), "Lodebox");

  WriteBytes(Arch(), kSplit + "a.txt" + kHere + "A");
  // A command-line path is relative to the current folder, whereas LoadArchive takes a relative
  // path from the tool's folder. So it has to be made absolute before it is loaded.
  const QString relative = QDir::current().relativeFilePath(Arch());
  w_->OpenArgument(relative);  // relative to the shell's folder
  EXPECT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"a.txt"});
}

TEST_F(Lodebox, ExtractAsksBeforeReplacingAFile) {
  OpenWith({{"map.txt", "roads"}});
  const QString target = root_ + "/arch/map.txt";
  Select("map.txt");

  w_->cmdExtractClick();  // nothing there yet: no question
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_EQ(ReadBytes(target), "roads");

  struct Case {
    bool yes;
    std::string after;
  };
  // Both answers start from the same "mine": after "no" it has to survive and the button stays
  // grey, after "yes" it becomes "roads" and the button turns green.
  for (const Case& c : {Case{false, "mine"}, Case{true, "roads"}}) {
    WriteBytes(target, "mine");
    // Selecting the line again takes back the green left by an earlier extraction, so the colour
    // checked below comes from this round alone.
    Select("map.txt");
    questions_.asked.clear();
    questions_.answers = {{c.yes, false}};
    w_->cmdExtractClick();
    ASSERT_EQ(questions_.asked.size(), 1u);
    EXPECT_EQ(questions_.asked[0].title, "File Extraction");
    EXPECT_TRUE(questions_.asked[0].text.contains("map.txt"));
    EXPECT_EQ(ReadBytes(target), c.after);
    EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()),
              c.yes ? QColor(45, 231, 12) : QColor(224, 224, 224));
  }
}

// ---- stale views ---------------------------------------------------------------------------

TEST_F(Lodebox, ThePreviewIsClearedWhenItsEntryGoes) {
  const std::vector<std::pair<const char*, std::function<void(FrmMain&)>>> cases = {
      {"Delete", [](FrmMain& w) { w.cmdDeleteClick(); }},
      {"X", [](FrmMain& w) { QTest::mouseClick(w.cmdClose(), Qt::LeftButton); }},
      {"another archive", [this](FrmMain& w) { w.LoadArchive(root_ + "/other/new.pak"); }},
  };
  for (const auto& [what, action] : cases) {
    SCOPED_TRACE(what);
    // Each round needs a new archive. With the old file still there, a.txt would be a taken name
    // and adding it would ask a question instead of storing it.
    w_->cmdCloseClick();
    QFile::remove(Arch());
    OpenWith({{"a.txt", "secret"}});
    Select("a.txt");
    ASSERT_EQ(w_->txtData()->toPlainText(), "secret");
    action(*w_);
    EXPECT_EQ(w_->txtData()->toPlainText(), "");
  }
}

// ---- drag out ------------------------------------------------------------------------------

// What a file manager does with a drop: copy every local file named to the target folder.
QStringList FileManagerDrop(const QMimeData* mime, const QString& folder) {
  QStringList copied;
  for (const QString& file : lodebox::DroppedFiles(mime)) {
    const QString to = folder + u'/' + QFileInfo(file).fileName();
    // QFile::copy refuses to overwrite, so the result lists only the files really written by this
    // drop.
    if (QFile::copy(file, to)) copied << to;
  }
  return copied;
}

TEST_F(Lodebox, DraggingAnEntryOutGivesItsFileToTheDropTarget) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  OpenWith({{"a.txt", "alpha"}, {"pic.bmp", binary}});
  const std::string archiveBefore = ReadBytes(Arch());
  const QString desktop = root_ + "/other";

  for (const auto& [line, bytes] : std::vector<std::pair<QString, std::string>>{
           {"pic.bmp", binary}, {"a.txt", "alpha"}}) {
    SCOPED_TRACE(line.toStdString());
    Select(line);
    // The caller owns the mime data, hence the unique_ptr. It has to live until the copy is made
    // and dropped back on the list, since the URL in it names the file handed out.
    std::unique_ptr<QMimeData> mime(w_->DragOutData());
    ASSERT_TRUE(mime);
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_TRUE(mime->urls()[0].isLocalFile());
    const QStringList copied = FileManagerDrop(mime.get(), desktop);
    ASSERT_EQ(copied, QStringList{desktop + u'/' + line});
    EXPECT_EQ(ReadBytes(copied[0]), bytes);

    // Dropped back on the list (or anywhere in Lodebox) it adds nothing.
    Drop(w_->lstFiles()->viewport(), lodebox::DroppedFiles(mime.get()));
    EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"a.txt", "pic.bmp"}));
  }
  EXPECT_EQ(ReadBytes(Arch()), archiveBefore);
  EXPECT_TRUE(dialogs_.shown.empty());

  // A name that could land outside the drop folder is not dragged; nothing selected, no drag.
  w_->cmdCloseClick();
  // The stored name ends in "..", which a drop target would join to its own folder. No mime data
  // is made for it, so no drag can start.
  WriteBytes(root_ + "/arch/evil.pak", kSplit + "x\\.." + kHere + "evil");
  w_->LoadArchive(root_ + "/arch/evil.pak");
  Select("..");
  EXPECT_EQ(w_->DragOutData(), nullptr);
  w_->lstFiles()->clearSelection();
  EXPECT_EQ(w_->DragOutData(), nullptr);
}

// ---- long work -----------------------------------------------------------------------------

TEST_F(Lodebox, CancelInTheWindowLeavesTheArchiveExactlyAsItWas) {
  const std::string big(3 << 20, 'b');
  OpenWith({{"big.bin", big}, {"small.txt", "s"}});
  const std::string before = ReadBytes(Arch());
  // Hidden files are included so that a temporary copy left by a cancelled operation makes the
  // lists differ.
  const QStringList files = QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden);
  // At the first report the worker waits until Cancel has been pressed in the dialog.
  std::atomic<bool> pressed{false};
  // Runs on the worker thread and holds it at a report until `pressed` is set, so the work cannot
  // finish before Cancel is clicked. 4000 waits of 5 ms limit this to 20 seconds if the dialog
  // never comes. Later reports pass at once.
  w_->OnWorkerReport = [&] {
    for (int i = 0; i < 4000 && !pressed; ++i) QThread::msleep(5);
  };
  // Runs on the window's thread, where widgets may be touched. The click comes before `pressed` is
  // set, so when the worker goes on the cancel is already requested.
  w_->OnProgress = [&](uint64_t, uint64_t) {
    auto* dialog = w_->findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    pressed = true;
  };
  const QString source = Src("more.bin", big);
  // Each action starts from the same archive, which works only because the one before it changed
  // nothing. The drag has to copy the entry out as well, so it can be cancelled and then gives no
  // data.
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"add", [&] { w_->FilesDroppedOnList({source}); }},
      {"extract", [&] { Select("big.bin"); w_->cmdExtractClick(); }},
      {"delete", [&] { Select("big.bin"); w_->cmdDeleteClick(); }},
      {"drag out", [&] { Select("big.bin"); EXPECT_EQ(w_->DragOutData(), nullptr); }},
  };
  for (const auto& [what, action] : actions) {
    SCOPED_TRACE(what);
    pressed = false;
    action();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ReadBytes(Arch()), before);
    EXPECT_EQ(QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"big.bin", "small.txt"}));
    EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));
    EXPECT_TRUE(dialogs_.shown.empty());
  }
  // Without a cancel the same add goes through.
  w_->OnWorkerReport = nullptr;
  // Both hooks refer to local variables and would cancel the next add as well, so they are removed
  // before it runs.
  w_->OnProgress = nullptr;
  w_->FilesDroppedOnList({source});
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"big.bin", "small.txt", "more.bin"}));
}

TEST_F(Lodebox, LongWorkRunsOffTheWindowThreadWithProgressAndCancel) {
  Activate();
  // The timer fires only while the window's event loop runs. If the work blocked that thread, the
  // count would stay at 0.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);

  // The window repaints while the work runs.
  struct PaintCounter : QObject {
    // Counts paint events and returns false so that they still reach the widget. It is installed
    // on the viewport because that is the part of the list that gets them.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } painted;
  w_->lstFiles()->viewport()->installEventFilter(&painted);

  bool dialogSeen = false;
  w_->OnProgress = [&](uint64_t, uint64_t) {
    auto* dialog = w_->findChild<QProgressDialog*>();
    // The first reports may come before the dialog is on the screen. They are passed over, and a
    // later one does the checks.
    if (!dialog || !dialog->isVisible()) return;
    dialogSeen = true;
    // Cancel is held back until the timer has fired three times and the list has been painted.
    // Cancelling at once could end the work before either had a chance, and the checks at the end
    // would fail. update() asks for the next paint.
    if (ticks < 3 || painted.paints == 0) {  // not yet: let the window's thread show it lives
      w_->lstFiles()->viewport()->update();
      return;
    }
    EXPECT_EQ(dialog->labelText(), "Working hard");
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
  };
  std::atomic<bool> offThread{false};
  uint64_t stepsDone = 0;
  // RunWork returns what the work returns, here false once cancelled. It comes back only after the
  // work has ended, so the work may refer to local variables, and the plain stepsDone is read only
  // afterwards.
  const bool result = w_->RunWork("Working hard", [&](const pak::Progress& p) {
    offThread = QThread::currentThread() != qApp->thread();
    // Until cancelled (or 20 s as a safety net for a broken dialog).
    for (uint64_t i = 0; i < 2000 && !p.Cancelled(); ++i) {
      p.Report(i, 2000);
      QThread::msleep(10);
      stepsDone = i;
    }
    return !p.Cancelled();
  });
  EXPECT_FALSE(result);
  EXPECT_TRUE(offThread);
  EXPECT_TRUE(dialogSeen);
  // An uncancelled loop would end with stepsDone at 1999. Anything less means that Cancel stopped
  // it before its 20 seconds were over.
  EXPECT_LT(stepsDone, 1999u);
  EXPECT_GE(ticks, 3);  // the window's thread kept running its timers meanwhile
  EXPECT_GT(painted.paints, 0);
  // The dialog must be gone and not just hidden, as it is found by searching the window's children
  // and an old one would be mistaken for the next.
  EXPECT_EQ(w_->findChild<QProgressDialog*>(), nullptr);

}

}  // namespace

// ---- modders' work: the view, batches, names, undo, pictures ------------------------------------

namespace more {

using lodebox::FileList;

// Derives from the fixture above to get the same folders, fakes and window, and adds an archive
// with folders whose four entries hold slots 0 to 3 in the order written.
class LodeboxWork : public Lodebox {
 protected:
  // An archive of entries in folders, opened.
  void OpenFolders() {
    // The bytes are written directly and not added through the window, so the stored folders are
    // exact and there is nothing to undo yet. The four entries differ in folder, size and type,
    // which gives each column its own sort order.
    WriteBytes(Arch(), kSplit + "textures\\cars\\red car.bmp" + kHere + "RRRR" + kSplit + "sounds\\fx\\Bäng.wav" + kHere +
                           "BB" + kSplit + "readme.txt" + kHere + "read me, please" + kSplit + "textures\\road.png" +
                           kHere + "P");
    w_->LoadArchive(Arch());
  }
  // Like Lines(), but leaves out the lines a filter hides: what the user sees, in the order he
  // sees it.
  QStringList Shown() const {
    QStringList lines;
    for (int i = 0; i < w_->lstFiles()->count(); ++i)
      if (!w_->lstFiles()->item(i)->isHidden()) lines << w_->lstFiles()->item(i)->text(0);
    return lines;
  }
};

TEST_F(LodeboxWork, TheViewSortsByEachColumnAndFiltersOnAnyPartOfTheName) {
  OpenFolders();
  EXPECT_EQ(Shown(), (QStringList{"red car.bmp", "Bäng.wav", "readme.txt", "road.png"}));  // the archive's order
  const QTreeWidgetItem* first = w_->lstFiles()->item(0);
  EXPECT_EQ(first->text(FileList::kFolder), "textures\\cars");
  EXPECT_EQ(first->text(FileList::kSize), "4");
  EXPECT_EQ(first->text(FileList::kType), "BMP");
  struct Sort {
    int column;
    Qt::SortOrder order;
    QStringList lines;
  };
  // Size sorts as a number: readme.txt has 15 bytes and comes before the 4 of red car.bmp, though
  // as text "4" would rank above "15". By folder the entry without one comes first, and "textures"
  // comes before "textures\cars".
  for (const Sort& s : std::vector<Sort>{
           {FileList::kName, Qt::AscendingOrder, {"Bäng.wav", "readme.txt", "red car.bmp", "road.png"}},
           {FileList::kFolder, Qt::AscendingOrder, {"readme.txt", "Bäng.wav", "road.png", "red car.bmp"}},
           {FileList::kSize, Qt::DescendingOrder, {"readme.txt", "red car.bmp", "Bäng.wav", "road.png"}},
           {FileList::kType, Qt::AscendingOrder, {"red car.bmp", "road.png", "readme.txt", "Bäng.wav"}},
       }) {
    w_->lstFiles()->header()->setSortIndicator(s.column, s.order);  // as a click on the header
    EXPECT_EQ(Shown(), s.lines) << s.column;
  }
  // Back to name order, since the lists expected from the filter below are written in that order.
  w_->lstFiles()->header()->setSortIndicator(FileList::kName, Qt::AscendingOrder);
  struct Filter {
    QString text;
    QStringList lines;
  };
  // The filter ignores case, also for ä, and looks at the folder too: "CARS\" matches only through
  // the folder. "r" leaves out Bäng.wav because neither its name nor its folder "sounds\fx" has
  // one. Empty text shows all lines again.
  for (const Filter& f : std::vector<Filter>{{"CARS\\", {"red car.bmp"}},
                                            {"bä", {"Bäng.wav"}},
                                            {"r", {"readme.txt", "red car.bmp", "road.png"}},
                                            {"nothing", {}},
                                            {"", {"Bäng.wav", "readme.txt", "red car.bmp", "road.png"}}}) {
    w_->txtFilter()->setText(f.text);
    EXPECT_EQ(Shown(), f.lines) << f.text.toStdString();
  }
  // Letters typed on the list go to the filter: a name no entry holds shows nothing, it never
  // lands on another entry.
  Activate();
  w_->lstFiles()->setFocus();
  QTest::keyClicks(w_->lstFiles(), "zq");
  EXPECT_EQ(w_->txtFilter()->text(), "zq");
  EXPECT_EQ(Shown(), QStringList{});
  EXPECT_TRUE(w_->SelectedSlots().empty());
  // Escape clears it and goes back to the list; Ctrl+F comes back to it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(w_->txtFilter()->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), w_->lstFiles());
  QTest::keyClick(w_->lstFiles(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), w_->txtFilter());
  QTest::keyClicks(w_->txtFilter(), "fx");
  QTest::keyClick(w_->txtFilter(), Qt::Key_Down);  // into the list, on the first line shown
  // Only Bäng.wav, in the folder "sounds\fx", passes the filter. Its slot is still 1 however the
  // view is sorted.
  EXPECT_EQ(w_->SelectedSlots(), std::vector<int>{1});
}

TEST_F(LodeboxWork, TheWindowGrowsAndRemembersItsSize) {
  const QSize start = w_->size();
  EXPECT_EQ(w_->minimumSize(), start);  // the classic layout is the least size
  w_->resize(start + QSize(300, 200));
  OpenFolders();
  // The extra width goes to the list alone; the buttons keep their size and move right by the same
  // 300 pixels.
  EXPECT_EQ(w_->lstFiles()->width(), w_->Layout().lstFiles.width() + 300);
  EXPECT_GT(w_->lstFiles()->height(), w_->Layout().lstFiles.height() + 150);
  EXPECT_EQ(w_->cmdAdd()->x(), w_->Layout().cmdAdd.x() + 300);
  // The panel keeps the extra size too.
  w_->cmdMoreClick();
  EXPECT_EQ(w_->size(), w_->Layout().more + QSize(300, 200));
  // Back to the small form before closing, so the size compared after the restart is the start
  // size plus the 300 by 200 added by hand.
  w_->cmdMoreClick();
  // Reset on its own line, because assigning a new window would build it before the old one is
  // destroyed, and it would read the settings before the old size was saved.
  w_.reset();  // Lodebox closes...
  w_ = std::make_unique<FrmMain>();  // ...and starts again at the size it had
  EXPECT_EQ(w_->size(), start + QSize(300, 200));
  EXPECT_EQ(w_->DialogFolder(), root_ + "/arch");
}

TEST_F(LodeboxWork, ExtractOfSeveralKeepsTheFoldersOrFlattensThem) {
  OpenFolders();
  // Selecting everything and then taking out row 2 leaves three lines, so Extract takes its way
  // for several entries and asks for a folder instead of writing beside the archive.
  w_->lstFiles()->selectAll();
  w_->lstFiles()->item(2)->setSelected(false);  // readme.txt stays in
  w_->chkNotif()->setChecked(true);
  const QString out = root_ + "/out";
  QDir().mkpath(out);
  dialogs_.answers = {out};
  w_->cmdExtractClick();  // several lines: asks for a folder
  EXPECT_EQ(ReadBytes(out + "/textures/cars/red car.bmp"), "RRRR");
  EXPECT_EQ(ReadBytes(out + "/sounds/fx/Bäng.wav"), "BB");
  EXPECT_EQ(ReadBytes(out + "/textures/road.png"), "P");
  EXPECT_FALSE(QFileInfo::exists(out + "/readme.txt"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "Done!\n3 files are in " + QDir::toNativeSeparators(out));

  // Flat, all of them, into the folder used last: a name that is there asks Replace/Skip/Cancel.
  w_->actKeepFolders()->setChecked(false);
  WriteBytes(out + "/readme.txt", "mine");
  WriteBytes(out + "/road.png", "mine too");
  // The answers are used in the archive's order: readme.txt is met first and skipped, then
  // road.png is replaced. The other two names are free in the flat folder and ask nothing.
  questions_.replaceAnswers = {{lodebox::Questions::Skip}, {lodebox::Questions::Replace}};
  dialogs_.answers = {out};
  // True means every entry, whatever is selected: readme.txt was taken out of the selection above,
  // yet it is asked about now.
  w_->ExtractTo(true);
  EXPECT_EQ(dialogs_.asked.back().folder, out);
  EXPECT_EQ(questions_.asked.size(), 2u);
  EXPECT_EQ(ReadBytes(out + "/readme.txt"), "mine");
  EXPECT_EQ(ReadBytes(out + "/road.png"), "P");
  EXPECT_EQ(ReadBytes(out + "/red car.bmp"), "RRRR");
  EXPECT_EQ(ReadBytes(out + "/Bäng.wav"), "BB");
  // Cancel stops before anything is written.
  QFile::remove(out + "/Bäng.wav");
  questions_.replaceAnswers = {{lodebox::Questions::Cancel}};
  dialogs_.answers = {out};
  w_->ExtractTo(true);
  // This name was free, so nothing about it needed an answer. That it is still missing shows that
  // all questions are settled before the first file is written.
  EXPECT_FALSE(QFileInfo::exists(out + "/Bäng.wav"));
}

TEST_F(LodeboxWork, StoredNamesOutsideTheFolderLandByTheirFileName) {
  // Makes a stored name a relative path with forward slashes. A leading separator or drive is
  // dropped; a ".." or an empty part further in gives an empty result, which means the folders
  // cannot be kept.
  EXPECT_EQ(lodebox::KeptPath("\\home\\ann\\car.bmp"), "home/ann/car.bmp");
  EXPECT_EQ(lodebox::KeptPath("C:\\Pictures\\car.bmp"), "Pictures/car.bmp");
  EXPECT_EQ(lodebox::KeptPath("a\\..\\..\\car.bmp"), "");
  EXPECT_EQ(lodebox::KeptPath("a\\\\car.bmp"), "");
  // The folders of this name lead upwards and cannot be kept, so only its file name is used: the
  // file lands directly in the chosen folder and not two levels above it.
  WriteBytes(Arch(), kSplit + "..\\..\\evil.txt" + kHere + "E");
  w_->LoadArchive(Arch());
  w_->lstFiles()->selectAll();
  const QString out = root_ + "/out";
  QDir().mkpath(out);
  dialogs_.answers = {out};
  w_->actExtractTo()->trigger();
  EXPECT_EQ(ReadBytes(out + "/evil.txt"), "E");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/evil.txt"));
}

TEST_F(LodeboxWork, RenameKeepsLookupNamesUnique) {
  OpenFolders();
  Activate();
  Select("readme.txt");
  struct Case {
    QString typed;
    std::string stored;  // what the entry holds afterwards
    bool refused;
  };
  // Only the first name is accepted: the slash becomes a backslash and the blanks around it go. A
  // name is taken even when it stands in another folder or differs in case, since lookup uses the
  // file name alone. Later cases expect the first result unchanged, so the order must stay. A null
  // answer is a cancelled dialog and gives no message.
  for (const Case& c : std::vector<Case>{
           {"docs / read me.txt", "docs\\read me.txt", false},
           {"docs\\RED CAR.bmp", "docs\\read me.txt", true},  // red car.bmp is taken
           {"..\\x.txt", "docs\\read me.txt", true},
           {"\\home\\ann\\x.txt", "docs\\read me.txt", true},
           {"docs\\", "docs\\read me.txt", true},
           {QString::fromStdString("a" + kHere + ".txt"), "docs\\read me.txt", true},
           {QString(), "docs\\read me.txt", false},  // cancel
       }) {
    SCOPED_TRACE(c.typed.toStdString());
    dialogs_.shown.clear();
    dialogs_.answers = {c.typed};
    QTest::keyClick(w_.get(), Qt::Key_F2);
    // The renamed entry keeps slot 2, so it can be read there after every case.
    EXPECT_EQ(lodebox::Pak().PakIndex[2].StoredName, c.stored);
    EXPECT_EQ(dialogs_.shown.size(), c.refused ? 1u : 0u);
  }
  EXPECT_NE(ReadBytes(Arch()).find("docs\\read me.txt" + kHere + "read me, please"), std::string::npos);
  EXPECT_EQ(w_->lstFiles()->item(2)->text(FileList::kFolder), "docs");
}

TEST_F(LodeboxWork, UndoTakesEachKindOfChangeBackByteForByte) {
  const QString replacement = Src("road.png", "NEW ROAD");
  QDir(root_).mkpath("src/more");
  WriteBytes(root_ + "/src/more/one.txt", "1");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The label is also the word expected in the undo caption. Delete takes two lines at once to
  // show that one undo brings the whole action back, and Add takes a folder.
  const std::vector<Case> cases = {
      {"Add", [&] { w_->FilesDroppedOnList({root_ + "/src/more"}); }},
      {"Delete", [&] { Select("readme.txt"); w_->lstFiles()->item(0)->setSelected(true); w_->cmdDeleteClick(); }},
      {"Replace", [&] { Select("road.png"); dialogs_.answers = {replacement}; w_->actReplace()->trigger(); }},
      {"Rename", [&] { Select("readme.txt"); dialogs_.answers = {"docs\\readme.md"}; w_->RenameClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing drops any undo left over, and OpenFolders writes the archive anew, so each kind of
    // change starts from the same bytes with nothing to undo.
    w_->cmdCloseClick();
    OpenFolders();
    const std::string before = ReadBytes(Arch());
    EXPECT_FALSE(w_->actUndo()->isEnabled());
    c.change();
    // Makes sure the change took place. Otherwise the comparison after Ctrl+Z would succeed
    // without anything having been undone.
    ASSERT_NE(ReadBytes(Arch()), before);
    EXPECT_EQ(w_->actUndo()->text(), QStringLiteral("Undo %1").arg(c.what));
    Activate();
    QTest::keyClick(w_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(Arch()), before);
    EXPECT_EQ(Shown(), (QStringList{"red car.bmp", "Bäng.wav", "readme.txt", "road.png"}));
    EXPECT_FALSE(w_->actUndo()->isEnabled());
    // Nothing is left beside the archive.
    EXPECT_EQ(QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden), QStringList{"game.pak"});
  }
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(LodeboxWork, UndoIsRefusedOnceAnotherProgramChangedTheArchive) {
  OpenFolders();
  Select("readme.txt");
  w_->cmdDeleteClick();
  // The other program's bytes contain our delete plus one more entry. Going back to the state
  // before the delete would lose that entry, so the undo has to be refused.
  const std::string theirs = ReadBytes(Arch()) + kSplit + "theirs.txt" + kHere + "T";
  WriteBytes(Arch(), theirs);
  w_->UndoClick();
  EXPECT_EQ(ReadBytes(Arch()), theirs);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains("changed since")) << dialogs_.shown[0].text.toStdString();
  // A refused undo is given up for good and what was saved for it is removed, as the list of files
  // below shows.
  EXPECT_FALSE(w_->actUndo()->isEnabled());
  EXPECT_EQ(QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden), QStringList{"game.pak"});
}

// Makes a picture file's bytes in memory, so the tests need no files of their own. The buffer
// writes into `bytes`, which therefore has to be declared first and outlive it.
std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

TEST_F(LodeboxWork, PicturesShowAsPicturesScaledToThePanel) {
  // Four corners of four different colours, so that a picture read upside down, mirrored or with
  // red and blue exchanged fails at one of the pixel checks.
  QImage four(2, 2, QImage::Format_RGB32);
  four.setPixel(0, 0, qRgb(255, 0, 0));
  four.setPixel(1, 0, qRgb(0, 255, 0));
  four.setPixel(0, 1, qRgb(0, 0, 255));
  four.setPixel(1, 1, qRgb(255, 255, 255));
  // A 2x2 TGA, bottom row first (blue, white), then the top row (red, green), BGR.
  std::string tga = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18);
  tga += std::string("\xff\0\0\xff\xff\xff\0\0\xff\0\xff\0", 12);
  // A 2x2 DDS of 32-bit pixels (A8R8G8B8).
  std::string dds = "DDS ";
  // Appends a number with its lowest byte first: 0x100F becomes 0f 10 00 00. The shift binds
  // tighter than the mask, so each step takes exactly one byte.
  const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) dds += char(v >> (8 * i) & 0xff); };
  // The header is 7 + 11 + 8 + 5 = 31 numbers of four bytes, which makes the 124 given first. One
  // number too many or too few would shift the pixels that follow.
  u32(124); u32(0x100F); u32(2); u32(2); u32(8); u32(0); u32(1);
  for (int i = 0; i < 11; ++i) u32(0);
  u32(32); u32(0x41); u32(0); u32(32); u32(0xff0000); u32(0xff00); u32(0xff); u32(0xff000000);
  u32(0x1000); u32(0); u32(0); u32(0); u32(0);
  for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)}) u32(c);
  OpenWith({{"four.bmp", Encoded(four, "BMP")}, {"four.png", Encoded(four, "PNG")}, {"four.tga", tga},
            {"four.dds", dds}, {"big.bmp", Encoded(QImage(80, 60, QImage::Format_RGB32), "BMP")}});
  // The panel is opened first, because the picture's visibility and its drawn size are checked
  // below.
  w_->cmdMoreClick();
  for (const char* name : {"four.bmp", "four.png", "four.tga", "four.dds"}) {
    SCOPED_TRACE(name);
    Select(name);
    const QImage& p = w_->PreviewPicture();
    ASSERT_EQ(p.size(), QSize(2, 2));
    // The mask leaves out the alpha byte, which may differ between formats while the colour is the
    // same.
    EXPECT_EQ(p.pixel(0, 0) & 0xffffff, 0xff0000u);
    EXPECT_EQ(p.pixel(1, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(p.pixel(0, 1) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(p.pixel(1, 1) & 0xffffff, 0xffffffu);
    EXPECT_TRUE(w_->picData()->isVisible());
    EXPECT_FALSE(w_->txtData()->isVisible());
    // Drawn large in the panel, its pixels kept sharp: the top-left quarter is red.
    const QImage drawn = w_->picData()->pixmap().toImage();
    // The 2x2 picture has to be drawn much larger than it is. A quarter of the way in lies the
    // middle of the first enlarged pixel: at 100 wide, position 25 is within 0 to 49. Smoothing
    // would mix other colours in there.
    ASSERT_GT(drawn.width(), 20);
    EXPECT_EQ(drawn.pixel(drawn.width() / 4, drawn.height() / 4) & 0xffffff, 0xff0000u);
    // The pixmap is measured in device pixels and the control in logical ones, so the control's
    // height is multiplied by the pixel ratio.
    EXPECT_LE(drawn.height(), w_->picData()->height() * w_->devicePixelRatio());
  }
  // A text entry after a picture shows as text again.
  Select("big.bmp");
  EXPECT_EQ(w_->PreviewPicture().size(), QSize(80, 60));
  // The whole file has 18 + 12 = 30 bytes. Cut to 25, it still has its header but only 7 of the 12
  // pixel bytes, so the decoder has to check the length before reading the pixels.
  EXPECT_EQ(lodebox::DecodeTga(tga.substr(0, 25)), QImage());  // cut short: no picture, no crash
}

TEST_F(LodeboxWork, OpenWithHandsAPrivateCopyToTheDesktop) {
  OpenFolders();
  QUrl opened;
  // Takes the place of the desktop: it keeps the URL instead of starting a program, and returns
  // true to report success.
  w_->OpenUrl = [&](const QUrl& url) {
    opened = url;
    return true;
  };
  Select("readme.txt");
  Activate();
  QTest::keyClick(w_.get(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(opened.isLocalFile());
  EXPECT_EQ(QFileInfo(opened.toLocalFile()).fileName(), "readme.txt");
  EXPECT_EQ(ReadBytes(opened.toLocalFile()), "read me, please");
  // The copy lies outside the archive's folder, so a program that changes it cannot touch anything
  // next to the archive.
  EXPECT_FALSE(opened.toLocalFile().startsWith(root_));
  // Looks at the folder one level above the copy's own and expects no read permission for others.
  // The comparison is with an empty set of flags.
  EXPECT_EQ(QFileInfo(QFileInfo(opened.toLocalFile()).absolutePath() + "/..").permissions() & QFileDevice::ReadOther,
            QFileDevice::Permissions());
  // What the desktop gets back is not taken into the archive again.
  const std::string before = ReadBytes(Arch());
  Drop(w_->lstFiles()->viewport(), {opened.toLocalFile()});
  EXPECT_EQ(ReadBytes(Arch()), before);
}

}  // namespace more
