#pragma once

#include <cstdint>

// One camera sequence: a quadrant's (index 0..3) or the single view's.
class CQuadManager {
public:
    CQuadManager(int32_t index, bool single) : m_nIndex(index), m_bSingle(single ? 1 : 0) {}
    virtual ~CQuadManager() = default;

    // Kept for callers that restart or initialise a sequence; a sequence has
    // nothing to reset beyond its due tick, which the next step sets.
    void Restart() {}
    void Init() {}

    // True when the dwell time has passed since the last step (or the sequence
    // was just enabled); then the next step is due one dwell time later.
    bool TakeStepIfDue(uint32_t nowTick);

    int32_t m_nIndex;
    int32_t m_nDwellSeconds = 5;
    uint8_t m_bEnabled = 0;
    uint8_t m_bSingle;
    uint32_t m_nNextDueTick = 0;
};
