#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

// A program's texts by string id. The table is read from "id<TAB>text" lines
// (lines starting with '#' are comments; "\n" and "\t" in a text stand for a
// line end and a tab). A language file in the same form replaces texts by id.
class StringTable {
public:
    // Adds or replaces the texts of these lines; returns how many were read.
    size_t Load(std::string_view lines);
    // Loads a language file; false when it cannot be read.
    bool LoadLanguageFile(const std::string& path);

    bool Has(uint32_t id) const;
    // The text, or "" when the table has no such id.
    std::string Get(uint32_t id) const;
    void Clear() { m_texts.clear(); }

private:
    std::unordered_map<uint32_t, std::string> m_texts;
};

// The running program's table (each program loads its own at start).
StringTable& Strings();
inline std::string LoadString(uint32_t id)
{
    return Strings().Get(id);
}

} // namespace ui
