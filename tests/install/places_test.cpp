// The user's folders: XDG base directories, the desktop's pictures folder, and whether a folder
// can be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "places.h"
#include "read_only_folder.h"
#include "vantor_test_support.h"

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class Env {
 public:
  // Undoing the changes in the destructor also covers a test that returns early, as GTEST_SKIP
  // does. A variable that did not exist before is unset again, not left as an empty string.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value.second) setenv(name.c_str(), value.first.c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    // Just the first Set of a name saves the old value. The pictures test sets XDG_PICTURES_DIR to
    // null and then to /media/pics; saving again would take the test's own value for the original.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = {old ? old : "", old != nullptr};
    }
    // Null removes the variable while "" sets it to nothing; the XDG cases need both.
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }

 private:
  // Name to old value, plus whether the variable existed at all, since getenv's null cannot be
  // kept in a string.
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

TEST(UserFolders, XdgVariablesWhenAbsoluteElseUnderHome) {
  struct Case {
    const char* value;
    std::string state, data;
  } cases[] = {
      {"/srv/x", "/srv/x", "/srv/x"},
      {nullptr, "/home/ann/.local/state", "/home/ann/.local/share"},
      {"", "/home/ann/.local/state", "/home/ann/.local/share"},
      {"relative/dir", "/home/ann/.local/state", "/home/ann/.local/share"},  // ignored, as XDG says
  };
  for (const Case& c : cases) {
    // A new Env for each case: it is destroyed at the end of the pass, so no case starts from the
    // values of the one before.
    Env env;
    env.Set("HOME", "/home/ann");
    env.Set("XDG_STATE_HOME", c.value);
    env.Set("XDG_DATA_HOME", c.value);
    EXPECT_EQ(sys::UserStateHome(), c.state) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(sys::UserDataHome(), c.data) << (c.value ? c.value : "(unset)");
  }
}

TEST(UserFolders, PicturesLineOfUserDirs) {
  const std::string home = "/home/ann";
  struct Case {
    const char* text;
    std::string folder;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/ann/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/photos/\"\r\n", "/srv/photos"},
      {"  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", "/home/ann/My \"Pics\""},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/ann/b"},  // the last one wins
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},          // the home itself: no pictures folder
      {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},        // relative: not usable
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},     // not the home variable
      {"#XDG_PICTURES_DIR=\"$HOME/x\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::PicturesDirFromUserDirs(c.text, home), c.folder) << c.text;
}

TEST(UserFolders, PicturesFolderFromUserDirsThenVariableThenHome) {
  kvtest::TempFolder tmp("kv-places");
  std::string config = tmp.str() + "/config";
  std::filesystem::create_directories(config);
  Env env;
  env.Set("HOME", "/home/ann");
  env.Set("XDG_CONFIG_HOME", config.c_str());
  env.Set("XDG_PICTURES_DIR", nullptr);
  // The config folder exists but holds no user-dirs.dirs yet, and the variable is unset, so the
  // home folder decides.
  EXPECT_EQ(sys::UserPicturesFolder(), "/home/ann/Pictures");
  env.Set("XDG_PICTURES_DIR", "/media/pics");
  EXPECT_EQ(sys::UserPicturesFolder(), "/media/pics");
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // next call. The variable still says /media/pics, which shows that the file goes first.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Obrázky\"\n";
  EXPECT_EQ(sys::UserPicturesFolder(), "/home/ann/Obrázky");
}

TEST(UserFolders, FolderWritable) {
  kvtest::TempFolder tmp("kv-places");
  EXPECT_TRUE(sys::FolderWritable(tmp.str()));
  EXPECT_FALSE(sys::FolderWritable(tmp.str() + "/missing"));
  EXPECT_FALSE(sys::FolderWritable(""));
  // Declared after tmp and so destroyed before it: the folder is writable again by the time tmp
  // goes away.
  kvtest::ReadOnlyFolder ro(tmp.str());
  if (!ro.error().empty()) GTEST_SKIP() << "cannot make a read-only folder here: " << ro.error();
  EXPECT_FALSE(sys::FolderWritable(tmp.str()));
}

TEST(UserFolders, MakeFoldersCreatesTheMissingParents) {
  kvtest::TempFolder tmp("kv-places");
  std::string deep = tmp.str() + "/a/b/c";
  EXPECT_TRUE(sys::MakeFolders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(sys::MakeFolders(deep));  // already there
  // A regular file stands where a parent folder is needed, which no permission can get round, so
  // this fails for root as well.
  std::ofstream(tmp.str() + "/file") << "x";
  EXPECT_FALSE(sys::MakeFolders(tmp.str() + "/file/sub"));
}

}  // namespace
