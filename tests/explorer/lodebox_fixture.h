// Shared by Lodebox's tests: one QApplication for the program (headless unless the runner
// says otherwise), and dialogs, message boxes and questions answered by the test.
#pragma once

#include "frmmain.h"
#include "modpak.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

namespace lodebox_test {

// A Google Test environment is set up once before the tests run and torn down after the last, so
// all tests share this one application.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, which must stay valid as long as it lives;
    // locals would be gone after SetUp.
    static int argc = 1;
    static char name[] = "lodebox_test";
    static char* argv[] = {name, nullptr};
    // Headless even when the runner's environment did not say so.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = new QApplication(argc, argv);
    // Settings go to a folder of the test's own, never the user's.
    settings_ = new QTemporaryDir;
    // Applies to QSettings objects in this format and scope that are created afterwards, so it has
    // to come before the tests.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
  }
  void TearDown() override {
    // The application goes first, while the settings folder still exists.
    delete app_;
    delete settings_;
  }

 private:
  QApplication* app_ = nullptr;
  QTemporaryDir* settings_ = nullptr;
};

// Filled by position with the text first, whereas Asked below has the title first.
struct Shown {
  QString text, title;
};

// Answers come from one queue that file, archive, folder and text requests share, so a test must
// fill it in the order the code will ask. An empty queue gives a null string, which counts as a
// cancel. Message takes nothing from it.
class FakeDialogs : public lodebox::Dialogs {
 public:
  struct Asked {
    QString title, folder;
    bool allowNew;
  };
  QString OpenFile(const QString& title, const QString& folder, bool allowNew) override {
    // Recorded before the queue is looked at, so a cancelled request is listed too.
    asked.push_back({title, folder, allowNew});
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
  void Message(const QString& text, const QString& title) override { shown.push_back({text, title}); }
  QString OpenArchive(const QString& title, const QString& folder, const QStringList& recentList) override {
    recent = recentList;
    return OpenFile(title, folder, true);
  }
  QString PickFolder(const QString& title, const QString& folder) override { return OpenFile(title, folder, false); }
  // A null answer is a cancel.
  QString AskText(const QString& title, const QString& label, const QString& text) override {
    // The proposed text is kept in the folder field; the label is not recorded.
    asked.push_back({title, text, false});
    (void)label;
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }

  std::deque<QString> answers;
  std::vector<Asked> asked;
  std::vector<Shown> shown;
  QStringList recent;  // what the last archive dialog offered
};

// Yes unless told otherwise; "Don't ask again" left unticked unless told otherwise.
class FakeQuestions : public lodebox::Questions {
 public:
  struct Answer {
    bool yes = true;
    bool tick = false;
  };
  bool Ask(const QString& text, const QString& title, const QString& checkText,
           bool* checked) override {
    // Both kinds of question add to asked, but checkTexts grows only here and offeredAll only in
    // AskReplace. Once a test has mixed the two, equal indexes no longer mean the same question.
    asked.push_back({text, title});
    checkTexts.push_back(checkText);
    Answer a;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    if (checked) *checked = a.tick;
    return a.yes;
  }
  Choice AskReplace(const QString& text, const QString& title, bool offerAll, bool* forAll) override {
    asked.push_back({text, title});
    offeredAll.push_back(offerAll);
    ReplaceAnswer a;
    if (!replaceAnswers.empty()) {
      a = replaceAnswers.front();
      replaceAnswers.pop_front();
    }
    if (forAll) *forAll = a.forAll;
    return a.choice;
  }
  struct ReplaceAnswer {
    // With nothing queued, a replace question is answered with Skip for that one file, so nothing
    // is overwritten by default.
    Choice choice = Skip;
    bool forAll = false;
  };
  std::deque<Answer> answers;
  std::deque<ReplaceAnswer> replaceAnswers;
  std::vector<Shown> asked;
  std::vector<QString> checkTexts;
  std::vector<bool> offeredAll;
};

inline const std::string kSplit = "`*[S-P-L-I-T]*`!";
inline const std::string kHere = "`*[H-E-R-E]*`!";

inline std::string ReadBytes(const QString& path) {
  QFile f(path);
  // A text of its own keeps a file that cannot be opened apart from an empty one.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
  QFile f(path);
  // ASSERT_TRUE needs a void function and leaves this helper only; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace lodebox_test
