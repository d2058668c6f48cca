#pragma once

#include "platform/sound/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Source type one past the last source component type: no source line wanted,
// the destination line itself is used.
inline constexpr uint32_t MIXER_NO_SOURCE = 0x100B;

// Finds one control of one line of the first mixer (by the component types of a
// destination line and, optionally, of a source line connected to it, and by the
// control's type) and reads and writes its value. Every failure closes the mixer.
class CMixerBase {
public:
    CMixerBase() = default;
    virtual ~CMixerBase();
    CMixerBase(const CMixerBase&) = delete;
    CMixerBase& operator=(const CMixerBase&) = delete;

    // notify hears of changes to the mixer's controls (it may be empty).
    bool Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType,
              plat::MixerCallback notify);
    // Sizes the value buffer for the control found.
    bool InitMXDetails();
    // Reads all values of the control into the buffer.
    bool GetMXControlValue();
    // Writes the buffer's first channel to the control.
    bool SetMXControlValue();
    void CloseMixer();

    bool IsOpen() const { return m_hMixer != nullptr; }
    const std::string& GetDestinationName() const { return m_strDstLineName; }
    const std::string& GetLineName() const { return m_strLineName; }
    const std::string& GetLineShortName() const { return m_strLineShortName; }
    const plat::MIXERCONTROL& GetControl() const { return m_mxctrl; }

protected:
    std::string m_strDstLineName;
    std::string m_strLineName;
    std::string m_strLineShortName;
    std::unique_ptr<plat::Mixer> m_hMixer;
    plat::MIXERCONTROL m_mxctrl;
    uint32_t m_nChannels = 0;
    // The control details: channels and items covered, and their values.
    uint32_t m_nDetailChannels = 0;
    uint32_t m_nDetailItems = 0;
    std::vector<int32_t> m_values;
};
