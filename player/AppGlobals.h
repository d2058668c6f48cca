#pragma once

#include <string>

class CRecManager;

namespace kxviewer {

// The player's built-in title, until string 145 replaces it.
inline constexpr const char* kBuiltInTitle = "Ambrelis Playdeck";

// The file named on the command line (absolute), empty when none.
extern std::string g_strOpenFileName;

// The recording manager object of the player; its thread is never started.
CRecManager& RecManager();

} // namespace kxviewer
