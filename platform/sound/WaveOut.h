#pragma once

#include "platform/sound/SoundTypes.h"
#include "platform/sound/WaveFormat.h"

#include <memory>
#include <string>

namespace plat {

// One open wave-out device. Blocks written to it are played in order and come back
// through the callback (MM_WOM_DONE, WHDR_DONE set) once the device has consumed
// them; Reset and Close return every block still queued at once. No callback runs
// after Close (or the destructor) has returned.
class WaveOut {
public:
    virtual ~WaveOut() = default;
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    // Devices of the current sound backend (see SoundBackend.h).
    static uint32_t GetNumDevs();
    // The device's product name; empty when there is no such device.
    static std::string GetDevName(uint32_t deviceId);
    // Whether the device would accept the format, without opening it.
    static MMRESULT Query(uint32_t deviceId, const WAVEFORMATEX& format);
    // deviceId WAVE_MAPPER opens the default device.
    static MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOut>& out);

    MMRESULT PrepareHeader(WAVEHDR& header);
    // WAVERR_STILLPLAYING while the device still holds the block.
    MMRESULT UnprepareHeader(WAVEHDR& header);
    // WAVERR_UNPREPARED for a block that was not prepared.
    MMRESULT Write(WAVEHDR& header);
    MMRESULT Reset();
    void Close();

    const WAVEFORMATEX& Format() const { return m_format; }

protected:
    explicit WaveOut(const WAVEFORMATEX& format) : m_format(format) {}

    virtual MMRESULT DoWrite(WAVEHDR& header) = 0;
    virtual MMRESULT DoReset() = 0;
    virtual void DoClose() = 0;

private:
    WAVEFORMATEX m_format;
};

} // namespace plat
