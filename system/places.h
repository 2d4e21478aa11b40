// Where the kit's files are on a Linux desktop: the application folder (beside the program in a
// build or portable copy, or the private data folder of an installed kit) and the user's own
// folders (XDG base directories and the desktop's pictures folder).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace sys {

// The file name of the running program without its folder ("karvola"), "vantor" when unknown.
std::string ProgramName();

// The folder the game hands the engine as its application folder: the program's own folder when
// the kit runs from a build or a portable copy, else the installed data folder found relative to
// the program (`<prefix>/share/<kit>` beside `<prefix>/bin`), whatever the prefix.
std::string ApplicationFolder(std::string_view kit = "karvola");

// The user's home: $HOME, else the password database's entry; empty when neither is known.
std::string HomeFolder();
// $XDG_STATE_HOME, else ~/.local/state; $XDG_DATA_HOME, else ~/.local/share. A relative value in
// the variable is ignored, as the XDG base directory rules say. Empty when there is no home.
std::string UserStateHome();
std::string UserDataHome();
// The desktop's pictures folder: XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (as
// xdg-user-dir reads it), else the variable XDG_PICTURES_DIR, else ~/Pictures.
std::string UserPicturesFolder();
// XDG_PICTURES_DIR as user-dirs.dirs writes it ("$HOME/Bilder" or an absolute path) read from
// `text`; empty when the file has no usable line.
std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home);

// True when this process may create files in `folder` (a read-only mount or a folder of
// another user says no, whoever we are).
bool FolderWritable(const std::string& folder);
// Creates `folder` and its missing parents with `mode` (less the umask): 0700 keeps them
// private to the user, as XDG asks of its base folders.
bool MakeFolders(const std::string& folder, mode_t mode = 0700);

}  // namespace sys
