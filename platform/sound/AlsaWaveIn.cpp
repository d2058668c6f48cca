/*
 * Records from an ALSA device into the caller's buffers on a worker thread. Buffers wait in a
 * queue; while capture is started, the worker looks at the device every poll interval, reads the
 * frames that are there into the front buffer and hands each full one back through the callback.
 * The worker and the calling threads share one recursive mutex, which stays held during callbacks,
 * so a callback may call the device again from the same thread. Stop gives back only a partly
 * filled front buffer, while reset and close give back the whole queue.
 */
#include "platform/sound/AlsaStream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::alsa {

namespace {

class AlsaWaveIn : public WaveIn, private AlsaStream {
public:
    // The thread starts in the body, once the base classes and the queue are built, because Run
    // uses them at once.
    AlsaWaveIn(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback)
        : WaveIn(format), AlsaStream(pcm, format, std::move(callback), MM_WIM_DATA) {
        m_thread = std::thread([this] { Run(); });
    }

    ~AlsaWaveIn() override { DoClose(); }

protected:
    // No wake is needed: a started worker polls anyway, and a stopped one has no use for the
    // buffer yet.
    MMRESULT DoAddBuffer(WAVEHDR& header) override {
        return IfOpen([&] { m_queue.push_back(&header); });
    }

    MMRESULT DoStart() override {
        return IfOpen([&] {
            // Starting twice is harmless: a running capture keeps its frame count and clock.
            if (!m_started) {
                m_started = true;
                m_framesRead = 0;
                m_pacedStart = Clock::now();
                snd_pcm_start(m_pcm);
                // A stopped worker waits without a timeout, so it would sleep on without this.
                m_wake.notify_all();
            }
        });
    }

    MMRESULT DoStop() override {
        return IfOpen([&] {
            Halt();
            // The buffer being filled comes back with what it holds.
            if (!m_queue.empty() && m_queue.front()->dwBytesRecorded > 0) {
                WAVEHDR* h = m_queue.front();
                // Taken off the queue before the callback runs, so that the callback can add the
                // same buffer again.
                m_queue.pop_front();
                Return(h);
            }
        });
    }

    MMRESULT DoReset() override {
        return IfOpen([&] {
            Halt();
            ReturnAll();
        });
    }

    void DoClose() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                return;
            }
            Halt();
            ReturnAll();
            m_closed = true;
            m_wake.notify_all();
        }
        // Outside the lock, because the worker needs the mutex to leave its wait and see m_closed;
        // joining while holding it would deadlock.
        EndWorker();
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_closed) {
            if (m_started) {
                ReadSome();
                m_wake.wait_for(lock, kPollInterval);
            } else {
                m_wake.wait(lock);
            }
        }
    }

    // Drop throws away frames not yet read, and prepare leaves the device ready for the next
    // start.
    void Halt() {
        if (m_started) {
            m_started = false;
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
        }
    }

    // Recovery from an overrun leaves the device prepared but not running, so capture has to be
    // started again.
    void Restart(int error) {
        snd_pcm_recover(m_pcm, error, 1);
        snd_pcm_start(m_pcm);
    }

    // Reads until the device has no more frames. m_started is tested on each turn because a
    // callback made from here may stop the capture.
    void ReadSome() {
        while (m_started) {
            snd_pcm_sframes_t avail;
            if (m_paced) {
                auto elapsedUs =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_pacedStart)
                        .count();
                // At 8000 Hz, 25 ms after the start 200 frames are due; with 120 already read, 80
                // are available. The min keeps the unsigned difference from wrapping.
                uint64_t due = static_cast<uint64_t>(elapsedUs) * m_rate / 1000000;
                avail = static_cast<snd_pcm_sframes_t>(due - std::min(due, m_framesRead));
            } else {
                avail = snd_pcm_avail_update(m_pcm);
            }
            if (avail < 0) {
                Restart(static_cast<int>(avail));
                return;
            }
            if (avail == 0) {
                return;
            }
            WAVEHDR* h = m_queue.empty() ? nullptr : m_queue.front();
            uint8_t* to;
            uint64_t room;
            if (h) {
                to = h->lpData + h->dwBytesRecorded;
                room = (h->dwBufferLength - h->dwBytesRecorded) / m_frameBytes;
                // A buffer too small for one frame goes back at once; it could never be filled and
                // would block the queue.
                if (room == 0) {
                    m_queue.pop_front();
                    Return(h);
                    continue;
                }
            } else {
                // No buffer given: the sound is read and dropped, as a device that
                // runs out of buffers loses it.
                m_scratch.resize(4096 * m_frameBytes);
                to = m_scratch.data();
                room = 4096;
            }
            snd_pcm_uframes_t frames = std::min<uint64_t>(room, static_cast<uint64_t>(avail));
            snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, to, frames);
            if (n == -EAGAIN) {
                return;
            }
            if (n < 0) {
                Restart(static_cast<int>(n));
                return;
            }
            if (m_paced) {
                // The null device leaves the buffer as it was: it records silence.
                std::memset(to, m_silenceByte, static_cast<size_t>(n) * m_frameBytes);
            }
            m_framesRead += static_cast<uint64_t>(n);
            if (h) {
                h->dwBytesRecorded += static_cast<uint32_t>(n) * m_frameBytes;
                // Full means that no whole frame fits: with 2-byte frames a 1001-byte buffer comes
                // back holding 1000.
                if (h->dwBufferLength - h->dwBytesRecorded < m_frameBytes) {
                    m_queue.pop_front();
                    Return(h);
                }
            }
        }
    }

    void ReturnAll() {
        while (!m_queue.empty()) {
            WAVEHDR* h = m_queue.front();
            m_queue.pop_front();
            Return(h);
        }
    }

    bool m_started = false;
    std::deque<WAVEHDR*> m_queue;
    // Counted since the last start, including frames dropped for want of a buffer.
    uint64_t m_framesRead = 0;
    Clock::time_point m_pacedStart = Clock::now();
    std::vector<uint8_t> m_scratch;
};

} // namespace

// The returned object takes over pcm. Its worker is already running but reads nothing before the
// start.
std::unique_ptr<WaveIn> MakeWaveIn(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback) {
    return std::make_unique<AlsaWaveIn>(pcm, format, std::move(callback));
}

} // namespace plat::alsa
