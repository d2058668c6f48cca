/*
 * Opening and closing succeed here without touching a device; the constructor creates the shared
 * block, so SetCallback can store into it straight away.
 */
#include "kxaudio/AudioBoard.h"

CAudioBoard::CAudioBoard() : m_shared(std::make_shared<CaptureShared>()) {}

CAudioBoard::~CAudioBoard() = default;

bool CAudioBoard::OpenChannel(int, int, int) {
    return true;
}
bool CAudioBoard::CloseChannel(int) {
    return true;
}
bool CAudioBoard::CloseAllChannels() {
    return true;
}
void CAudioBoard::SetCallback(PFNAUDIOCALLBACK callback) {
    m_shared->callback = callback;
}
void CAudioBoard::PlayLive(int, int, int) {}
