#include "kxaudio/Library.h"

#include "kxaudio/WindowsBoard.h"

#include <memory>
#include <utility>

namespace kxaudio {

namespace {
// A plain pointer, so that no static destructor of the library touches the board:
// load and unload alone decide its life.
CWindowsBoard* g_board = nullptr;
} // namespace

void LoadLibraryState() {
    if (g_board == nullptr) {
        g_board = std::make_unique<CWindowsBoard>().release();
    }
}

void UnloadLibraryState(uint32_t stopTimeoutMs) {
    std::unique_ptr<CWindowsBoard> board(std::exchange(g_board, nullptr));
    if (board) {
        board->SetStopTimeout(stopTimeoutMs);
    }
}

CWindowsBoard* Board() {
    return g_board;
}

} // namespace kxaudio
