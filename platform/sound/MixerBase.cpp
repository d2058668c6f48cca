/*
 * Walks the first mixer from destination line to source line to control, then keeps the open
 * handle, the control's description and a value buffer for later use. Init must succeed before
 * values can be read or written: it ends in InitMXDetails, which sizes the buffer that
 * GetMXControlValue fills and SetMXControlValue sends from. Closing the mixer also empties the
 * buffer, and both accessors refuse to run in that state.
 */
#include "platform/sound/MixerBase.h"

CMixerBase::~CMixerBase() {
    CloseMixer();
}

void CMixerBase::CloseMixer() {
    m_hMixer.reset();
    m_values.clear();
}

bool CMixerBase::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType,
                      plat::MixerCallback notify) {
    if (plat::Mixer::GetNumDevs() == 0) {
        return false;
    }
    CloseMixer();
    if (plat::Mixer::Open(0, std::move(notify), m_hMixer) != plat::MMSYSERR_NOERROR) {
        m_hMixer.reset();
        return false;
    }
    plat::MIXERCAPS caps;
    if (m_hMixer->GetDevCaps(caps) != plat::MMSYSERR_NOERROR) {
        CloseMixer();
        return false;
    }
    plat::MIXERLINE line;
    bool found = false;
    // The test of found stops the loop before another query can overwrite line, so a match is
    // still in it afterwards.
    for (uint32_t d = 0; d < caps.cDestinations && !found; ++d) {
        found = m_hMixer->GetLineInfoByDestination(d, line) == plat::MMSYSERR_NOERROR &&
                line.dwComponentType == destinationType;
    }
    if (!found) {
        CloseMixer();
        return false;
    }
    m_strDstLineName = line.szName;
    if (sourceType != MIXER_NO_SOURCE) {
        // The source queries below overwrite line, so the destination's index and connection count
        // are copied out first.
        uint32_t destination = line.dwDestination;
        uint32_t connections = line.cConnections;
        found = false;
        for (uint32_t s = 0; s < connections && !found; ++s) {
            found = m_hMixer->GetLineInfoBySource(destination, s, line) == plat::MMSYSERR_NOERROR &&
                    line.dwComponentType == sourceType;
        }
        if (!found) {
            CloseMixer();
            return false;
        }
    }
    m_nChannels = line.cChannels;
    m_strLineName = line.szName;
    m_strLineShortName = line.szShortName;
    if (line.cControls == 0 ||
        m_hMixer->GetLineControlByType(line.dwLineID, controlType, m_mxctrl) != plat::MMSYSERR_NOERROR) {
        CloseMixer();
        return false;
    }
    return InitMXDetails();
}

bool CMixerBase::InitMXDetails() {
    // A uniform control has one value for all channels: a mute on a stereo line needs one value
    // with the flag and two without it.
    m_nDetailChannels = (m_mxctrl.fdwControl & plat::MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : m_nChannels;
    switch (m_mxctrl.dwControlType & plat::MIXERCONTROL_CT_UNITS_MASK) {
    case plat::MIXERCONTROL_CT_UNITS_BOOLEAN:
    case plat::MIXERCONTROL_CT_UNITS_SIGNED:
    case plat::MIXERCONTROL_CT_UNITS_UNSIGNED:
    case plat::MIXERCONTROL_CT_UNITS_DECIBELS:
    case plat::MIXERCONTROL_CT_UNITS_PERCENT:
        break;
    default:
        CloseMixer();
        return false;
    }
    m_nDetailItems =
        (m_mxctrl.fdwControl & plat::MIXERCONTROL_CONTROLF_MULTIPLE) ? m_mxctrl.cMultipleItems : 1;
    m_values.assign(static_cast<size_t>(m_nDetailChannels) * m_nDetailItems, 0);
    return true;
}

bool CMixerBase::GetMXControlValue() {
    if (!m_hMixer || m_values.empty()) {
        return false;
    }
    return m_hMixer->GetControlDetails(m_mxctrl.dwControlID, m_nDetailChannels, m_nDetailItems, m_values) ==
           plat::MMSYSERR_NOERROR;
}

bool CMixerBase::SetMXControlValue() {
    if (!m_hMixer || m_values.empty()) {
        return false;
    }
    // One channel is passed whatever the buffer holds; a MixerModel handle copies it to every
    // channel of the control.
    return m_hMixer->SetControlDetails(m_mxctrl.dwControlID, 1, m_nDetailItems,
                                       std::span<const int32_t>(m_values).first(m_nDetailItems)) ==
           plat::MMSYSERR_NOERROR;
}
