/*
 * Builds the command with its own copy of the text, so the caller's buffer need not outlive it.
 */
#include "client/video/PTZCmd.h"

#include <cstring>

CPTZCmd::CPTZCmd(uint32_t cmd, uint32_t id, const char* text) : m_nCmd(cmd), m_nID(id) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    m_pszData = std::make_unique<char[]>(length + 1);
    if (length > 0) {
        std::memcpy(m_pszData.get(), text, length);
    }
    m_pszData[length] = '\0';
}
