#pragma once

#include <string>

// The folders the product takes from Windows' special folders, mapped onto the
// XDG base directories. None is created here; callers create what they write to.
// Results carry no trailing '/'.
namespace plat {

// Folder of the running program (/proc/self/exe). KX_PROGRAM_DIR moves it;
// in a build with tests, so does KX_TEST_PROGRAM_DIR (never in one without).
std::string ProgramFolder();
// Machine data folder (shared databases): $KX_DATA_DIR, else
// $XDG_DATA_HOME/kx, else ~/.local/share/kx.
std::string AppDataFolder();
// Logs and other state: $XDG_STATE_HOME/kx, else ~/.local/state/kx.
std::string UserStateFolder();
// Per-user configuration: $XDG_CONFIG_HOME/kx, else ~/.config/kx.
std::string UserConfigFolder();
// The user's documents: $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR in
// user-dirs.dirs of the config home, else ~/Documents.
std::string DocumentsFolder();
// $HOME, else the password database's home of this user.
std::string HomeFolder();

} // namespace plat
