#pragma once

#include "platform/sound/SoundTypes.h"
#include "platform/sound/WaveFormat.h"

#include <memory>
#include <string>

namespace plat {

// One open wave-in device. Buffers added to it are filled in order while it is
// started and come back through the callback (MM_WIM_DATA, WHDR_DONE set,
// dwBytesRecorded filled) when full; Stop returns the partly filled current
// buffer, Reset and Close return every buffer. No callback runs after Close (or
// the destructor) has returned.
class WaveIn {
public:
    virtual ~WaveIn() = default;
    WaveIn(const WaveIn&) = delete;
    WaveIn& operator=(const WaveIn&) = delete;

    static uint32_t GetNumDevs();
    static std::string GetDevName(uint32_t deviceId);
    static MMRESULT Query(uint32_t deviceId, const WAVEFORMATEX& format);
    static MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveIn>& out);

    MMRESULT PrepareHeader(WAVEHDR& header);
    MMRESULT UnprepareHeader(WAVEHDR& header);
    MMRESULT AddBuffer(WAVEHDR& header);
    MMRESULT Start();
    MMRESULT Stop();
    MMRESULT Reset();
    void Close();

    const WAVEFORMATEX& Format() const { return m_format; }

protected:
    explicit WaveIn(const WAVEFORMATEX& format) : m_format(format) {}

    virtual MMRESULT DoAddBuffer(WAVEHDR& header) = 0;
    virtual MMRESULT DoStart() = 0;
    virtual MMRESULT DoStop() = 0;
    virtual MMRESULT DoReset() = 0;
    virtual void DoClose() = 0;

private:
    WAVEFORMATEX m_format;
};

} // namespace plat
