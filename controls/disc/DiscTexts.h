#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kxdisc {

// Result codes the burn ends with (negative: failure).
inline constexpr int32_t kFailed = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kUserCanceled = static_cast<int32_t>(0xC0AAB100);

// Names of a writer's MMC profiles and of the physical media types.
std::string ProfileName(int profile);
std::string MediaTypeName(int mediaType);
bool IsCdMedia(int mediaType);
bool IsKnownMediaType(int mediaType);

// A write speed as the writer page lists it: "<n>x" with n = sectors per
// second over 75 (CD) or 680 (others), rounded up. Drives report speeds in
// 1000-byte units per second; SectorsPerSecond converts.
int64_t SectorsPerSecond(int kiloBytesPerSecond);
std::string SpeedText(int64_t sectorsPerSecond, int mediaType);

// "%d:%02d" minutes and seconds; "0:00" below one second.
std::string TimeText(int32_t seconds);

// What the burn page's progress line says for an action (0 to 6) that is not
// the writing itself; empty for writing and unknown actions.
std::string ActionText(int action);

// The burn's end line: with a text, "<text> - Error:0x%08X" for a failure
// code, else the text; without one, "Burn failed! Error: 0x%08x" or the
// success text.
std::string EndText(int32_t code, const std::optional<std::string>& text);

// printf-like "%s" replacement (the language file's texts carry "%s").
std::string FormatS(const std::string& format, const std::string& value);

} // namespace kxdisc
