#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The system's message text for an error number (errno), line ends removed;
// empty when the system has none.
std::string GetSystemErrorText(uint32_t errorCode);

// Width of a text in pixels, as the window that shows it draws it.
using TextWidthFn = std::function<int(std::string_view)>;

// Shortens a path in place so that it fits widthPx: folders are taken out of
// the middle and replaced by "..." while the file name stays; when even
// ".../name" is too wide the name itself is cut and ends in "...". True when
// the result fits.
bool CompactPathToWidth(std::string& path, int widthPx, const TextWidthFn& textWidth);

// The same path with its last character replaced by 's': a recording's
// ".kxr" path gives its ".kxs" sound companion.
std::string MakeSoundFileName(const std::string& path);

// Code pages of MultiByteToWide.
inline constexpr uint32_t CP_ACP = 0;
inline constexpr uint32_t CP_UTF8 = 65001;

// Converts an 8-bit text of the code page (the program's texts are UTF-8,
// which CP_ACP stands for) into the wide buffer of bufferChars characters,
// NUL included. The buffer, or nullptr when an argument is missing or the
// conversion fails; the buffer then holds an empty text.
wchar_t* MultiByteToWide(wchar_t* wide, const char* text, int bufferChars, uint32_t codePage);
