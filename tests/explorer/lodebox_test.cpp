// Lodebox's window and archive routines, driven headless (QT_QPA_PLATFORM=offscreen) with the
// dialogs and message boxes answered by the test.
#include "lodebox_fixture.h"
#include "killed_add.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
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

[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string Stored(const QString& path) {
  std::string s = path.toStdString();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

class Lodebox : public testing::Test {
 protected:
  void SetUp() override {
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
    w_ = std::make_unique<FrmMain>();
    w_->show();
  }
  void TearDown() override {
    w_.reset();
    lodebox::ClosePak();
    lodebox::SetDialogs(nullptr);
    lodebox::SetQuestions(nullptr);
    lodebox::SetToolFolder(QString());
  }

  QString Src(const QString& name, const std::string& bytes) {
    QString p = root_ + "/src/" + name;
    WriteBytes(p, bytes);
    return p;
  }
  QString Arch() const { return root_ + "/arch/game.pak"; }

  // An archive holding the given source files, opened in the window.
  void OpenWith(const std::vector<std::pair<QString, std::string>>& files) {
    w_->LoadArchive(Arch());
    QStringList paths;
    for (const auto& [name, bytes] : files) paths << Src(name, bytes);
    w_->FilesDroppedOnList(paths);
    ASSERT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  }

  void Select(const QString& line) {
    auto found = w_->lstFiles()->findItems(line, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << line.toStdString();
    w_->lstFiles()->setCurrentItem(found.first());
    w_->lstFilesClick();
  }

  static void Drop(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  QTemporaryDir tmp_;
  QString root_;
  // Keys and shortcuts reach only the active window.
  void Activate() {
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }

  FakeDialogs dialogs_;
  FakeQuestions questions_;
  std::unique_ptr<FrmMain> w_;
};

// ---- the window as it starts -----------------------------------------------------------------

TEST(LodeboxLayout, ClassicRectanglesWhenTheTextsFitAndGrowthWhereTheyDoNot) {
  // Texts that fit: the classic form, except that the check box and the data panel stay inside
  // the window (they ran 4 and 12 pixels past its right edge, cutting the scroll bar).
  const auto rects = [](const lodebox::FormLayout& f) {
    return std::vector<QRect>{f.lstFiles, f.txtInfo,  f.cmdBrowse, f.cmdClose,
                              f.cmdAdd,   f.cmdDelete, f.cmdExtract, f.chkNotif,
                              f.cmdMore,  f.FOK,       f.Label3,    f.txtData};
  };
  const std::vector<QRect> classic = {
      {8, 8, 329, 158},   {16, 64, 313, 49},  {344, 8, 53, 23},   {397, 8, 18, 23},
      {344, 48, 71, 23},  {344, 72, 71, 23},  {344, 96, 71, 23},  {344, 136, 71, 17},
      {344, 152, 71, 15}, {488, 56, 33, 25},  {8, 176, 105, 17},  {8, 192, 405, 185},
  };
  lodebox::FormLayout f = lodebox::PlaceControls({});
  EXPECT_EQ(rects(f), classic);
  EXPECT_EQ(f.less, QSize(421, 205 - FrmMain::kFrameHeight));
  EXPECT_EQ(f.more, QSize(421, 415 - FrmMain::kFrameHeight));

  // Wider and taller texts: the column, the list and the window grow, nothing overlaps.
  lodebox::TextNeeds wide;
  wide.notif = {90, 20};
  wide.more = {60, 19};
  wide.info = {330, 52};
  wide.extract = {75, 26};
  f = lodebox::PlaceControls(wide);
  EXPECT_EQ(f.lstFiles.width(), 346);
  EXPECT_EQ(f.txtInfo, QRect(16, 64, 330, 52));
  EXPECT_EQ(f.cmdExtract.x(), 8 + 346 + 7);
  EXPECT_EQ(f.cmdExtract.width(), 90);
  EXPECT_EQ(f.less.width(), f.cmdExtract.right() + 1 + 6);
  EXPECT_EQ(f.cmdDelete.y(), f.cmdAdd.bottom() + 2);
  EXPECT_GE(f.chkNotif.y(), f.cmdExtract.bottom() + 1);
  EXPECT_EQ(f.chkNotif.size(), QSize(90, 20));
  EXPECT_EQ(f.cmdMore.height(), 19);
  EXPECT_LE(f.cmdMore.bottom() + 1, f.less.height());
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
  EXPECT_EQ(w_->Timer1()->interval(), 1000);
  EXPECT_EQ(w_->txtData()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(w_->txtData()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w_->txtData()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Lodebox, MoreTogglesTheDataPanelAndTheHeight) {
  QTest::mouseClick(w_->cmdMore(), Qt::LeftButton);
  EXPECT_EQ(w_->size(), w_->Layout().more);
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
  EXPECT_FALSE(w_->acceptDrops());

  // While an archive is open the window takes no drops of its own.
  Drop(w_.get(), {second});
  EXPECT_EQ(lodebox::Pak().PakPath, Arch().toStdString());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(Lodebox, OpenAsksForTheArchiveAndATypedNewNameMakesAnEmptyOne) {
  const QString fresh = root_ + "/arch/new.pak";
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
  EXPECT_EQ(ReadBytes(fresh), kSplit + Stored(root_ + "/src/car.txt") + kHere + "vroom");

  // A cancelled dialog changes nothing.
  QTest::mouseClick(w_->cmdBrowse(), Qt::LeftButton);
  EXPECT_EQ(lodebox::Pak().PakPath, fresh.toStdString());
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"car.txt"});
}

TEST_F(Lodebox, RelativeArchivePathsAreUnderTheToolsFolder) {
  w_->LoadArchive("sub\\rel.pak");  // missing folder: cannot be created
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains(root_ + "/tool/sub/rel.pak"));

  w_->LoadArchive("rel.pak");
  EXPECT_EQ(lodebox::Pak().PakPath, (root_ + "/tool/rel.pak").toStdString());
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

TEST_F(Lodebox, DropsOnTheListAddFullPathsAndSkipDuplicatesSilently) {
  w_->LoadArchive(Arch());
  const QString a = Src("a.txt", "one"), b = Src("B.txt", "two");
  WriteBytes(root_ + "/other/b.TXT", "elsewhere");
  Drop(w_->lstFiles()->viewport(), {a, b, root_ + "/other/b.TXT", a});

  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"a.txt", "B.txt"}));
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(ReadBytes(Arch()), kSplit + Stored(a) + kHere + "one" + kSplit + Stored(b) + kHere + "two");
  EXPECT_EQ(lodebox::Pak().PakIndex[0].StoredName, Stored(a));
  EXPECT_EQ(lodebox::Pak().PakIndex[0].StoredName.rfind("\\", 0), 0u);  // \tmp\...\a.txt
}

TEST_F(Lodebox, AddUsesTheDialogAndReportsADuplicate) {
  OpenWith({{"car.bmp", "pixels"}});
  WriteBytes(root_ + "/other/CAR.bmp", "other pixels");
  dialogs_.answers = {Src("road.txt", "tar"), root_ + "/other/CAR.bmp"};

  QTest::mouseClick(w_->cmdAdd(), Qt::LeftButton);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].title, "Add File");
  EXPECT_EQ(dialogs_.asked[0].folder, root_ + "/arch");  // the archive's, the last one used
  EXPECT_FALSE(dialogs_.asked[0].allowNew);
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"car.bmp", "road.txt"}));

  const std::string before = ReadBytes(Arch());
  QTest::mouseClick(w_->cmdAdd(), Qt::LeftButton);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "File already exists : CAR.bmp");
  EXPECT_EQ(dialogs_.shown[0].title, "Error!");
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"car.bmp", "road.txt"}));
  EXPECT_EQ(ReadBytes(Arch()), before);
}

TEST_F(Lodebox, SourcesThatCannotBeStoredAreRefusedWithAMessage) {
  OpenWith({{"keep.txt", "kept"}});
  const std::string before = ReadBytes(Arch());
  const QStringList bad = {
      root_ + "/src/missing.txt",                   // does not exist
      root_ + "/other",                             // a folder
      Src("marker.txt", "x" + kSplit + "y"),        // the format could not read it back
      Src(QString::fromStdString("n" + kHere), "z"),  // a marker in the name
  };
  for (const QString& path : bad) {
    dialogs_.shown.clear();
    w_->FilesDroppedOnList({path});
    ASSERT_EQ(dialogs_.shown.size(), 1u) << path.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains(path)) << dialogs_.shown[0].text.toStdString();
    EXPECT_EQ(dialogs_.shown[0].title, "Error!");
  }
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"keep.txt"});
  EXPECT_EQ(ReadBytes(Arch()), before);
  EXPECT_EQ(lodebox::Pak().PakIndex.size(), 1u);
}

// ---- the preview ---------------------------------------------------------------------------

TEST_F(Lodebox, PreviewShowsSmallTextAndRefusesBigOrExcludedFiles) {
  struct Case {
    QString name;
    size_t size;
    bool shown;
  };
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
    Select(c.name);
    const QString text = w_->txtData()->toPlainText();
    if (c.shown) EXPECT_EQ(text.size(), static_cast<qsizetype>(c.size)) << c.name.toStdString();
    else EXPECT_EQ(text, "## File to big to open! ##") << c.name.toStdString();
  }
}

TEST_F(Lodebox, PreviewShowsAnyBytesWithoutCuttingAtNul) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  OpenWith({{"nul.txt", std::string("before\0after", 12)},
            {"latin.txt", "caf\xe9 cr\xe8me"},  // not UTF-8
            {"utf8.txt", "caf\xc3\xa9"},
            {"all.txt", binary}});

  Select("nul.txt");
  EXPECT_TRUE(w_->txtData()->toPlainText().startsWith("before"));
  EXPECT_TRUE(w_->txtData()->toPlainText().endsWith("after"));
  Select("latin.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), QString::fromUtf8("café crème"));
  Select("utf8.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), QString::fromUtf8("café"));
  Select("all.txt");
  EXPECT_TRUE(w_->txtData()->toPlainText().endsWith(QString(QChar(0xFF))));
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
  OpenWith({{"car.bmp", std::string("\0\x01\xff", 3)}, {"map.txt", "roads"}});

  // With notification: the message, the button keeps its colour.
  w_->chkNotif()->setChecked(true);
  Select("car.bmp");
  w_->cmdExtractClick();
  EXPECT_EQ(ReadBytes(root_ + "/arch/car.bmp"), std::string("\0\x01\xff", 3));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/tool/car.bmp"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "Done!");
  EXPECT_EQ(dialogs_.shown[0].title, "File Extraction");
  EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));

  // Without: no message, the button turns green until another line is clicked.
  w_->chkNotif()->setChecked(false);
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
    EXPECT_GT(dialogs_.shown[0].text.split('\n').value(1).size(), 0);  // the reason
    EXPECT_EQ(FrmMain::ButtonColor(w_->cmdExtract()), QColor(224, 224, 224));
    c.restore();
  }
  EXPECT_EQ(ReadBytes(root_ + "/moved/game.pak"), before);
  EXPECT_EQ(lodebox::Pak().PakIndex.size(), 1u);
}

TEST_F(Lodebox, ANameFromTheArchiveNeverWritesOutsideItsFolder) {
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

TEST_F(Lodebox, DeleteRemovesTheEntryAndTheLine) {
  OpenWith({{"a.txt", "AAA"}, {"b.txt", "BBB"}});
  Select("a.txt");
  w_->Timer1Tick();
  QTest::mouseClick(w_->cmdDelete(), Qt::LeftButton);
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"b.txt"});
  EXPECT_EQ(ReadBytes(Arch()), Stored(root_ + "/src/b.txt") + kHere + "BBB" + kSplit);
  EXPECT_TRUE(w_->lstFiles()->selectedItems().isEmpty());
  w_->Timer1Tick();
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());

  Select("b.txt");
  w_->cmdDeleteClick();
  EXPECT_TRUE(Lines(w_->lstFiles()).isEmpty());
  EXPECT_EQ(ReadBytes(Arch()), "");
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
  QFile::remove(root_ + "/arch");
  ASSERT_TRUE(QDir().rename(root_ + "/moved", root_ + "/arch"));
  Select("a.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "AAA");  // still in the index
}

TEST_F(Lodebox, TimerFollowsTheSelection) {
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());
  EXPECT_FALSE(w_->cmdExtract()->isEnabled());
  OpenWith({{"a.txt", "A"}});
  w_->Timer1Tick();
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());
  Select("a.txt");
  w_->Timer1Tick();
  EXPECT_TRUE(w_->cmdDelete()->isEnabled());
  EXPECT_TRUE(w_->cmdExtract()->isEnabled());
  w_->lstFiles()->clearSelection();
  w_->Timer1Tick();
  EXPECT_FALSE(w_->cmdDelete()->isEnabled());
  EXPECT_FALSE(w_->cmdExtract()->isEnabled());
}

TEST_F(Lodebox, CloseEndsTheArchiveButKeepsTheCaption) {
  OpenWith({{"a.txt", "A"}});
  Select("a.txt");
  w_->Timer1Tick();
  QTest::mouseClick(w_->cmdClose(), Qt::LeftButton);

  EXPECT_EQ(w_->windowTitle(), "Lodebox v1.0.0   File:game.pak");
  EXPECT_FALSE(lodebox::Pak().IsOpen());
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
    // Delete and Add are refused with the reason; the file keeps every byte.
    w_->lstFiles()->setCurrentRow(0);
    w_->cmdDeleteClick();
    w_->FilesDroppedOnList({Src("new.txt", "new")});
    EXPECT_EQ(ReadBytes(Arch()), c.bytes);
    EXPECT_EQ(Lines(w_->lstFiles()).size(), c.lines.size() - (c.lines == QStringList{""} ? 1 : 0));
    EXPECT_TRUE(dialogs_.shown.back().text.contains("read-only")) << dialogs_.shown.back().text.toStdString();
  }
}

TEST_F(Lodebox, EveryActionOnALineActsOnThatLinesEntry) {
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
  WriteBytes(Arch(), kSplit + "dir\\" + kHere + "zero" + kSplit + "b.txt" + kHere + "bee");
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"", "b.txt"}));
  w_->FilesDroppedOnList({Src("c.txt", "sea")});
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"", "b.txt", "c.txt"}));
  Select("b.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "bee");
  Select("c.txt");
  EXPECT_EQ(w_->txtData()->toPlainText(), "sea");
  // Read again, the file holds what the list shows.
  w_->cmdCloseClick();
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"", "b.txt", "c.txt"}));
}

TEST_F(Lodebox, MoreEntriesThanTheCapOpenReadOnly) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += kSplit + "e" + std::to_string(i) + kHere;
  WriteBytes(Arch(), bytes);
  w_->LoadArchive(Arch());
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
  w_->FilesDroppedOnList({Src("c.txt", "C")});
  EXPECT_EQ(ReadBytes(Arch()), theirs);
}

TEST_F(Lodebox, OpenUndoesAKilledAddAndRemovesLeftovers) {
  const std::string old = kSplit + "a.txt" + kHere + "1";
  WriteBytes(Arch(), old);
  ASSERT_TRUE(KillAnAdd(Arch().toStdString(), "torn.txt", "half"));
  WriteBytes(root_ + "/arch/.game.pak.tmp-Zz9Yy8", "stale copy");
  w_->LoadArchive(Arch());
  EXPECT_EQ(Lines(w_->lstFiles()), QStringList{"a.txt"});
  EXPECT_EQ(ReadBytes(Arch()), old);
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
  const std::string big(5 << 20, 'b');
  OpenWith({{"big.bin", big}, {"small.txt", "s"}});
  const std::string before = ReadBytes(Arch());
  WriteBytes(root_ + "/arch/big.bin", "older");
  std::atomic<bool> cancel{false};
  uint64_t lastDone = 0, lastTotal = 0;
  pak::Progress progress;
  progress.Cancel = &cancel;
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
      EXPECT_NE(c, w_->FOK());
      EXPECT_NE(c, w_->txtInfo());
    }
    const bool reachesPreview =
        std::find(round.begin(), round.end(), w_->txtData()) != round.end();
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
      EXPECT_TRUE(questions_.asked[0].text.contains(step.line));
      EXPECT_EQ(questions_.checkTexts[0], "Don't ask again");
    }
    EXPECT_EQ(Lines(w_->lstFiles()).contains(step.line), !step.deleted);
    EXPECT_EQ(ReadBytes(Arch()).find(step.line.toStdString()) == std::string::npos, step.deleted);
  }
  // A new window (Lodebox started again) asks again.
  w_ = std::make_unique<FrmMain>();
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
  EXPECT_EQ(dialogs_.asked[2].folder, root_ + "/src");  // where the added file was chosen
  EXPECT_FALSE(dialogs_.asked[2].folder.startsWith(lodebox::ToolFolder()));
}

TEST_F(Lodebox, ACommandLinePathThatDoesNotExistIsReportedNotCreated) {
  const QString missing = root_ + "/arch/typo.pak";
  w_->OpenArgument(missing);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_FALSE(lodebox::Pak().IsOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Error!");
  EXPECT_TRUE(dialogs_.shown[0].text.contains(missing));
  EXPECT_EQ(w_->windowTitle(), "Lodebox");

  WriteBytes(Arch(), kSplit + "a.txt" + kHere + "A");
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
  for (const Case& c : {Case{false, "mine"}, Case{true, "roads"}}) {
    WriteBytes(target, "mine");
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
  const QStringList files = QDir(root_ + "/arch").entryList(QDir::Files | QDir::Hidden);
  // At the first report the worker waits until Cancel has been pressed in the dialog.
  std::atomic<bool> pressed{false};
  w_->OnWorkerReport = [&] {
    for (int i = 0; i < 4000 && !pressed; ++i) QThread::msleep(5);
  };
  w_->OnProgress = [&](uint64_t, uint64_t) {
    auto* dialog = w_->findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    pressed = true;
  };
  const QString source = Src("more.bin", big);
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
  w_->OnProgress = nullptr;
  w_->FilesDroppedOnList({source});
  EXPECT_EQ(Lines(w_->lstFiles()), (QStringList{"big.bin", "small.txt", "more.bin"}));
}

TEST_F(Lodebox, LongWorkRunsOffTheWindowThreadWithProgressAndCancel) {
  Activate();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);

  // The window repaints while the work runs.
  struct PaintCounter : QObject {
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
    if (!dialog || !dialog->isVisible()) return;
    dialogSeen = true;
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
  EXPECT_LT(stepsDone, 1999u);
  EXPECT_GE(ticks, 3);  // the window's thread kept running its timers meanwhile
  EXPECT_GT(painted.paints, 0);
  EXPECT_EQ(w_->findChild<QProgressDialog*>(), nullptr);

}

}  // namespace
