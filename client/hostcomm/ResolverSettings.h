#pragma once

#include <cstdint>
#include <string>

// The text the directory server expects with every address query. Kept as a
// setting so that a site can change it; the default is what servers accept.
inline constexpr const char* kSettingDirectoryAccessText = "DirectoryAccessText";
inline constexpr const char* kDefaultDirectoryAccessText = "LjcxvsW_mkqu";

// Where and how the program asks for the address of a host that has none fixed.
struct ResolverSettings {
    std::string server;    // "PrimaryUpdateServer"
    uint32_t port = 8080;
    std::string accessText = kDefaultDirectoryAccessText;
    // How long a caller waits for the answer, then for the thread to end.
    uint32_t answerWaitMs = 15000;
    uint32_t endWaitMs = 5000;
};

// The access text from the program's settings, or its default.
std::string LoadDirectoryAccessText();
// The resolver's settings for a query to that server ("PrimaryUpdateServer").
ResolverSettings LoadResolverSettings(const std::string& server);
