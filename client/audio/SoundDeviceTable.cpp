/*
 * Fills a fixed table with the wave devices that accept a given format, in device-number order,
 * and finds a device's number again by its stored name.
 */
#include "client/audio/SoundDeviceTable.h"

#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"

namespace {

// Cut to the table's name size without splitting a UTF-8 character.
std::string FitName(const std::string& name) {
    if (name.size() < kSoundDeviceNameChars) {
        return name;
    }
    // For a 130-byte name with a two-byte character at 126 and 127, end starts at 127, meets a
    // continuation byte and steps to 126, which drops the whole character.
    size_t end = kSoundDeviceNameChars - 1;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

} // namespace

int CSoundDeviceTable::FindId(const std::string& name) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (m_entries[static_cast<size_t>(i)].strName == name) {
            return m_entries[static_cast<size_t>(i)].nId;
        }
    }
    return -1;
}

void CSoundDeviceTable::Clear() {
    m_entries.fill(tagSOUNDDEVICE{});
    m_nCount = 0;
}

void CSoundDeviceTable::Add(int id, const std::string& name) {
    if (m_nCount >= kMaxSoundDevices) {
        return;
    }
    m_entries[static_cast<size_t>(m_nCount)] = {id, FitName(name)};
    ++m_nCount;
}

void CSoundDeviceTable::FillInputs(const plat::WAVEFORMATEX& format) {
    Fill<plat::WaveIn>(format);
}

void CSoundDeviceTable::FillOutputs(const plat::WAVEFORMATEX& format) {
    Fill<plat::WaveOut>(format);
}

template <class Device> void CSoundDeviceTable::Fill(const plat::WAVEFORMATEX& format) {
    // Moves the count from its initial -1 to 0, so Add gets a valid index and a fill that accepts
    // no device reads as 0.
    Clear();
    uint32_t devices = Device::GetNumDevs();
    for (uint32_t i = 0; i < devices; ++i) {
        if (Device::Query(i, format) == plat::MMSYSERR_NOERROR) {
            Add(static_cast<int>(i), Device::GetDevName(i));
        }
    }
}
