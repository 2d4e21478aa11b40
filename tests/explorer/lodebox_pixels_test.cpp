// Lodebox as drawn, pixel by pixel, at one display density (the build runs this program at 96
// dpi and at 144 dpi, scaled by the desktop and not): no text is cut by its control, a
// sibling or the window's edge, every control lies inside the window, and the focus shows on
// every control the keyboard reaches.
//
// A text's pixels are found by drawing the control twice with two text colours: the pixels
// that differ are the text's and nothing else's. Drawn in the window they are what the user
// sees; drawn alone with room to spare they are the whole text. Fewer in the window: cut.
//
// With LODEBOX_SCREENSHOTS=<folder> the window is saved there as lodebox-<dpi>.png.
#include "lodebox_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#ifndef LODEBOX_DPI
#define LODEBOX_DPI 96
#endif
#ifndef LODEBOX_SUITE
#define LODEBOX_SUITE LodeboxAt96dpi
#endif

namespace {

using lodebox::FrmMain;
using namespace lodebox_test;

[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette pal = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      pal.setColor(group, role, color);
  widget->setPalette(pal);
}

int Differing(const QImage& a, const QImage& b) {
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
      if (d > 40) ++n;
    }
  }
  return n;
}

// The text's pixels of `control` as drawn by `draw` (the window or the control alone).
int TextPixels(QWidget* control, const std::function<QImage()>& draw) {
  const QPalette saved = control->palette();
  SetTextColor(control, QColor(255, 0, 0));
  const QImage red = draw();
  SetTextColor(control, QColor(0, 0, 255));
  const QImage blue = draw();
  control->setPalette(saved);
  return Differing(red, blue);
}

class LODEBOX_SUITE : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    lodebox::SetToolFolder(tmp_.path());
    lodebox::SetDialogs(&dialogs_);
    lodebox::ClosePak();
    w_ = std::make_unique<FrmMain>();
    w_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
  }
  void TearDown() override {
    w_.reset();
    lodebox::ClosePak();
    lodebox::SetDialogs(nullptr);
    lodebox::SetToolFolder(QString());
  }

  // An archive with a few entries, the data panel shown with a preview.
  void OpenWithPanel() {
    const QString src = tmp_.path() + "/readme.txt";
    WriteBytes(src, "Hello world\nline two of the preview, long enough to need the horizontal "
                    "scroll bar of the data panel at every density\n");
    w_->LoadArchive(tmp_.path() + "/game.pak");
    w_->FilesDroppedOnList({src});
    w_->lstFiles()->setCurrentRow(0);
    w_->PreviewSelected();
    w_->Timer1Tick();
    QApplication::processEvents();
  }

  void ExpectNothingCut(const std::vector<QWidget*>& texts) {
    // Away from any control, so no focus mark lies over a text.
    w_->setFocus();
    for (QWidget* control : texts) {
      SCOPED_TRACE(control->metaObject()->className() + std::string(" ") +
                   control->property("text").toString().toStdString());
      ASSERT_TRUE(control->isVisible());
      const int shown = TextPixels(control, [&] { return w_->grab().toImage(); });
      const QRect saved = control->geometry();
      control->setGeometry(QRect(saved.topLeft(), saved.size() + QSize(200, 100)));
      const int whole = TextPixels(control, [&] { return control->grab().toImage(); });
      control->setGeometry(saved);
      EXPECT_GT(whole, 20);  // the text was found at all
      EXPECT_GE(shown, whole - 2) << "shown " << shown << " of " << whole << " text pixels";
    }
    // Every visible control, scroll bars included, lies wholly inside the window.
    for (QWidget* c : w_->findChildren<QWidget*>()) {
      if (!c->isVisible() || c->isWindow()) continue;
      const QRect inWindow(c->mapTo(w_.get(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(w_->rect().contains(inWindow))
          << c->metaObject()->className() << " at " << inWindow.x() << "," << inWindow.y() << " "
          << inWindow.width() << "x" << inWindow.height() << " in " << w_->width() << "x" << w_->height();
    }
  }

  QTemporaryDir tmp_;
  FakeDialogs dialogs_;
  std::unique_ptr<FrmMain> w_;
};

TEST_F(LODEBOX_SUITE, RunsAtThisDensity) {
  EXPECT_DOUBLE_EQ(w_->logicalDpiY() * w_->devicePixelRatioF(), LODEBOX_DPI);
}

TEST_F(LODEBOX_SUITE, NoTextIsCutWithoutAnArchive) {
  ExpectNothingCut({w_->txtInfo(), w_->cmdBrowse(), w_->cmdClose(), w_->cmdAdd(), w_->cmdDelete(),
                    w_->cmdExtract(), w_->chkNotif(), w_->cmdMore()});
}

TEST_F(LODEBOX_SUITE, NoTextIsCutWithTheDataPanelOpen) {
  OpenWithPanel();
  ASSERT_TRUE(w_->PanelShown());
  ExpectNothingCut({w_->cmdBrowse(), w_->cmdClose(), w_->cmdAdd(), w_->cmdDelete(),
                    w_->cmdExtract(), w_->chkNotif(), w_->cmdMore(), w_->Label3()});
  // Both scroll bars of the preview are there to use.
  EXPECT_TRUE(w_->txtData()->verticalScrollBar()->isVisible());
  EXPECT_TRUE(w_->txtData()->horizontalScrollBar()->isVisible());

  const QString folder = qEnvironmentVariable("LODEBOX_SCREENSHOTS");
  if (!folder.isEmpty()) {
    w_->cmdExtract()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(w_->grab().save(QDir(folder).filePath(QStringLiteral("lodebox-%1.png").arg(LODEBOX_DPI))));
  }
}

TEST_F(LODEBOX_SUITE, TheFocusShowsOnEveryControlTheKeyboardReaches) {
  OpenWithPanel();
  w_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  // Once round with the Tab key, as a keyboard user goes: each control drawn with the focus.
  w_->lstFiles()->setFocus();
  std::vector<std::pair<QWidget*, QImage>> focused;
  for (int i = 0; i < 20; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!focused.empty() && now == focused.front().first) break;
    QApplication::processEvents();
    focused.emplace_back(now, now->grab().toImage());
    QTest::keyClick(now, Qt::Key_Tab);
  }
  std::vector<QWidget*> reached;
  for (const auto& f : focused) reached.push_back(f.first);
  const std::vector<QWidget*> expected = {
      w_->lstFiles(),   w_->txtFilter(), w_->cmdBrowse(), w_->cmdClose(), w_->cmdAdd(),  w_->cmdDelete(),
      w_->cmdExtract(), w_->chkNotif(),  w_->cmdMore(),  w_->txtData(),
  };
  EXPECT_EQ(reached, expected);
  // The same controls without it.
  for (const auto& [control, with] : focused) {
    SCOPED_TRACE(control->metaObject()->className() + std::string(" ") +
                 control->property("text").toString().toStdString());
    (control == w_->cmdMore() ? w_->cmdAdd() : w_->cmdMore())->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_GT(Differing(control->grab().toImage(), with), 10);
  }
}

}  // namespace
