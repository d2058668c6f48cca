#pragma once

#include <cstdint>

class CWindowsBoard;

// The library's one board, made when the library is loaded and ended when it is
// unloaded (a host program's dlopen / dlclose).
namespace kxaudio {

void LoadLibraryState();
void UnloadLibraryState(uint32_t stopTimeoutMs = 5000);
// Null while not loaded.
CWindowsBoard* Board();

} // namespace kxaudio
