/*
 * Keeps registry keys as an in-memory tree and converts that tree to and from a line-based text.
 * Children sit in a vector sorted by name without regard to case, and lookup, insertion and
 * removal share one binary search that depends on this order; values keep the order in which they
 * were added. Writing walks the tree depth first and puts a key's full path in brackets. Reading
 * remembers the key of the last section, adds the value lines to it and skips what it cannot
 * parse.
 */
#include "platform/registry/RegTree.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegistryTypes.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <optional>

namespace plat::detail {

namespace {

// Index of the first child not ordered before name.
size_t LowerBound(const std::vector<std::unique_ptr<RegNode>>& children, std::string_view name) {
    // The search needs children sorted by CompareNoCase. The result may equal children.size(), so
    // callers check the bound and then compare the name before they treat it as a match.
    const auto it = std::lower_bound(children.begin(), children.end(), name,
                                     [](const std::unique_ptr<RegNode>& child, std::string_view key) {
                                         return CompareNoCase(child->name, key) < 0;
                                     });
    return static_cast<size_t>(it - children.begin());
}

// ---- text form: writing ----

constexpr char kHexDigits[] = "0123456789abcdef";

// Escapes the same two characters that ReadQuoted unescapes, so a\b is written as "a\\b". The
// closing quote also keeps a text that ends in a backslash from looking like a line continuation
// to ParseRegText.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last continuation byte, so a sequence cut off by the end
        // of the text is rejected before the loop reads past it.
        if (i + extra >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects code points written with more bytes than they need: C0 80 decodes to 0, which is
        // below the two-byte minimum of 0x80. Surrogates and values above 0x10FFFF fail as well.
        const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// A REG_SZ is written as a quoted text only when reading it back gives the
// same bytes: one terminating NUL, nothing that breaks a line, valid UTF-8.
bool IsPlainText(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0) {
        return false;
    }
    // The last byte is left out because it is the terminator. A NUL before it is below 0x20 and
    // fails, so a string with embedded NULs is written as hex and keeps its bytes.
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        const uint8_t b = data[i];
        if (b < 0x20 && b != '\t') {
            return false;
        }
    }
    return IsValidUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
}

void AppendValue(std::string& out, const RegValueData& value) {
    // The unnamed value is a bare @. A value really named @ goes through AppendQuoted and becomes
    // "@", so the two stay distinct when read back.
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    if (value.type == REG_SZ && IsPlainText(value.data)) {
        AppendQuoted(
            out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // Writes eight digits, highest first, so 0x1F becomes dword:0000001f. A REG_DWORD whose
        // data is not four bytes long takes the hex form below, which keeps its type and its
        // bytes.
        const uint32_t v = LoadU32(value.data.data());
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) {
            out += kHexDigits[(v >> shift) & 0xF];
        }
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            out += "hex(";
            bool started = false;
            for (int shift = 28; shift >= 0; shift -= 4) {
                const uint32_t digit = (value.type >> shift) & 0xF;
                // Leading zeros of the type are dropped, but the last digit is written even when
                // it is zero: type 7 gives hex(7): and type 0 gives hex(0):, never empty
                // parentheses, which ReadHexNumber would refuse.
                if (digit != 0 || started || shift == 0) {
                    out += kHexDigits[digit];
                    started = true;
                }
            }
            out += "):";
        }
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i != 0) {
                out += ',';
            }
            out += kHexDigits[value.data[i] >> 4];
            out += kHexDigits[value.data[i] & 0xF];
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const RegNode& node, std::string& path, bool isRoot) {
    // A key without values still gets its section, as it would otherwise vanish on the next read.
    // The root is left out when it has no values, because it exists anyway.
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& value : node.values) {
            AppendValue(out, value);
        }
        out += '\n';
    }
    for (const auto& child : node.children) {
        // One path buffer serves the whole recursion. Each child appends its name and the buffer
        // is cut back afterwards, so the next sibling starts from the parent's path again.
        const size_t length = path.size();
        path += '\\';
        path += child->name;
        AppendKey(out, *child, path, false);
        path.resize(length);
    }
}

// ---- text form: reading ----

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads a quoted text at s (which starts with '"'); advances s past the
// closing quote. Only \\ and \" are escapes; any other backslash is kept.
std::optional<std::string> ReadQuoted(std::string_view& s) {
    std::string text;
    // Starts behind the opening quote. When no closing quote follows, nothing is returned and s is
    // left as it was.
    size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return text;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            text += s[i + 1];
            i += 2;
            continue;
        }
        text += c;
        ++i;
    }
    return std::nullopt;
}

std::optional<uint32_t> ReadHexNumber(std::string_view digits) {
    // Eight hex digits fill the 32 bits exactly; a ninth would shift the top digit out unnoticed.
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    uint32_t v = 0;
    for (const char c : digits) {
        const int h = HexValue(c);
        if (h < 0) {
            return std::nullopt;
        }
        v = (v << 4) | static_cast<uint32_t>(h);
    }
    return v;
}

std::optional<std::vector<uint8_t>> ReadHexBytes(std::string_view list) {
    std::vector<uint8_t> bytes;
    list = TrimLeft(TrimRight(list));
    if (list.empty()) {
        return bytes;
    }
    // A byte takes two digits and a comma, except the last: 01,02,03 has 8 characters, and 8 / 3 +
    // 1 reserves 3.
    bytes.reserve(list.size() / 3 + 1);
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view token = TrimLeft(TrimRight(list.substr(0, comma)));
        const bool last = comma == std::string_view::npos;
        // Needs at least one byte before it, so 01,02, is accepted while a lone comma fails. An
        // empty entry in the middle, as in 01,,02, fails in ReadHexNumber.
        if (token.empty() && last && !bytes.empty()) {
            break; // a trailing comma
        }
        const auto v = ReadHexNumber(token);
        // One digit is enough for a byte, so a reads as 0x0A, but 123 is refused rather than cut
        // to its low byte.
        if (!v || token.size() > 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(*v));
        if (last) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return bytes;
}

struct ParsedValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

std::optional<ParsedValue> ReadData(std::string_view s) {
    s = TrimLeft(TrimRight(s));
    ParsedValue value;
    if (!s.empty() && s.front() == '"') {
        const auto text = ReadQuoted(s);
        // ReadQuoted has moved s behind the closing quote; anything but blanks left there makes
        // the whole value invalid.
        if (!text || !TrimLeft(s).empty()) {
            return std::nullopt;
        }
        value.type = REG_SZ;
        value.data.assign(text->begin(), text->end());
        // Puts back the terminating NUL that AppendValue left out of the quoted text.
        value.data.push_back(0);
        return value;
    }
    if (StartsWithNoCase(s, "dword:")) {
        const auto v = ReadHexNumber(TrimLeft(s.substr(6)));
        if (!v) {
            return std::nullopt;
        }
        value.type = REG_DWORD;
        value.data.resize(4);
        StoreU32(value.data.data(), *v);
        return value;
    }
    if (StartsWithNoCase(s, "hex:")) {
        value.type = REG_BINARY;
        s.remove_prefix(4);
    } else if (StartsWithNoCase(s, "hex(")) {
        const size_t close = s.find("):");
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The type number begins behind the four characters of hex( and ends before the closing
        // parenthesis. For hex(7):41,00 the type is 7 and the bytes start after the colon.
        const auto type = ReadHexNumber(s.substr(4, close - 4));
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
        s.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ReadHexBytes(s);
    if (!bytes) {
        return std::nullopt;
    }
    value.data = std::move(*bytes);
    return value;
}

RegNode* ReadSection(std::string_view line, std::string_view rootName, RegNode& root) {
    // Takes the last bracket, so a key name may itself contain ']'.
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < 1) {
        return nullptr;
    }
    const std::string_view inner = line.substr(1, close - 1);
    if (!inner.empty() && inner.front() == '-') {
        return nullptr; // a deletion entry of an import file
    }
    const auto segments = SplitKeyPath(inner);
    // The first segment must name this root, in any case. A null result makes ParseRegText ignore
    // the values that follow until a section that fits.
    if (segments.empty() || !EqualsNoCase(segments.front(), rootName)) {
        return nullptr;
    }
    RegNode* node = &root;
    // Starts at 1 because segment 0 is the root itself. Missing keys are created on the way, and a
    // section that appears twice adds to the same node.
    for (size_t i = 1; i < segments.size(); ++i) {
        node = &node->GetOrAddChild(segments[i]);
    }
    return node;
}

// Expects a line that is not empty and starts with '"' or '@'. A malformed line leaves the key
// unchanged; when a name occurs twice, the later line replaces the earlier data.
void ReadValueLine(std::string_view line, RegNode& key) {
    std::string name;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto quoted = ReadQuoted(line);
        if (!quoted) {
            return;
        }
        name = std::move(*quoted);
    }
    line = TrimLeft(line);
    if (line.empty() || line.front() != '=') {
        return;
    }
    auto value = ReadData(line.substr(1));
    if (value) {
        key.SetValue(name, value->type, std::move(value->data));
    }
}

} // namespace

RegNode* RegNode::FindChild(std::string_view childName) const {
    const size_t i = LowerBound(children, childName);
    if (i < children.size() && CompareNoCase(children[i]->name, childName) == 0) {
        return children[i].get();
    }
    return nullptr;
}

RegNode& RegNode::GetOrAddChild(std::string_view childName, bool* created) {
    const size_t i = LowerBound(children, childName);
    if (i < children.size() && CompareNoCase(children[i]->name, childName) == 0) {
        if (created) {
            *created = false;
        }
        return *children[i];
    }
    // Inserting at the lower bound keeps the children sorted. The vector owns pointers, so an
    // insertion may move those but not the nodes, and references to sibling nodes stay valid.
    // KeyFinder relies on this for the parent it keeps.
    auto child = std::make_unique<RegNode>();
    child->name = std::string(childName);
    RegNode& result = *child;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
    if (created) {
        *created = true;
    }
    return result;
}

bool RegNode::RemoveChild(std::string_view childName) {
    const size_t i = LowerBound(children, childName);
    if (i < children.size() && CompareNoCase(children[i]->name, childName) == 0) {
        // Destroys the child with its whole subtree, so pointers to any node in it dangle.
        // RegBatch::Commit forgets its kept node before a removal for this reason.
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

RegValueData* RegNode::FindValue(std::string_view valueName) {
    for (auto& value : values) {
        if (EqualsNoCase(value.name, valueName)) {
            return &value;
        }
    }
    return nullptr;
}

const RegValueData* RegNode::FindValue(std::string_view valueName) const {
    // The cast selects the overload above, which only searches; without it this method would call
    // itself without end.
    return const_cast<RegNode*>(this)->FindValue(valueName);
}

// Returns whether anything changed: setting the same type and bytes again gives false. An existing
// value keeps its place and the spelling of its name.
bool RegNode::SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data) {
    if (RegValueData* existing = FindValue(valueName)) {
        if (existing->type == type && existing->data == data) {
            return false;
        }
        existing->type = type;
        existing->data = std::move(data);
        return true;
    }
    values.push_back(RegValueData{std::string(valueName), type, std::move(data)});
    return true;
}

bool RegNode::RemoveValue(std::string_view valueName) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (EqualsNoCase(it->name, valueName)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

std::unique_ptr<RegNode> RegNode::Clone() const {
    auto copy = std::make_unique<RegNode>();
    copy->name = name;
    copy->values = values;
    copy->children.reserve(children.size());
    for (const auto& child : children) {
        // The source is already sorted, so appending in its order keeps the copy sorted without a
        // search.
        copy->children.push_back(child->Clone());
    }
    return copy;
}

// Values of other win over those of the same name here; keys and values found only here stay.
void RegNode::MergeFrom(const RegNode& other) {
    for (const auto& value : other.values) {
        SetValue(value.name, value.type, value.data);
    }
    for (const auto& child : other.children) {
        GetOrAddChild(child->name).MergeFrom(*child);
    }
}

// Stricter than lookup: names must agree in case too, and the same values added in another order
// compare as different.
bool RegNode::Equals(const RegNode& other) const {
    if (name != other.name || values != other.values || children.size() != other.children.size()) {
        return false;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->Equals(*other.children[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        const size_t sep = path.find('\\');
        const std::string_view segment = path.substr(0, sep);
        if (!segment.empty()) {
            segments.push_back(segment);
        }
        if (sep == std::string_view::npos) {
            break;
        }
        path.remove_prefix(sep + 1);
    }
    return segments;
}

// Line breaks are refused because the text form holds one entry per line. The empty name passes,
// as it stands for the unnamed value.
bool IsValidRegName(std::string_view name) {
    for (const char c : name) {
        if (c == '\0' || c == '\r' || c == '\n') {
            return false;
        }
    }
    return true;
}

bool IsValidKeyPath(std::string_view path) {
    constexpr size_t kMaxKeyNameLength = 255;
    if (!IsValidRegName(path)) {
        return false;
    }
    for (const auto segment : SplitKeyPath(path)) {
        // The limit applies to each segment in bytes, not to the whole path. An empty path has no
        // segments and is valid.
        if (segment.size() > kMaxKeyNameLength) {
            return false;
        }
    }
    return true;
}

RegNode* ResolvePath(RegNode& root, std::string_view path) {
    RegNode* node = &root;
    for (const auto segment : SplitKeyPath(path)) {
        node = node->FindChild(segment);
        if (!node) {
            return nullptr;
        }
    }
    return node;
}

RegNode* ResolveParent(RegNode& root, std::string_view path, std::string_view& last) {
    auto segments = SplitKeyPath(path);
    if (segments.empty()) {
        return nullptr;
    }
    // For a\b\c this sets last to c and the walk returns the node of a\b, without checking that c
    // exists. last is set even if the walk then fails, but not for an empty path.
    last = segments.back();
    RegNode* node = &root;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        node = node->FindChild(segments[i]);
        if (!node) {
            return nullptr;
        }
    }
    return node;
}

// Creates what is missing and does not check names, so the path has to be validated beforehand, as
// RegBatch::SetValue does with IsValidKeyPath. An empty path gives the root.
RegNode& AddPath(RegNode& root, std::string_view path) {
    RegNode* node = &root;
    for (const auto segment : SplitKeyPath(path)) {
        node = &node->GetOrAddChild(segment);
    }
    return *node;
}

void ParseRegText(std::string_view text, std::string_view rootName, RegNode& root) {
    RegNode* current = nullptr;
    std::string joined; // a value continued over several lines with a trailing '\'
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = TrimRight(text.substr(pos, end - pos));
        pos = end + 1;

        if (!line.empty() && line.back() == '\\') {
            joined += TrimLeft(line.substr(0, line.size() - 1));
            if (pos < text.size()) {
                continue;
            }
            // The text ends on a continuation: nothing more can follow, so what was joined so far
            // is handled as a complete line.
            line = {};
        }
        if (!joined.empty()) {
            joined += TrimLeft(line);
            line = joined;
        }
        line = TrimLeft(line);

        if (!line.empty()) {
            if (line.front() == '[') {
                current = ReadSection(line, rootName, root);
            } else if (current && (line.front() == '"' || line.front() == '@')) {
                ReadValueLine(line, *current);
            }
            // Anything else - the header, comments, stray text - is skipped.
        }
        // line may be a view into joined, so this must come after the line has been used.
        joined.clear();
    }
}

std::string SerializeRegText(const RegNode& root, std::string_view rootName) {
    std::string out;
    out.reserve(4096);
    // The reader skips this header, as it starts with neither a bracket, a quote nor an @.
    out += "REGEDIT4\n\n";
    std::string path(rootName);
    AppendKey(out, root, path, true);
    return out;
}

} // namespace plat::detail
