#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

// An INI text in memory with the Windows profile rules: section and key names
// compare without regard to ASCII case, names and values are trimmed of
// spaces and tabs, the first of duplicate sections or keys wins, lines outside
// any section are ignored, CRLF and LF both read. Edits keep every other line
// (comments included) as it was. A parsed text looks its sections up through
// an index, so reading every section of a large text stays linear; edits drop
// the index and later look-ups scan the lines.
class IniFile {
public:
    IniFile() = default;
    static IniFile Parse(std::string_view text);

    // Reads a file; false (and an empty text) when it cannot be read.
    bool Load(const std::string& path);
    // Writes the text atomically (temporary file and rename).
    bool Save(const std::string& path) const;
    // The text with its original lines and the edits; new lines use the line
    // end found in the text (CRLF for a new text).
    std::string Text() const;

    bool HasSection(std::string_view section) const;
    // The raw value (trimmed, surrounding quotes kept); nullopt when missing.
    std::optional<std::string> GetValue(std::string_view section, std::string_view key) const;
    // The value as GetPrivateProfileString gives it: surrounding matching quotes
    // removed; the default (trailing blanks removed) when the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    // As GetPrivateProfileInt: the default for a missing or empty value, else
    // the leading number (sign, 0x/0o/0b prefixes), 0 when there is none.
    uint32_t GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    // Section names and the key names of one section, in file order.
    std::vector<std::string> SectionNames() const;
    // The section names in file order without copying them, and their number.
    void ForEachSectionName(const std::function<void(std::string_view)>& visit) const;
    size_t SectionCount() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    // "key=value" pairs of a section, in file order.
    std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view section) const;

    // Sets a key, adding the section at the end and the key at the end of its
    // section when missing; an existing key keeps its place and spelling.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // False when there was nothing to delete.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // Replaces the section's content by these entries, keeping (or adding) its
    // header; no entries leaves an empty section.
    void ReplaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& entries);

private:
    // Name and value are places in the line's text, so that a long text of
    // short lines costs little more than the text.
    struct Line {
        enum class Kind : uint8_t { Other, Section, Entry } kind = Kind::Other;
        std::string text; // the line as read or written, without its line end
        uint32_t nameAt = 0, nameLength = 0;   // section or key name (trimmed)
        uint32_t valueAt = 0, valueLength = 0; // entry value (trimmed)
        std::string_view Name() const { return std::string_view(text).substr(nameAt, nameLength); }
        std::string_view Value() const { return std::string_view(text).substr(valueAt, valueLength); }
        // Marks the part `part` of text (a view into it) as the name or value.
        void SetName(std::string_view part) { Place(part, nameAt, nameLength); }
        void SetValue(std::string_view part) { Place(part, valueAt, valueLength); }
        void Place(std::string_view part, uint32_t& at, uint32_t& length) const {
            at = static_cast<uint32_t>(part.data() - text.data());
            length = static_cast<uint32_t>(part.size());
        }
    };
    struct Range {
        size_t header = 0; // index of the section's header line
        size_t end = 0;    // one past its last line
    };

    static Line EntryLine(std::string_view name, std::string_view value);
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<size_t> FindEntry(const Range& range, std::string_view key) const;
    Range AppendSection(std::string_view section);
    size_t InsertPoint(const Range& range) const;
    void BuildIndex();
    void DropIndex();

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\r\n";
    bool m_endsWithLineEnd = true;
    // Lower-case section name -> header line of its first section; only
    // valid while m_indexed.
    std::unordered_map<std::string, size_t> m_sectionIndex;
    bool m_indexed = false;
};

} // namespace plat
