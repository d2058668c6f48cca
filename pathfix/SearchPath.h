#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The machine search path kept in the settings store, and the two imaging
// library folders it must name.
namespace pathfix {

inline constexpr const char* kEnvironmentKey = "System\\ControlSet001\\Control\\Session Manager\\Environment\\";
inline constexpr const char* kPathValue = "Path";
// The stored text must fit this buffer with its terminating NUL.
inline constexpr size_t kPathBufferBytes = 2048;
inline constexpr std::string_view kMarker = "common files\\ipix";
inline constexpr std::string_view kFolders = ";C:\\Program Files\\Common Files\\Ipix"
                                             ";C:\\Program Files (x86)\\Common Files\\Ipix";

// The path to store: the same text when it already names the folders (any
// case), else the text with both folders appended. Nothing when the text, or
// the extended text, does not fit the buffer: the stored path is then left
// as it is.
std::optional<std::string> ExtendedPath(std::string_view current);

// Reads the stored path and writes it back, extended where needed, as an
// expandable string. Every failure leaves the store untouched and is silent;
// true when the value was written.
bool UpdateStoredPath();

} // namespace pathfix
