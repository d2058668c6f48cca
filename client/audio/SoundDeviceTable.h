#pragma once

#include "platform/sound/WaveFormat.h"

#include <array>
#include <string>

// One usable sound device: its wave-in or wave-out device number and its name.
struct tagSOUNDDEVICE {
    int nId = -1;
    std::string strName; // at most kSoundDeviceNameChars - 1 bytes
};

inline constexpr int kMaxSoundDevices = 16;
inline constexpr size_t kSoundDeviceNameChars = 128;

// The inputs or the outputs the sound settings choose from. Names are what the
// settings store keeps, so a device is found again by its name, never by its
// number (which may change when devices come and go).
class CSoundDeviceTable {
public:
    // -1: not enumerated (an input table without a capture library).
    int Count() const { return m_nCount; }
    const tagSOUNDDEVICE& Entry(int index) const { return m_entries.at(static_cast<size_t>(index)); }

    // The id of the first entry with exactly this name; -1 when none has it.
    int FindId(const std::string& name) const;

    // Lists the wave-in (or wave-out) devices that accept the format, at most
    // kMaxSoundDevices of them.
    void FillInputs(const plat::WAVEFORMATEX& format);
    void FillOutputs(const plat::WAVEFORMATEX& format);

private:
    // Device: plat::WaveIn or plat::WaveOut.
    template <class Device> void Fill(const plat::WAVEFORMATEX& format);
    void Clear();
    void Add(int id, const std::string& name);

    int m_nCount = -1;
    std::array<tagSOUNDDEVICE, kMaxSoundDevices> m_entries;
};
