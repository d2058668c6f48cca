#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>
#include <vector>

// One block of captured sound waiting to be written: its own copy of the bytes.
class CSoundBlock {
public:
    CSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length, const plat::SYSTEMTIME* time)
        : m_nChannel(channel) {
        if (length > 0 && bytes) {
            m_data.assign(bytes, bytes + length);
        }
        if (time) {
            m_time = *time;
        }
    }
    virtual ~CSoundBlock() = default;

    const std::vector<uint8_t>& Data() const { return m_data; }
    uint32_t Channel() const { return m_nChannel; }
    const plat::SYSTEMTIME& Time() const { return m_time; }

private:
    std::vector<uint8_t> m_data;
    uint32_t m_nChannel = 0;
    plat::SYSTEMTIME m_time{};
};
