/*
 * Holds numbered texts read from lines of id, tab and text, and checks that translations keep the
 * printf conversions of the originals. Load fills both m_defaults and m_texts; LoadLanguage then
 * replaces entries in m_texts, comparing them with their defaults, so Load has to come first for
 * the check to work. Lookups read m_texts alone. FormatText stands apart and fills numbered
 * inserts into a text.
 */
#include "ui/StringTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace ui {

namespace {

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of a known escape are consumed, so an escaped backslash followed by n
        // stays a backslash and an n. An unknown escape or a final backslash is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == 't') {
                out += '\t';
                ++i;
                continue;
            }
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Calls take(id, text) for each well-formed line; returns how many there were.
size_t ParseLines(std::string_view lines, const std::function<bool(uint32_t, std::string)>& take)
{
    size_t count = 0;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        // Without the npos test, end + 1 would wrap to 0 and the last line would be read for ever.
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        uint32_t id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + tab, id);
        // The whole field before the tab must be a number that fits 32 bits: "12x" or " 12" skips
        // the line.
        if (ec != std::errc{} || ptr != line.data() + tab) {
            continue;
        }
        if (take(id, Unescape(line.substr(tab + 1)))) {
            ++count;
        }
    }
    return count;
}

bool In(const char* set, char c)
{
    // strchr also finds the terminating zero, so a zero character is ruled out first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

} // namespace

// Lists what the conversions consume, without width or flags: "%-5.2f of %ld" gives "f" and "ld",
// while "%%" gives nothing.
std::vector<std::string> ConversionsOf(std::string_view format)
{
    std::vector<std::string> conversions;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j >= format.size()) {
            conversions.emplace_back("%"); // a lone '%' at the end
            break;
        }
        if (format[j] == '%') {
            i = j;
            continue;
        }
        if (format[j] >= '1' && format[j] <= '9') {
            // Digits after '%' are a printf width when a conversion follows,
            // else a numbered insert ("between %1 and %2.").
            size_t k = j;
            while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) {
                ++k;
            }
            const bool precision = k + 1 < format.size() && format[k] == '.' &&
                                   (std::isdigit(static_cast<unsigned char>(format[k + 1])) || format[k + 1] == '*');
            // "%5.2f" is printf, since a digit follows the dot; in "%1 and %2." a space and a
            // final dot follow, so both are inserts. A number directly followed by one of these
            // letters counts as printf.
            const bool isPrintf = k < format.size() && (In("diouxXeEfFgGaAcspnhlLqjzt$", format[k]) || precision);
            if (!isPrintf) {
                conversions.push_back(std::string("%") + std::string(format.substr(j, k - j)));
                i = k - 1;
                continue;
            }
        }
        std::string conversion;
        // Flags, width and precision; '*' takes an argument, so it counts; a
        // '$' (argument position) counts too, digits before it included.
        while (j < format.size() && In("-+ #0123456789.*'$", format[j])) {
            if (format[j] == '*' || format[j] == '$') {
                conversion += format[j];
            }
            ++j;
        }
        while (j < format.size() && In("hlLqjzt", format[j])) {
            conversion += format[j++];
        }
        if (j < format.size()) {
            conversion += format[j];
        }
        conversions.push_back(std::move(conversion));
        i = j;
    }
    return conversions;
}

bool SameConversions(std::string_view a, std::string_view b)
{
    // Order matters: "%s %d" and "%d %s" differ, because printf takes its arguments in turn.
    return ConversionsOf(a) == ConversionsOf(b);
}

std::string FormatText(const std::string& text, std::initializer_list<std::string> inserts)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            // An insert that was not given stays in the text: "%1 of %2" with only "3" becomes "3
            // of %2". Just one digit is read, so "%10" is insert 1 followed by a 0.
            if (n < inserts.size()) {
                out += *(inserts.begin() + n);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

size_t StringTable::Load(std::string_view lines)
{
    return ParseLines(lines, [this](uint32_t id, std::string text) {
        // Copied before the next line moves text away; a repeated id keeps its last text.
        m_defaults[id] = text;
        m_texts[id] = std::move(text);
        return true;
    });
}

size_t StringTable::LoadLanguage(std::string_view lines)
{
    return ParseLines(lines, [this](uint32_t id, std::string text) {
        const auto original = m_defaults.find(id);
        // An id without a default is taken unchecked.
        if (original != m_defaults.end() && !SameConversions(original->second, text)) {
            m_refused.push_back(id);
            // Also drops a translation accepted by an earlier load.
            m_texts[id] = original->second;
            return false;
        }
        m_texts[id] = std::move(text);
        return true;
    });
}

bool StringTable::LoadLanguageFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    LoadLanguage(text.str());
    // True says the file could be opened, not that any line was accepted.
    return true;
}

bool StringTable::Has(uint32_t id) const
{
    return m_texts.count(id) != 0;
}

std::string StringTable::Get(uint32_t id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string{} : it->second;
}

std::string StringTable::GetFormat(uint32_t id, const std::string& fallback) const
{
    const auto it = m_texts.find(id);
    // The fallback stands for the arguments the caller will pass: with "%d files", a stored "%s
    // files" is turned down.
    if (it == m_texts.end() || !SameConversions(it->second, fallback)) {
        return fallback;
    }
    return it->second;
}

void StringTable::Clear()
{
    m_texts.clear();
    m_defaults.clear();
    m_refused.clear();
}

StringTable& Strings()
{
    // Built at the first call, so other static objects may use it while they start up.
    static StringTable table;
    return table;
}

} // namespace ui
