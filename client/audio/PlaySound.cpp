/*
 * Plays queued sound blocks on one wave-out device, with a message thread doing the opening and
 * the freeing. SetFormat posts an open request, QueueBlock writes from the caller's thread, and
 * the device's done notices come back as messages to OnDone, which frees the block and reports an
 * empty queue. Blocks queued before the device is open are dropped.
 */
#include "client/audio/PlaySound.h"

#include "platform/messages/MessageLoop.h"
#include "platform/sync/ThisThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// The five fields that decide whether an open device can go on playing.
bool SameFormat(const plat::WAVEFORMATEX& a, const plat::WAVEFORMATEX& b) {
    return a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample &&
           a.wFormatTag == b.wFormatTag;
}

} // namespace

CPlaySound::CPlaySound(IPlaybackDrainedSink* manager) : m_manager(manager) {}

CPlaySound::~CPlaySound() {
    // Done here and not left to the base class, whose destructor runs when this class's handlers
    // and members are already gone.
    Stop(plat::INFINITE);
    CloseDevice();
}

void CPlaySound::SetDevice(uint32_t deviceId) {
    std::lock_guard lock(m_deviceLock);
    // An open device is not switched; the new id counts from the next OnOpen.
    m_deviceId = deviceId;
}

void CPlaySound::SetFormat(const plat::WAVEFORMATEX* format) {
    {
        std::lock_guard lock(m_deviceLock);
        // Reads the previous record, which therefore must still be alive. An equal format at
        // another address keeps the device open.
        if (m_format != nullptr && m_device && format != nullptr && !SameFormat(*m_format, *format)) {
            m_device->Close();
            m_device.reset();
        }
        m_format = format;
    }
    PostThreadMessage(WTM_PLAYOPEN);
}

bool CPlaySound::TestDevice(uint32_t deviceId, const plat::WAVEFORMATEX* format) {
    if (format == nullptr) {
        return false;
    }
    std::unique_ptr<plat::WaveOut> device;
    if (plat::WaveOut::Open(deviceId, *format, {}, device) != plat::MMSYSERR_NOERROR) {
        return false;
    }
    device->Close();
    return true;
}

void CPlaySound::QueueBlock(const uint8_t* data, int length) {
    if (length < 0 || (data == nullptr && length > 0)) {
        return;
    }
    auto block = std::make_unique<Block>();
    block->data.assign(data, data + length);
    block->header.lpData = block->data.data();
    block->header.dwBufferLength = static_cast<uint32_t>(length);
    plat::WAVEHDR* header = &block->header;
    {
        std::lock_guard lock(m_queueLock);
        // Registered before the write, because the done notice can reach the thread before Write
        // returns, and OnDone ignores headers it does not find in m_blocks. The block sits on the
        // heap, so the header and data addresses stay valid when its owner moves into the map.
        m_queue.push_back(header);
        m_blocks.emplace(header, std::move(block));
        m_queuedCount = static_cast<int>(m_queue.size());
    }
    bool written = false;
    {
        std::lock_guard lock(m_deviceLock);
        if (m_device && m_device->PrepareHeader(*header) == plat::MMSYSERR_NOERROR) {
            written = m_device->Write(*header) == plat::MMSYSERR_NOERROR;
            if (!written) {
                m_device->UnprepareHeader(*header);
            }
        }
    }
    if (!written) {
        // The device will never return it.
        Forget(header);
    }
}

void CPlaySound::ClearQueue() {
    std::lock_guard lock(m_queueLock);
    // m_blocks stays untouched because the device may still be reading the data. With three blocks
    // written, GetQueuedCount drops to 0 while GetHeldBlockCount stays 3 until OnDone frees them.
    m_queue.clear();
    m_queuedCount = 0;
}

void CPlaySound::Reset() {
    std::lock_guard lock(m_deviceLock);
    if (m_device) {
        m_device->Reset();
    }
}

void CPlaySound::OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case WTM_PLAYOPEN:
        OnOpen();
        break;
    case WTM_PLAYCLOSE:
        OnClose();
        break;
    case WTM_PLAYQUIT:
        OnQuit();
        break;
    case WTM_PLAYRESET:
        OnReset();
        break;
    case WTM_PLAYWAIT:
        OnWait(static_cast<uint32_t>(wParam));
        break;
    case plat::MM_WOM_DONE:
        OnDone(reinterpret_cast<plat::WAVEHDR*>(lParam));
        break;
    default:
        break;
    }
}

void CPlaySound::OnOpen() {
    std::lock_guard lock(m_deviceLock);
    // A repeated open request finds the device open and changes nothing.
    if (m_device || m_format == nullptr) {
        return;
    }
    auto callback = [this](uint32_t message, plat::WAVEHDR* header) {
        // Only posts, so the callback takes neither the queue lock nor the device lock, and blocks
        // are freed later in OnDone.
        PostThreadMessage(message, 0, reinterpret_cast<plat::LPARAM>(header));
    };
    // A failure leaves the device closed: blocks queued meanwhile are dropped.
    plat::WaveOut::Open(m_deviceId, *m_format, callback, m_device);
}

void CPlaySound::CloseDevice() {
    std::lock_guard lock(m_deviceLock);
    if (m_device) {
        m_device->Close();
        m_device.reset();
    }
}

void CPlaySound::OnClose() {
    CloseDevice();
}

void CPlaySound::OnQuit() {
    CloseDevice();
    if (auto* loop = plat::MessageLoop::Current()) {
        loop->Quit(0);
    }
}

void CPlaySound::OnReset() {
    Reset();
}

void CPlaySound::RequestQuit() {
    {
        std::lock_guard lock(m_quitLock);
        // Set before the quit message is posted: a running OnWait holds up the thread's messages
        // and would delay the quit until its time ran out. The flag is never reset, so later waits
        // end at once too.
        m_quitting = true;
    }
    m_quitCondition.notify_all();
    PostThreadMessage(WTM_PLAYQUIT);
}

void CPlaySound::OnWait(uint32_t ms) {
    {
        std::unique_lock lock(m_quitLock);
        // True means quitting, false that the full time passed. The thread handles no messages
        // meanwhile, so a block finishing during the wait still counts as queued below.
        if (m_quitCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_quitting; })) {
            return;
        }
    }
    if (m_manager != nullptr && QueueEmpty()) {
        m_manager->OnPlaybackDrained();
    }
}

void CPlaySound::OnDone(plat::WAVEHDR* header) {
    {
        // Only blocks of ours that the device has finished with; a stale notice
        // for a block already freed is ignored.
        std::lock_guard lock(m_queueLock);
        // The lookup must precede the flag test, since a stale pointer may not be dereferenced.
        if (header == nullptr || !m_blocks.contains(header) || !(header->dwFlags & plat::WHDR_DONE)) {
            return;
        }
    }
    {
        std::lock_guard lock(m_deviceLock);
        if (m_device) {
            m_device->UnprepareHeader(*header);
        }
    }
    // Comes before the empty check so that the last block no longer counts. The manager is called
    // with no lock held because it may queue new blocks.
    Forget(header);
    if (m_manager != nullptr && QueueEmpty()) {
        m_manager->OnPlaybackDrained();
    }
}

size_t CPlaySound::GetHeldBlockCount() {
    std::lock_guard lock(m_queueLock);
    return m_blocks.size();
}

bool CPlaySound::QueueEmpty() {
    std::lock_guard lock(m_queueLock);
    return m_queue.empty();
}

void CPlaySound::Forget(plat::WAVEHDR* header) {
    // Declared before the lock, so the block's memory is released after the queue lock is.
    std::unique_ptr<Block> block;
    std::lock_guard lock(m_queueLock);
    auto it = std::find(m_queue.begin(), m_queue.end(), header);
    if (it != m_queue.end()) {
        m_queue.erase(it);
    }
    m_queuedCount = static_cast<int>(m_queue.size());
    auto owned = m_blocks.find(header);
    if (owned != m_blocks.end()) {
        block = std::move(owned->second);
        m_blocks.erase(owned);
    }
}
