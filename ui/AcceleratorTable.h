#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// Flags of an accelerator entry, with the product's values.
inline constexpr uint8_t FVIRTKEY = 0x01;
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;

// An accelerator table: keys (virtual key codes) with modifiers that stand
// for commands. An entry matches only with exactly its modifiers, so
// Ctrl+Shift+F2 does not run what Ctrl+F2 runs. The first matching entry wins.
class AcceleratorTable {
public:
    struct Entry {
        uint8_t flags = FVIRTKEY;
        int virtualKey = 0;
        int commandId = 0;
    };

    AcceleratorTable() = default;
    AcceleratorTable(std::initializer_list<Entry> entries) : m_entries(entries) {}

    void Add(uint8_t flags, int virtualKey, int commandId) { m_entries.push_back({flags, virtualKey, commandId}); }
    // The command of this key with these modifiers, or 0.
    int Translate(int virtualKey, bool shift, bool control, bool alt) const;
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace ui
