#pragma once

#include <cstdint>
#include <memory>

// One PTZ command a host sent for one of its cameras, held from the session's
// worker thread until the PTZ page hands it to the PTZ control.
struct CPTZCmd {
    uint32_t m_nCmd = 0;               // command code
    uint32_t m_nID = 0;                // camera ID
    std::unique_ptr<char[]> m_pszData; // owned copy of the text, NUL-terminated

    // Copies the text; a null text is taken as empty.
    CPTZCmd(uint32_t cmd, uint32_t id, const char* text);
    virtual ~CPTZCmd() = default;

    CPTZCmd(const CPTZCmd&) = delete;
    CPTZCmd& operator=(const CPTZCmd&) = delete;
};
