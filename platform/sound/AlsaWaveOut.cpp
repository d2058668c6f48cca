/*
 * Plays the caller's blocks on an ALSA device from a worker thread. A block first waits in
 * m_pending while its bytes are written as the device finds room, then in m_written until the
 * count of consumed frames reaches the block's end, when the callback gives it back. Writing,
 * reset and close share a recursive mutex with the worker, and it stays held during callbacks.
 * Reset and close stop the device and give back the blocks of both queues.
 */
#include "platform/sound/AlsaStream.h"
#include "platform/sound/AppMute.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::alsa {

namespace {

class AlsaWaveOut : public WaveOut, private AlsaStream {
public:
    AlsaWaveOut(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback)
        : WaveOut(format), AlsaStream(pcm, format, std::move(callback), MM_WOM_DONE) {
        m_thread = std::thread([this] { Run(); });
    }

    ~AlsaWaveOut() override { DoClose(); }

protected:
    MMRESULT DoWrite(WAVEHDR& header) override {
        return IfOpen([&] {
            m_pending.push_back(&header);
            // With both queues empty the worker waits without a timeout, so a new block has to
            // wake it.
            m_wake.notify_all();
        });
    }

    MMRESULT DoReset() override {
        return IfOpen([&] {
            // Drop silences the device at once instead of letting it play out; prepare makes it
            // accept writes again.
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            ReturnAll();
            m_wake.notify_all();
        });
    }

    void DoClose() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                return;
            }
            // Set before the blocks go back, so that a callback trying to write gets an invalid
            // handle error instead of refilling the queues.
            m_closed = true;
            snd_pcm_drop(m_pcm);
            ReturnAll();
            m_wake.notify_all();
        }
        EndWorker();
    }

private:
    // endFrame is m_framesWritten as it stood after the block's last frame; the block is played
    // once Consumed reaches it.
    struct Written {
        WAVEHDR* header;
        uint64_t endFrame;
    };

    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_closed) {
            WriteSome();
            ReturnPlayed();
            if (m_pending.empty() && m_written.empty()) {
                m_wake.wait(lock);
            } else {
                m_wake.wait_for(lock, kPollInterval);
            }
        }
    }

    // Frames the device has played of those written since the last reset.
    uint64_t Consumed() {
        if (m_paced) {
            auto elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_pacedStart).count();
            // At 8000 Hz, 250 ms add 2000 frames to the base. The cap below keeps the clock from
            // playing more than was written.
            uint64_t played = m_pacedBase + static_cast<uint64_t>(elapsedUs) * m_rate / 1000000;
            return std::min(played, m_framesWritten);
        }
        if (snd_pcm_state(m_pcm) == SND_PCM_STATE_XRUN) {
            // Ran dry: everything written has been played.
            snd_pcm_prepare(m_pcm);
            return m_framesWritten;
        }
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(m_pcm, &delay) < 0) {
            return m_framesWritten;
        }
        // The delay is what is still to be heard: 5000 frames written with a delay of 1200 means
        // 3800 played.
        uint64_t queued = static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(0, delay));
        return m_framesWritten - std::min(queued, m_framesWritten);
    }

    // Writes until the device is full or nothing is pending. After an error m_offset has not
    // moved, so the next pass tries the same frames again.
    void WriteSome() {
        while (!m_pending.empty()) {
            WAVEHDR* h = m_pending.front();
            // Only whole frames are written. A block with less than one frame left is finished
            // without its last bytes.
            uint64_t remaining = (h->dwBufferLength - m_offset) / m_frameBytes;
            if (remaining == 0) {
                FinishFront();
                continue;
            }
            // The null device is given the rest of the block in one go; Consumed spreads it over
            // time afterwards.
            snd_pcm_sframes_t room =
                m_paced ? static_cast<snd_pcm_sframes_t>(remaining) : snd_pcm_avail_update(m_pcm);
            if (room < 0) {
                snd_pcm_recover(m_pcm, static_cast<int>(room), 1);
                break;
            }
            if (room == 0) {
                break;
            }
            snd_pcm_uframes_t frames = std::min<uint64_t>(remaining, static_cast<uint64_t>(room));
            const uint8_t* data = h->lpData + m_offset;
            // Silence is written in place of the data, frame for frame, so blocks come back at the
            // same pace. Frames already in the device are not affected.
            if (IsAppMuted()) {
                m_silence.assign(frames * m_frameBytes, m_silenceByte);
                data = m_silence.data();
            }
            // Otherwise the idle time would count as playing time, and a block written after a
            // pause of one second would lose its first second.
            if (m_paced && Consumed() == m_framesWritten) {
                // The device was idle: its clock starts again from here.
                m_pacedBase = m_framesWritten;
                m_pacedStart = Clock::now();
            }
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, frames);
            if (n == -EAGAIN) {
                break;
            }
            if (n < 0) {
                snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
                break;
            }
            m_offset += static_cast<uint32_t>(n) * m_frameBytes;
            m_framesWritten += static_cast<uint64_t>(n);
            if ((h->dwBufferLength - m_offset) < m_frameBytes) {
                FinishFront();
            }
        }
        // Short blocks may not fill the device up to its start threshold.
        if (!m_paced && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED && m_framesWritten > Consumed()) {
            snd_pcm_start(m_pcm);
        }
    }

    // Call this only after m_framesWritten includes the block's frames, since that count becomes
    // its end.
    void FinishFront() {
        m_written.push_back({m_pending.front(), m_framesWritten});
        m_pending.pop_front();
        m_offset = 0;
    }

    void ReturnPlayed() {
        if (m_written.empty()) {
            return;
        }
        uint64_t consumed = Consumed();
        // A callback may reset or close the device, so both the queue and m_closed are tested
        // again for each block.
        while (!m_written.empty() && m_written.front().endFrame <= consumed && !m_closed) {
            WAVEHDR* h = m_written.front().header;
            m_written.pop_front();
            Return(h);
        }
    }

    // Written blocks are older than pending ones, so this order gives them back as they came in.
    void ReturnAll() {
        while (!m_written.empty()) {
            WAVEHDR* h = m_written.front().header;
            m_written.pop_front();
            Return(h);
        }
        while (!m_pending.empty()) {
            WAVEHDR* h = m_pending.front();
            m_pending.pop_front();
            Return(h);
        }
        m_offset = 0;
        // With nothing written, Consumed gives 0 for the null device, so the next write restarts
        // its clock.
        m_framesWritten = 0;
        m_pacedBase = 0;
    }

    std::deque<WAVEHDR*> m_pending; // not yet fully handed to the device
    uint32_t m_offset = 0;          // bytes of the first pending block already written
    std::deque<Written> m_written;  // handed to the device, not yet played
    uint64_t m_framesWritten = 0;
    // Frames played before m_pacedStart.
    uint64_t m_pacedBase = 0;
    Clock::time_point m_pacedStart = Clock::now();
    std::vector<uint8_t> m_silence;
};

} // namespace

std::unique_ptr<WaveOut> MakeWaveOut(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback) {
    return std::make_unique<AlsaWaveOut>(pcm, format, std::move(callback));
}

} // namespace plat::alsa
