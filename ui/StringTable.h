#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

// A program's texts by string id. The table is read from "id<TAB>text" lines
// (lines starting with '#' are comments; "\n" and "\t" in a text stand for a
// line end and a tab). A language file in the same form replaces texts by id.
//
// Many texts are formats (handed to a printf-like call with arguments). A
// language file's text must therefore keep its default's conversions, in
// order (width and flags may differ): one that does not is refused for that
// id, the default stays, and the id is listed in Refused(). So no format from
// a file reaches a formatting call with arguments it does not expect.
class StringTable {
public:
    // Adds or replaces the program's own texts; returns how many were read.
    size_t Load(std::string_view lines);
    // Replaces texts from a language file's lines; returns how many were taken.
    size_t LoadLanguage(std::string_view lines);
    // Loads a language file; false when it cannot be read.
    bool LoadLanguageFile(const std::string& path);

    bool Has(uint32_t id) const;
    // The text, or "" when the table has no such id.
    std::string Get(uint32_t id) const;
    // The text of id when it has fallback's conversions, else fallback: for
    // formats the layer brings itself (validation messages).
    std::string GetFormat(uint32_t id, const std::string& fallback) const;
    const std::vector<uint32_t>& Refused() const { return m_refused; }
    void Clear();

private:
    std::unordered_map<uint32_t, std::string> m_texts;
    std::unordered_map<uint32_t, std::string> m_defaults;
    std::vector<uint32_t> m_refused;
};

// The conversions of a format in order: printf's ("d", "ld", "*s", ...; flags,
// widths and precisions left out, "%%" skipped) and the class library's
// numbered inserts ("%1" ... "%9").
std::vector<std::string> ConversionsOf(std::string_view format);
bool SameConversions(std::string_view a, std::string_view b);

// Puts inserts[n - 1] where the text says %n (n = 1 to 9), as the class
// library's message formatting does; a number without an insert stays.
std::string FormatText(const std::string& text, std::initializer_list<std::string> inserts);

// The running program's table (each program loads its own at start).
StringTable& Strings();
inline std::string LoadString(uint32_t id)
{
    return Strings().Get(id);
}

} // namespace ui
