// Stores the connection list server's login password ("CLServerPassword") in
// the current profile, protected for this user (no dialog sets it). The
// password is read from standard input (one line), never from the command
// line, where other users could see it.
//
//   echo 'secret' | kx_listserverpassword
//
// An empty line empties the setting.
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionListDownload.h"
#include "client/directory/DirectorySettings.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s < file-with-the-password\n", argv[0]);
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (!download::WriteListServerPassword(password)) {
        std::fprintf(stderr, "kx_listserverpassword: the password could not be stored\n");
        return 1;
    }
    std::printf(password.empty() ? "CLServerPassword emptied\n" : "CLServerPassword stored, protected for this user\n");
    // A value under the machine root is read only when the user has none; a
    // clear one there is still readable by others.
    if (!RegGetStringEx(plat::HKEY_LOCAL_MACHINE, nullptr, g_strSettingsKey, kSettingCLServerPassword, "").empty()) {
        std::fprintf(stderr, "kx_listserverpassword: note: the machine-wide settings also hold a CLServerPassword\n");
    }
    return 0;
}
