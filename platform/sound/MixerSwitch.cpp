/*
 * Ties one item of a mixer control to an on/off state, optionally mirrored in a check box. Init
 * chooses the item, opens the mixer through the base class and reads the first value. A click
 * flips the buffered value and writes it, while a change notice reads the control again and
 * updates the box and m_nState.
 */
#include "platform/sound/MixerSwitch.h"

bool CMixerSwitch::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType,
                        uint32_t itemIndex, bool bindToWindow) {
    m_bBindToWindow = bindToWindow;
    if (bindToWindow) {
        if (m_pButton == nullptr || !m_pButton->HasWindow()) {
            return false;
        }
        // The box stays disabled until a value has been read, so a failure below leaves it greyed.
        m_pButton->Enable(false);
    }
    uint32_t controlClass = controlType & plat::MIXERCONTROL_CT_CLASS_MASK;
    if (controlClass == plat::MIXERCONTROL_CT_CLASS_LIST) {
        m_nItem = itemIndex;
    } else if (controlClass == plat::MIXERCONTROL_CT_CLASS_SWITCH) {
        m_nItem = 0;
    } else {
        return false;
    }
    // Change notices go to the check box's window; without one there are none.
    plat::MixerCallback notify;
    if (bindToWindow) {
        notify = [this](uint32_t message, uint32_t controlId) {
            if (message == plat::MM_MIXM_CONTROL_CHANGE) {
                OnMixerControlChange(controlId);
            }
        };
    }
    if (!CMixerBase::Init(destinationType, sourceType, controlType, std::move(notify))) {
        return false;
    }
    // The item index can be checked only now, because the item count comes from the control just
    // found.
    if ((m_mxctrl.fdwControl & plat::MIXERCONTROL_CONTROLF_MULTIPLE) && m_nItem >= m_nDetailItems) {
        CloseMixer();
        return false;
    }
    if (!GetMXControlValue()) {
        return true;
    }
    if (bindToWindow) {
        m_pButton->Enable(true);
        m_pButton->SetCheck(*ItemValue() != 0);
    }
    m_nState = *ItemValue();
    return true;
}

int32_t* CMixerSwitch::ItemValue() {
    return &m_values[m_nItem];
}

void CMixerSwitch::OnClicked() {
    if (!IsOpen() || m_values.empty()) {
        return;
    }
    int32_t* value = ItemValue();
    *value = *value == 0 ? 1 : 0;
    // Only the buffer and the control change here; m_nState follows when a change notice reads the
    // value back.
    SetMXControlValue();
}

void CMixerSwitch::OnMixerControlChange(uint32_t controlId) {
    if (!IsOpen() || controlId != m_mxctrl.dwControlID || !GetMXControlValue()) {
        return;
    }
    if (m_bBindToWindow && m_pButton != nullptr) {
        m_pButton->SetCheck(*ItemValue() != 0);
    }
    m_nState = *ItemValue();
}

void SetWaveOutMute(bool mute) {
    CMixerSwitch sw;
    if (!sw.Init(plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, plat::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                 plat::MIXERCONTROL_CONTROLTYPE_MUTE, 0, false)) {
        return;
    }
    // With mute true, state 0 gives true == true and toggles, while state 1 gives false == true
    // and leaves the line alone.
    if ((sw.GetState() == 0) == mute) {
        sw.OnClicked();
    }
}
