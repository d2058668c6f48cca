#pragma once

#include "platform/sound/MixerBase.h"

#include <cstdint>

// A switch bound to a switch or list control of a mixer line: it shows the
// control's value in a check box (when bound to one), toggles it on a click and
// follows changes made elsewhere. Without a check box it still reads and toggles
// the value (the playback dialog mutes the wave-out line that way).
class CMixerSwitch : public CMixerBase {
public:
    // The check box the switch shows itself in; the windowing layer provides it.
    class Button {
    public:
        virtual bool HasWindow() const = 0;
        virtual void Enable(bool enable) = 0;
        virtual void SetCheck(bool checked) = 0;

    protected:
        ~Button() = default;
    };

    explicit CMixerSwitch(Button* button = nullptr) : m_pButton(button) {}

    bool Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType, uint32_t itemIndex,
              bool bindToWindow);
    // Toggles the value (nothing when the mixer is not open).
    void OnClicked();
    // MM_MIXM_CONTROL_CHANGE of the mixer: follows the bound control's new value.
    // The check box's window delivers it on its own thread.
    void OnMixerControlChange(uint32_t controlId);
    // The check box's window is going: the mixer is closed.
    void OnDestroy() { CloseMixer(); }

    // The bound item's value as last read.
    int32_t GetState() const { return m_nState; }

private:
    int32_t* ItemValue();

    Button* m_pButton;
    uint32_t m_nItem = 0;
    int32_t m_nState = 0;
    bool m_bBindToWindow = false;
};

// Mutes (or unmutes) the program's wave-out line on the speakers, as the playback
// dialog does around its own sound: the line is toggled only when it is not
// already as asked. Nothing happens without a mixer or such a line.
void SetWaveOutMute(bool mute);
