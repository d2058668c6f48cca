#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The in-memory form of one registry root and its text file form. Internal to
// the registry module (and its fuzz target).
namespace plat::detail {

struct RegValueData {
    std::string name; // "" is the default value
    uint32_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const RegValueData&) const = default;
};

struct RegNode {
    std::string name;
    std::vector<RegValueData> values;               // in creation order
    std::vector<std::unique_ptr<RegNode>> children; // ordered by CompareNoCase

    RegNode* FindChild(std::string_view childName) const;
    // Finds or inserts (in order) a child; *created tells which.
    RegNode& GetOrAddChild(std::string_view childName, bool* created = nullptr);
    // Removes a direct child; false when there is none.
    bool RemoveChild(std::string_view childName);
    RegValueData* FindValue(std::string_view valueName);
    const RegValueData* FindValue(std::string_view valueName) const;
    // Sets (or adds at the end) a value; returns whether anything changed.
    bool SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data);
    bool RemoveValue(std::string_view valueName);

    std::unique_ptr<RegNode> Clone() const;
    // Copies other's values and sub-keys into this node, over existing values.
    void MergeFrom(const RegNode& other);
    bool Equals(const RegNode& other) const;
};

// A value name or key path holds no NUL or line break (the text form is
// line based); each key name of a path is at most 255 bytes.
bool IsValidRegName(std::string_view name);
bool IsValidKeyPath(std::string_view path);

// Splits a key path at '\\', dropping empty segments.
std::vector<std::string_view> SplitKeyPath(std::string_view path);
// The node at path below root, or nullptr when a key on the way is missing.
RegNode* ResolvePath(RegNode& root, std::string_view path);
// The parent of the last segment of path and that segment; nullptr for an
// empty path or a missing key on the way.
RegNode* ResolveParent(RegNode& root, std::string_view path, std::string_view& last);
// The node at path below root, with any missing keys on the way added.
RegNode& AddPath(RegNode& root, std::string_view path);

// Reads the text form into root. Keys of other roots, deletion entries and
// lines that do not parse are skipped; nothing in the text can make this fail.
void ParseRegText(std::string_view text, std::string_view rootName, RegNode& root);
// The text form: "REGEDIT4", then one section per key (pre-order, sub-keys in
// order) with its values; the root's own section only when it holds values.
std::string SerializeRegText(const RegNode& root, std::string_view rootName);

} // namespace plat::detail
