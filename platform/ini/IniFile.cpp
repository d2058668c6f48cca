/*
 * Keeps an INI text as a list of its lines, so that a change rewrites only the lines it concerns
 * and comments, blank lines and order survive a save. Parse sorts the lines into sections, entries
 * and the rest, and Text joins them again. Reads and edits go through FindSection and FindEntry,
 * where names are compared without case and the first of equal names wins. The section index holds
 * line numbers, so an edit that adds or removes lines drops it first, and searches then walk the
 * lines instead.
 */
#include "platform/ini/IniFile.h"

#include <algorithm>

#include "platform/file/FileSystem.h"
#include "platform/file/TempFile.h"
#include "platform/text/AsciiCase.h"

#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

// A carriage return counts as blank because Parse leaves a lone one in the line; a last line
// "a=1\r" without a line feed still reads as "1".
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return EqualsNoCase(a, b);
}

// Takes off one matching pair only: "a" in double quotes gives a, while a value with different
// quotes at its two ends stays whole. The size check keeps a single quote character from serving
// as both ends.
std::string StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // Larger than every base in use, so the caller's digit >= base test ends the number here too.
    return 99;
}

// The number reading that Windows applies to profile integers: leading
// blanks, a sign, an optional 0x/0o/0b base prefix, then digits up to the
// first that does not belong; no digits is 0. Wraps like the 32-bit original.
uint32_t ReadProfileNumber(std::string_view s) {
    size_t i = 0;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // skipped as blanks.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    uint32_t base = 10;
    // Needs a character after the 0, so a plain "0" stays decimal. "0x" with nothing behind it
    // passes the prefix, finds no digits and gives 0.
    if (i + 1 < s.size() && s[i] == '0') {
        const char p = s[i + 1];
        if (p == 'x' || p == 'X') {
            base = 16;
        } else if (p == 'o' || p == 'O') {
            base = 8;
        } else if (p == 'b' || p == 'B') {
            base = 2;
        }
        if (base != 10) {
            i += 2;
        }
    }
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = DigitValue(s[i]);
        if (digit >= static_cast<int>(base)) {
            break;
        }
        // Unsigned arithmetic makes overflow well defined: "4294967297" gives 1. The sign is
        // applied last, so "-0x10" reads 16 and returns 4294967280.
        value = value * base + static_cast<uint32_t>(digit);
    }
    return negative ? 0u - value : value;
}

// A line break inside a name or value would start a new line of the file and
// could forge keys or sections (values may come from hosts or other files).
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

} // namespace

// Every line is kept, including those that are neither a section nor an entry; such a line has
// just its text and takes no part in lookups. An entry before the first section header belongs to
// no section and is treated that way too.
IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    // One line end serves the whole text: a single CRLF anywhere makes Text write CRLF throughout,
    // and a text without line breaks gets CRLF for lines added later.
    ini.m_lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n"
                    : text.find('\n') != std::string_view::npos ? "\n"
                                                                : "\r\n";
    // Remembered apart from the lines because "a\n" and "a" both parse to one line. Empty text
    // counts as ended.
    ini.m_endsWithLineEnd = text.empty() || text.back() == '\n';
    bool inSection = false;
    // One allocation for the lines: a long text must not be copied as it grows.
    ini.m_lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        if (!last && !raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1); // CRLF; a lone CR stays part of the line
        }

        Line line;
        // Set before the parsing below, because trimmed and the pieces cut from it are views into
        // this string.
        line.text = std::string(raw);
        const std::string_view trimmed = Trim(line.text);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // The last bracket closes the name, so "[a]b]" is the section "a]b" and text after
            // that bracket is ignored. Without a closing bracket the rest of the line is the name.
            const size_t close = trimmed.rfind(']');
            const std::string_view inner =
                close == std::string_view::npos ? trimmed.substr(1) : trimmed.substr(1, close - 1);
            line.kind = Line::Kind::Section;
            line.SetName(Trim(inner));
            inSection = true;
        } else if (inSection && !trimmed.empty() && trimmed.front() != ';') {
            // The first equals sign splits the line: "k=a=b" is key "k" with value "a=b".
            const size_t eq = trimmed.find('=');
            if (eq != std::string_view::npos) {
                line.kind = Line::Kind::Entry;
                line.SetName(Trim(trimmed.substr(0, eq)));
                line.SetValue(Trim(trimmed.substr(eq + 1)));
            }
        }
        ini.m_lines.push_back(std::move(line));
    }
    ini.BuildIndex();
    return ini;
}

// Maps each lower-case section name to the line of its header. FindSection must lower the wanted
// name the same way, or indexed and linear searches would disagree.
void IniFile::BuildIndex() {
    m_sectionIndex.clear();
    m_sectionIndex.reserve(static_cast<size_t>(std::count_if(
        m_lines.begin(), m_lines.end(), [](const Line& line) { return line.kind == Line::Kind::Section; })));
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section) {
            m_sectionIndex.emplace(LowerAscii(std::string(m_lines[i].Name())), i); // the first one wins
        }
    }
    m_indexed = true;
}

void IniFile::DropIndex() {
    m_indexed = false;
    m_sectionIndex.clear();
}

// The object is emptied first, so after a failed open or read it holds no lines rather than the
// earlier content.
bool IniFile::Load(const std::string& path) {
    *this = IniFile();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string text;
    const bool ok = ReadAllFromFd(fd, text);
    ::close(fd);
    if (!ok) {
        return false;
    }
    *this = Parse(text);
    return true;
}

bool IniFile::Save(const std::string& path) const {
    // New files are private: exchange texts carry passwords.
    return AtomicWriteFile(path, Text(), 0600);
}

std::string IniFile::Text() const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        // The last line gets a line end only if the flag asks for one, so "a\nb" comes back
        // without a final break.
        if (i + 1 < m_lines.size() || m_endsWithLineEnd) {
            text += m_lineEnd;
        }
    }
    return text;
}

// The range runs from the header line up to, but not including, the next header or the end of the
// lines. It holds line numbers, so it goes stale once lines are added or removed before or inside
// it.
std::optional<IniFile::Range> IniFile::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    const auto rangeFrom = [this](size_t header) {
        size_t end = header + 1;
        while (end < m_lines.size() && m_lines[end].kind != Line::Kind::Section) {
            ++end;
        }
        return Range{header, end};
    };
    if (m_indexed) {
        const auto found = m_sectionIndex.find(LowerAscii(std::string(wanted)));
        if (found == m_sectionIndex.end()) {
            return std::nullopt;
        }
        return rangeFrom(found->second);
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section && SameName(m_lines[i].Name(), wanted)) {
            return rangeFrom(i);
        }
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::FindEntry(const Range& range, std::string_view key) const {
    const std::string_view wanted = Trim(key);
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry && SameName(m_lines[i].Name(), wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

// A "name=value" line as written: the value is kept as given, its trimmed form
// is what reads see.
IniFile::Line IniFile::EntryLine(std::string_view name, std::string_view value) {
    Line line;
    line.kind = Line::Kind::Entry;
    line.text = std::string(name) + "=" + std::string(value);
    const std::string_view text = line.text;
    line.SetName(text.substr(0, name.size()));
    line.SetValue(Trim(text.substr(name.size() + 1)));
    return line;
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

// Returns the value with its quotes still on; GetString is the one that strips them. An absent
// section and an absent key both give nullopt.
std::optional<std::string> IniFile::GetValue(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) {
        return std::nullopt;
    }
    const auto entry = FindEntry(*range, key);
    if (!entry) {
        return std::nullopt;
    }
    return std::string(m_lines[*entry].Value());
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    // A key that is present but empty returns an empty string here, not the default.
    if (const auto value = GetValue(section, key)) {
        return StripQuotes(*value);
    }
    while (!defaultValue.empty() && defaultValue.back() == ' ') {
        defaultValue.remove_suffix(1);
    }
    return std::string(defaultValue);
}

// The default stands in for an absent or empty value, also one of just two quotes. Text without
// digits, such as "abc", is a value and gives 0. A negative default wraps, so -1 returns
// 4294967295.
uint32_t IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string value = GetString(section, key, "");
    if (value.empty()) {
        return static_cast<uint32_t>(defaultValue);
    }
    return ReadProfileNumber(value);
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : m_lines) {
        if (line.kind == Line::Kind::Section) {
            names.emplace_back(line.Name());
        }
    }
    return names;
}

// Repeated sections are visited once per header, in file order. The visitor must not add or remove
// lines, since m_lines is being walked.
void IniFile::ForEachSectionName(const std::function<void(std::string_view)>& visit) const {
    for (const auto& line : m_lines) {
        if (line.kind == Line::Kind::Section) {
            visit(line.Name());
        }
    }
}

size_t IniFile::SectionCount() const {
    size_t count = 0;
    ForEachSectionName([&](std::string_view) { ++count; });
    return count;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& entry : SectionEntries(section)) {
        names.push_back(std::move(entry.first));
    }
    return names;
}

// Lists repeated keys each time they occur, although GetValue sees just the first. A missing
// section and one without entries both give an empty list.
std::vector<std::pair<std::string, std::string>> IniFile::SectionEntries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (const auto range = FindSection(section)) {
        for (size_t i = range->header + 1; i < range->end; ++i) {
            if (m_lines[i].kind == Line::Kind::Entry) {
                entries.emplace_back(m_lines[i].Name(), m_lines[i].Value());
            }
        }
    }
    return entries;
}

IniFile::Range IniFile::AppendSection(std::string_view section) {
    DropIndex();
    // A blank line between sections, as Windows leaves it.
    if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) {
        m_lines.push_back(Line{});
    }
    Line header;
    header.kind = Line::Kind::Section;
    header.text = "[" + std::string(Trim(section)) + "]";
    header.SetName(std::string_view(header.text).substr(1, header.text.size() - 2));
    m_lines.push_back(std::move(header));
    // The header is now the last line and needs a line end, even if the text before had none.
    m_endsWithLineEnd = true;
    return Range{m_lines.size() - 1, m_lines.size()};
}

// New keys go right after the last entry, or after the header if there is none. With the header at
// 0, an entry at 1, a blank line at 2 and the next header at 3, the result is 2, so the separating
// blank line stays behind the new key.
size_t IniFile::InsertPoint(const Range& range) const {
    size_t point = range.header + 1;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (m_lines[i].kind == Line::Kind::Entry) {
            point = i + 1;
        }
    }
    return point;
}

void IniFile::SetValue(std::string_view sectionText, std::string_view keyText, std::string_view valueText) {
    const std::string section = OneLine(sectionText);
    const std::string key = OneLine(keyText);
    const std::string value = OneLine(valueText);
    auto range = FindSection(section);
    if (!range) {
        range = AppendSection(section);
    }
    if (const auto entry = FindEntry(*range, key)) {
        // Keeps the key's spelling from the file but not its spacing: setting "key" to 2 turns
        // "Key = 1" into "Key=2". The number of lines is unchanged, so the index stays valid.
        Line replaced = EntryLine(m_lines[*entry].Name(), value);
        m_lines[*entry] = std::move(replaced);
        return;
    }
    DropIndex();
    const size_t at = InsertPoint(*range);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), EntryLine(Trim(key), value));
    // The insertion has already happened, so this asks whether the new line is the last one.
    if (at == m_lines.size() - 1) {
        m_endsWithLineEnd = true;
    }
}

// Removes the first match only; a later line with the same key then becomes the one that reads
// find.
bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    const auto range = FindSection(section);
    if (!range) {
        return false;
    }
    const auto entry = FindEntry(*range, key);
    if (!entry) {
        return false;
    }
    DropIndex();
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*entry));
    return true;
}

// Takes the header and everything up to the next header, comments and blank lines included. A
// second section of the same name stays and is found from then on.
bool IniFile::DeleteSection(std::string_view section) {
    const auto range = FindSection(section);
    if (!range) {
        return false;
    }
    DropIndex();
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

void IniFile::ReplaceSection(std::string_view sectionText,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string section = OneLine(sectionText);
    auto range = FindSection(section);
    if (!range) {
        range = AppendSection(section);
    }
    DropIndex();
    // Everything but the blank lines that separate it from the next section goes.
    size_t keepFrom = range->end;
    while (keepFrom > range->header + 1 && Trim(m_lines[keepFrom - 1].text).empty()) {
        --keepFrom;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header + 1),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    std::vector<Line> fresh;
    for (const auto& [keyText, valueText] : entries) {
        fresh.push_back(EntryLine(Trim(OneLine(keyText)), OneLine(valueText)));
    }
    // The erase began after the header, so its line number still holds and the new entries land
    // between it and the kept blank lines, in the order given.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header + 1), fresh.begin(),
                   fresh.end());
    m_endsWithLineEnd = true;
}

} // namespace plat
