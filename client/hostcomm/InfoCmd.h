#pragma once

#include "client/hostcomm/InfoCmdItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A tagged-item command: u8 command code, u8 item count (low 8 bits), items.
// Built for sending with AddItem and Write, or parsed out of a received
// command packet.
class CInfoCmd {
public:
    // An empty command to be sent.
    explicit CInfoCmd(uint8_t code);
    // Parses received command data: `bytes` start at the item-count byte (the
    // byte after the code) and `length` counts them. The count byte is not
    // trusted; items are read until the bytes run out or an item does not fit.
    // The code is not taken from the bytes (the receiver has it already).
    CInfoCmd(const uint8_t* bytes, uint32_t length);
    // The same, with the item values left in `bytes` instead of copied: for
    // a large command handled at once, while its packet is still held.
    struct BorrowValues {};
    CInfoCmd(const uint8_t* bytes, uint32_t length, BorrowValues);
    virtual ~CInfoCmd() = default;

    CInfoCmd(const CInfoCmd&) = delete;
    CInfoCmd& operator=(const CInfoCmd&) = delete;

    uint8_t GetCode() const { return m_nCode; }

    // Appends an item (see CInfoCmdItem for how the value length is found).
    // False, and nothing added, for a type outside 1 to 8.
    bool AddItem(uint32_t tag, uint8_t type, const void* value, uint32_t length);

    // Bytes Write produces: 2 + every item's serialised size.
    uint32_t GetSize() const;
    // Writes code, item count and items at `dst` (GetSize bytes).
    void Write(uint8_t* dst) const;

    // Copies the value of the first item with `tag` into `dst`, at most
    // `capacity` bytes; false, and `dst` untouched, when there is none. The type
    // is not compared with the item's.
    bool GetItem(uint32_t tag, uint8_t type, void* dst, uint32_t capacity) const;
    // Value length of the first item with `tag`; 0 when there is none.
    uint32_t GetItemLength(uint32_t tag) const;
    // The first item with `tag` as text, up to its first NUL or its length;
    // false, and `text` untouched, when there is none or it is empty.
    bool GetString(uint32_t tag, std::string& text) const;

    // The first item with `tag`, or nullptr.
    const CInfoCmdItem* FindItem(uint32_t tag) const;
    const std::vector<std::unique_ptr<CInfoCmdItem>>& GetItems() const { return m_items; }

private:
    CInfoCmd(const uint8_t* bytes, uint32_t length, bool borrow);

    uint8_t m_nCode = 0;
    std::vector<std::unique_ptr<CInfoCmdItem>> m_items;
};
