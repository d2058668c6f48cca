#include "kxaudio/CaptureSound.h"

#include "platform/time/SystemTime.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Local time one second before now, keeping the current milliseconds.
plat::SYSTEMTIME OneSecondAgo() {
    plat::SYSTEMTIME now = plat::GetLocalTime();
    uint64_t fileTime = 0;
    plat::SYSTEMTIME start = now;
    if (plat::SystemTimeToFileTime(now, fileTime) && fileTime >= plat::kFileTimeTicksPerSecond) {
        plat::FileTimeToSystemTime(fileTime - plat::kFileTimeTicksPerSecond, start);
    }
    return start;
}

// Above normal, where the system lets this process raise a thread; a block
// arrives once a second and must not wait behind ordinary work.
void RaiseThreadPriority() {
    const id_t thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, now - 2); // refused without the right: stays as it is
    }
}

// Holds the callback semaphore for one call, also when the host throws.
class SemaphoreHold {
public:
    explicit SemaphoreHold(plat::NamedSemaphore& s) : m_s(s) { m_s.Wait(plat::INFINITE); }
    ~SemaphoreHold() { m_s.Release(); }
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;

private:
    plat::NamedSemaphore& m_s;
};

} // namespace

CCaptureSound::CCaptureSound(std::shared_ptr<CaptureShared> shared) : m_shared(std::move(shared)) {}

CCaptureSound::~CCaptureSound() {
    if (m_thread.joinable()) {
        PostThreadMessage(plat::WM_QUIT);
        WaitForEnd(plat::INFINITE);
    }
}

void CCaptureSound::Start() {
    plat::Event ready(true, false);
    m_thread = std::thread([this, &ready] { ThreadMain(ready); });
    ready.Wait(plat::INFINITE);
}

void CCaptureSound::ThreadMain(plat::Event& ready) {
    {
        // Messages reach the thread as tasks through m_loop (see PostThreadMessage).
        plat::MessageLoop loop;
        m_loop = loop.Handle();
        ready.Set();
        loop.Run();
        // The loop has ended (quit message or the board going): the device goes too.
        m_bExiting = true;
        OnStopCapture();
    }
    m_ended.Set();
}

bool CCaptureSound::PostThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_QUIT) {
        return m_loop.Post([] {
            if (auto* loop = plat::MessageLoop::Current()) {
                loop->Quit(0);
            }
        });
    }
    return m_loop.Post([this, message, wParam, lParam] { OnThreadMessage(message, wParam, lParam); });
}

bool CCaptureSound::WaitForEnd(uint32_t timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    if (IsCaptureThread() || m_ended.Wait(timeoutMs) != plat::WAIT_OBJECT_0) {
        return false;
    }
    // Only the thread's return is left.
    m_thread.join();
    return true;
}

void CCaptureSound::OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case WTM_CAPTURESTART:
        OnStartCapture(static_cast<uint32_t>(wParam));
        break;
    case WTM_CAPTURESTOP:
        OnStopCapture();
        break;
    case WTM_CAPTUREQUIT:
        OnStopCapture();
        if (auto* loop = plat::MessageLoop::Current()) {
            loop->Quit(0);
        }
        break;
    case plat::MM_WIM_DATA:
        OnData(reinterpret_cast<plat::WAVEHDR*>(lParam), static_cast<uint64_t>(wParam));
        break;
    default:
        break;
    }
}

void CCaptureSound::OnStartCapture(uint32_t deviceId) {
    if (m_hWaveIn) {
        return;
    }
    RaiseThreadPriority();
    auto callback = [this](uint32_t message, plat::WAVEHDR* header) {
        PostThreadMessage(message, static_cast<plat::WPARAM>(header->dwUser),
                          reinterpret_cast<plat::LPARAM>(header));
    };
    // Without a device nothing is captured and nothing is reported.
    if (plat::WaveIn::Open(deviceId, m_shared->format, callback, m_hWaveIn) != plat::MMSYSERR_NOERROR) {
        m_hWaveIn.reset();
        return;
    }
    for (int i = 0; i < kBufferCount; ++i) {
        AddFreshBuffer();
    }
    m_hWaveIn->Start();
}

bool CCaptureSound::AddFreshBuffer() {
    auto buffer = std::make_unique<Buffer>();
    buffer->data.assign(m_shared->format.nAvgBytesPerSec, 0);
    buffer->header.lpData = buffer->data.data();
    buffer->header.dwBufferLength = static_cast<uint32_t>(buffer->data.size());
    buffer->header.dwUser = static_cast<uintptr_t>(m_nextSerial++);
    if (m_hWaveIn->PrepareHeader(buffer->header) != plat::MMSYSERR_NOERROR) {
        return false;
    }
    m_buffers.push_back(std::move(buffer));
    if (m_hWaveIn->AddBuffer(m_buffers.back()->header) != plat::MMSYSERR_NOERROR) {
        m_buffers.pop_back();
        return false;
    }
    return true;
}

void CCaptureSound::OnStopCapture() {
    if (!m_hWaveIn) {
        return;
    }
    if (m_hWaveIn->Stop() == plat::MMSYSERR_NOERROR) {
        m_hWaveIn->Reset();
    }
    // Reset has returned every buffer; notices of them still queued find nothing.
    for (auto& buffer : m_buffers) {
        m_hWaveIn->UnprepareHeader(buffer->header);
    }
    m_buffers.clear();
    m_hWaveIn->Close();
    m_hWaveIn.reset();
}

void CCaptureSound::OnData(plat::WAVEHDR* header, uint64_t serial) {
    if (m_bExiting || !m_hWaveIn) {
        return;
    }
    // Only a buffer of ours that the device has finished with; a notice that
    // outlived its buffer (stop, restart) is ignored.
    auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [&](const std::unique_ptr<Buffer>& b) {
        return &b->header == header && b->header.dwUser == serial;
    });
    if (it == m_buffers.end() || !((*it)->header.dwFlags & plat::WHDR_DONE)) {
        return;
    }
    m_hWaveIn->UnprepareHeader((*it)->header);
    CallHost(**it);
    AddFreshBuffer();
    m_buffers.erase(it);
}

void CCaptureSound::CallHost(Buffer& buffer) {
    PFNAUDIOCALLBACK callback = m_shared->callback.load();
    if (callback == nullptr) {
        return;
    }
    plat::SYSTEMTIME start = OneSecondAgo();
    SemaphoreHold hold(m_shared->semaphore);
    try {
        callback(0, 1, buffer.header.dwBytesRecorded, buffer.data.data(), &start);
    } catch (...) {
        // The host's failure ends that block only; capture goes on.
    }
}
