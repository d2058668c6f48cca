#pragma once

#include "platform/sound/MixerTypes.h"
#include "platform/sound/SoundTypes.h"

#include <cstdint>
#include <memory>
#include <span>

namespace plat {

// One open mixer. Control values are 32-bit; a request names how many channels
// (1 for all channels at once) and items it covers, and the value span holds
// channels x items values.
class Mixer {
public:
    virtual ~Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    static uint32_t GetNumDevs();
    // The callback hears of every control change made through any handle of the
    // same mixer; it may be empty.
    static MMRESULT Open(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out);

    virtual MMRESULT GetDevCaps(MIXERCAPS& caps) = 0;
    virtual MMRESULT GetLineInfoByDestination(uint32_t destination, MIXERLINE& line) = 0;
    virtual MMRESULT GetLineInfoBySource(uint32_t destination, uint32_t source, MIXERLINE& line) = 0;
    virtual MMRESULT GetLineControlByType(uint32_t lineId, uint32_t controlType, MIXERCONTROL& control) = 0;
    virtual MMRESULT GetControlDetails(uint32_t controlId, uint32_t channels, uint32_t items,
                                       std::span<int32_t> values) = 0;
    virtual MMRESULT SetControlDetails(uint32_t controlId, uint32_t channels, uint32_t items,
                                       std::span<const int32_t> values) = 0;

protected:
    Mixer() = default;
};

} // namespace plat
