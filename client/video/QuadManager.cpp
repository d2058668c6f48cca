#include "client/video/QuadManager.h"

bool CQuadManager::TakeStepIfDue(uint32_t nowTick) {
    if (m_bEnabled == 0 || m_nDwellSeconds <= 0) {
        return false;
    }
    const uint32_t dwellMs = static_cast<uint32_t>(m_nDwellSeconds) * 1000U;
    if (m_nNextDueTick == 0) {
        // Just enabled: the camera shown now gets its full dwell time first.
        m_nNextDueTick = nowTick + dwellMs;
        return false;
    }
    // Signed difference, so that the tick count wrapping around does not stall it.
    if (static_cast<int32_t>(nowTick - m_nNextDueTick) < 0) {
        return false;
    }
    m_nNextDueTick = nowTick + dwellMs;
    return true;
}
