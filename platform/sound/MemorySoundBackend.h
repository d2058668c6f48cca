#pragma once

#include "platform/sound/SoundBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plat {

// Sound devices that live in memory, for tests: a wave-in device records what the
// test fed it (silence after that), a wave-out device keeps everything it played,
// and nothing moves until the test advances the device clock. Device callbacks run
// on the thread that advances the clock (or calls Reset/Close).
class MemorySoundBackend : public SoundBackend {
public:
    struct Options {
        std::vector<std::string> waveOutDevices{"Memory Speakers"};
        std::vector<std::string> waveInDevices{"Memory Microphone"};
        // Formats the devices take; empty: PCM, 8 or 16 bits, one or two channels.
        std::function<bool(const WAVEFORMATEX&)> accepts;
        // Whether there is a mixer, and which source lines its speakers line has:
        // the wave-out source's mute is the program's own mute, the line-in
        // source's mute a value of this backend.
        bool mixer = true;
        bool waveOutSource = true;
        bool lineInSource = true;
    };

    MemorySoundBackend();
    explicit MemorySoundBackend(Options options);
    ~MemorySoundBackend() override;

    // Moves the device clock: every open wave-out device plays and every started
    // wave-in device records that much sound.
    void AdvanceMs(uint32_t ms);
    // Sound that the wave-in device records next.
    void FeedCapture(uint32_t deviceId, std::span<const uint8_t> bytes);
    // Everything the wave-out device has played (silence while the program was muted).
    std::vector<uint8_t> Played(uint32_t deviceId) const;
    // Wave-out opens so far, and devices open now.
    int WaveOutOpenCount() const;
    int OpenWaveOutCount() const;
    int OpenWaveInCount() const;
    // Wave-in devices recording now, and the buffers they hold.
    int StartedWaveInCount() const;
    size_t QueuedWaveInBuffers() const;
    // Blocks written to wave-out devices and not yet returned.
    size_t QueuedWaveOutBlocks() const;

    bool LineInMuted() const;
    // A change made elsewhere: open mixers are told.
    void SetLineInMuted(bool muted);

    std::vector<std::string> WaveOutDevices() override;
    std::vector<std::string> WaveInDevices() override;
    MMRESULT QueryWaveOut(uint32_t deviceId, const WAVEFORMATEX& format) override;
    MMRESULT OpenWaveOut(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOut>& out) override;
    MMRESULT QueryWaveIn(uint32_t deviceId, const WAVEFORMATEX& format) override;
    MMRESULT OpenWaveIn(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveIn>& out) override;
    uint32_t MixerCount() override;
    MMRESULT OpenMixer(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out) override;

    struct State;

private:
    MMRESULT Check(uint32_t& deviceId, size_t deviceCount, const WAVEFORMATEX& format) const;

    Options m_options;
    std::shared_ptr<State> m_state;
};

} // namespace plat
