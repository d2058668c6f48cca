#include "kxaudio/WindowsBoard.h"

#include "platform/log/DiagnosticLog.h"
#include "platform/sound/MixerSwitch.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// A capture thread that unloads the library from its own callback: it ends
// once that callback returns. Never freed, so it finds its object then.
void Abandon(std::unique_ptr<CCaptureSound> thread) {
    static std::mutex mutex;
    // Deliberately never destroyed, so a stuck thread outlives even static teardown.
    static auto* abandoned = new std::vector<std::unique_ptr<CCaptureSound>>;
    std::lock_guard lock(mutex);
    abandoned->push_back(std::move(thread));
}

} // namespace

CWindowsBoard::CWindowsBoard() {
    m_nPresent = IsBoardPresent() ? 1 : 0;
}

CWindowsBoard::~CWindowsBoard() {
    PlayLive(0, 0, 0);
    if (!m_pThread) {
        return;
    }
    m_pThread->SetExiting();
    m_pThread->PostThreadMessage(WTM_CAPTUREQUIT);
    if (m_pThread->IsCaptureThread()) {
        // Unloaded from its own callback: it ends once the callback returns.
        Abandon(std::move(m_pThread));
        return;
    }
    if (!m_pThread->WaitForEnd(m_stopTimeoutMs)) {
        // A thread left running would return into this library's code after
        // the host unmapped it: the unload waits for the host's callback.
        char message[128];
        std::snprintf(message, sizeof message,
                      "KXAudio: capture thread did not end within %u ms; waiting for the host's callback\n",
                      m_stopTimeoutMs);
        plat::WriteDiagnosticEntry(message);
        m_pThread->WaitForEnd(plat::INFINITE);
    }
    m_pThread.reset();
}

bool CWindowsBoard::IsBoardPresent() {
    uint32_t count = plat::WaveIn::GetNumDevs();
    for (uint32_t id = 0; id < count; ++id) {
        if (plat::WaveIn::Query(id, m_shared->format) == plat::MMSYSERR_NOERROR) {
            return true;
        }
    }
    return false;
}

bool CWindowsBoard::OpenChannel(int device, int, int) {
    if (!m_pThread) {
        auto thread = std::make_unique<CCaptureSound>(m_shared);
        // Start returns once the thread takes messages.
        thread->Start();
        m_pThread = std::move(thread);
    }
    m_pThread->PostThreadMessage(WTM_CAPTURESTART, static_cast<plat::WPARAM>(static_cast<uint32_t>(device)));
    return true;
}

bool CWindowsBoard::CloseChannel(int) {
    return CloseAllChannels();
}

bool CWindowsBoard::CloseAllChannels() {
    if (m_pThread) {
        m_pThread->PostThreadMessage(WTM_CAPTURESTOP);
    }
    return true;
}

void CWindowsBoard::PlayLive(int on, int, int) {
    CMixerSwitch lineIn;
    if (!lineIn.Init(plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, plat::MIXERLINE_COMPONENTTYPE_SRC_LINE,
                     plat::MIXERCONTROL_CONTROLTYPE_MUTE, 0, false)) {
        return;
    }
    // The switch is a mute: muted while monitoring is asked for means toggle.
    if ((lineIn.GetState() != 0) == (on > 0)) {
        lineIn.OnClicked();
    }
}
