/*
 * Finds the command for a key by scanning the table in order, comparing the modifiers as one bit
 * mask.
 */
#include "ui/AcceleratorTable.h"

namespace ui {

int AcceleratorTable::Translate(int virtualKey, bool shift, bool control, bool alt) const
{
    if (virtualKey == 0) {
        return 0;
    }
    const uint8_t held = static_cast<uint8_t>((shift ? FSHIFT : 0) | (control ? FCONTROL : 0) | (alt ? FALT : 0));
    for (const Entry& entry : m_entries) {
        // FVIRTKEY is masked off because held never contains it.
        const uint8_t wanted = entry.flags & (FSHIFT | FCONTROL | FALT);
        if (entry.virtualKey == virtualKey && wanted == held) {
            return entry.commandId;
        }
    }
    return 0;
}

} // namespace ui
