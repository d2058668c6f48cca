/*
 * Stores a host's counts outside group mode, limited so that 80 cameras become 64.
 */
#include "client/view/DeskCounts.h"

#include <algorithm>

bool CDeskCounts::TakeHostCounts(bool groupMode, int cameras, int outputs) {
    if (groupMode) {
        return false;
    }
    m_nCameraCount = std::clamp(cameras, 0, kMaxCameras);
    m_nOutputCount = std::clamp(outputs, 0, 16);
    return true;
}
