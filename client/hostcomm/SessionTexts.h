#pragma once

#include "platform/messages/Message.h"

#include <cstdint>
#include <string>

// String ids of the texts a host session shows.
enum SessionStringId : uint32_t {
    IDS_HOST_NOT_RESOLVED = 303,   // "Could not resolve or find HOST"
    IDS_CONNECTING_TO = 304,       // "Connecting to %s ..."
    IDS_DISCONNECTED_DURATION = 290, // "Disconnected. Duration %ld"
    IDS_INVALID_LOGIN = 333,
    IDS_TOO_MANY_USERS = 334,
    IDS_NO_REMOTE_ACCESS = 335,
    IDS_ALREADY_CONNECTED = 336,
    IDS_INCOMPATIBLE_HOST = 337,
    IDS_UNDEFINED_LOGIN_ERROR = 338,
    IDS_CONNECTION_REJECTED = 340,
    IDS_UPDATE_REMOTE = 342,
    IDS_UPDATE_HOST = 343,
    IDS_FEATURES_MAY_FAIL = 344,
    IDS_HOST_VERSION = 354,       // "Host Software Ver. %4.2f"
    IDS_CONNECTION_ACCEPTED = 355, // "Connection accepted %d cameras."
};

// Shown when the login fields do not fit what the host protocol carries.
inline constexpr const char* kLoginFieldsTooLongText = "User name or password is too long.";
// A host that ends the session because its allowed time is used up.
inline constexpr const char* kConnectionTimeExpiredText = "Connection time has expired.";
inline constexpr const char* kDisconnectedByHostText = "Disconnected by host computer.";
// A peer-to-peer attempt found no peer of the host's id.
inline constexpr const char* kNoPeerFoundText = "Cannot establish connection. Try again.";

// The program's string table as sessions read it; without one installed the
// built-in texts are used.
using SessionStringSource = std::string (*)(uint32_t id);
void SetSessionStringSource(SessionStringSource source);
std::string SessionString(uint32_t id);

namespace hostcomm {
// Posts WTM_STATUSTEXT with a copy of the text (new char[], the receiver
// frees it); the copy is freed here when the post fails.
void PostStatusText(const std::string& text);
} // namespace hostcomm
