#include "ui/StringTable.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace ui {

namespace {

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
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

} // namespace

size_t StringTable::Load(std::string_view lines)
{
    size_t count = 0;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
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
        if (ec != std::errc{} || ptr != line.data() + tab) {
            continue;
        }
        m_texts[id] = Unescape(line.substr(tab + 1));
        ++count;
    }
    return count;
}

bool StringTable::LoadLanguageFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Load(text.str());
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

StringTable& Strings()
{
    static StringTable table;
    return table;
}

} // namespace ui
