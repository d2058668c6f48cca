/*
 * Builds and serialises tagged-item commands, and parses received ones into the same item list. A
 * sender calls AddItem repeatedly, allocates GetSize bytes and calls Write; a receiver constructs
 * the command from bytes and then looks values up by tag. The lookups go through FindItem, so the
 * first of several items with one tag wins.
 */
#include "client/hostcomm/InfoCmd.h"

#include <algorithm>
#include <cstring>

CInfoCmd::CInfoCmd(uint8_t code) : m_nCode(code) {}

CInfoCmd::CInfoCmd(const uint8_t* bytes, uint32_t length) : CInfoCmd(bytes, length, false) {}

CInfoCmd::CInfoCmd(const uint8_t* bytes, uint32_t length, BorrowValues) : CInfoCmd(bytes, length, true) {}

CInfoCmd::CInfoCmd(const uint8_t* bytes, uint32_t length, bool borrow) {
    if (bytes == nullptr || length == 0) {
        return;
    }
    uint32_t used = 0;
    for (;;) {
        // Cannot wrap: Parse returns at most the remaining count, so used stays within length - 1.
        // With length 14 and one 4-byte value, the first pass sees 13 bytes and uses 9 + 4 = 13;
        // the second sees 0 and stops.
        const uint32_t remaining = length - 1 - used;
        auto item = std::make_unique<CInfoCmdItem>();
        const uint32_t size = item->Parse(bytes + 1 + used, remaining, borrow);
        if (size == 0) {
            break;
        }
        m_items.push_back(std::move(item));
        used += size;
    }
}

bool CInfoCmd::AddItem(uint32_t tag, uint8_t type, const void* value, uint32_t length) {
    uint32_t valueLength = 0;
    // Called just to check the type; the item's constructor works the length out again.
    if (!CInfoCmdItem::ValueLengthForType(type, value, length, valueLength)) {
        return false;
    }
    m_items.push_back(std::make_unique<CInfoCmdItem>(tag, type, value, length));
    return true;
}

uint32_t CInfoCmd::GetSize() const {
    uint32_t size = 2;
    for (const auto& item : m_items) {
        size += item->GetSize();
    }
    return size;
}

void CInfoCmd::Write(uint8_t* dst) const {
    dst[0] = m_nCode;
    dst[1] = static_cast<uint8_t>(m_items.size());
    uint8_t* p = dst + 2;
    for (const auto& item : m_items) {
        item->Write(p);
        p += item->GetSize();
    }
}

const CInfoCmdItem* CInfoCmd::FindItem(uint32_t tag) const {
    for (const auto& item : m_items) {
        if (item->GetTag() == tag) {
            return item.get();
        }
    }
    return nullptr;
}

bool CInfoCmd::GetItem(uint32_t tag, uint8_t /*type*/, void* dst, uint32_t capacity) const {
    const CInfoCmdItem* item = FindItem(tag);
    if (item == nullptr) {
        return false;
    }
    // A value shorter than capacity leaves the rest of dst as it was, which the CopyItem functions
    // rely on.
    const uint32_t count = std::min(item->GetLength(), capacity);
    if (count > 0 && dst != nullptr) {
        std::memcpy(dst, item->GetValue(), count);
    }
    return true;
}

uint32_t CInfoCmd::GetItemLength(uint32_t tag) const {
    const CInfoCmdItem* item = FindItem(tag);
    return item != nullptr ? item->GetLength() : 0;
}

bool CInfoCmd::GetString(uint32_t tag, std::string& text) const {
    const CInfoCmdItem* item = FindItem(tag);
    if (item == nullptr || item->GetLength() == 0) {
        return false;
    }
    const char* value = reinterpret_cast<const char*>(item->GetValue());
    const size_t length = item->GetLength();
    // The search is bounded by the item's length, so a text without a NUL is taken whole. The
    // bytes "ab", NUL, "cd" give "ab".
    const void* nul = std::memchr(value, 0, length);
    text.assign(value, nul != nullptr ? static_cast<const char*>(nul) - value : length);
    return true;
}
