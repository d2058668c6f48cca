/*
 * Finds the text for a session string id, first in the installed source and then in a built-in
 * table, and posts status texts to the main window. The source is an atomic function pointer, so
 * it can be changed while other threads look texts up.
 */
#include "client/hostcomm/SessionTexts.h"

#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/WindowMessages.h"
#include "platform/messages/MessageTarget.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

std::atomic<SessionStringSource> g_source{nullptr};

// Some texts carry printf placeholders that are returned unfilled, so the caller must format them
// with matching argument types. An unknown id gives an empty text, not null.
const char* BuiltInText(uint32_t id) {
    switch (id) {
    case IDS_HOST_NOT_RESOLVED: return "Could not resolve or find HOST";
    case IDS_CONNECTING_TO: return "Connecting to %s ...";
    case IDS_DISCONNECTED_DURATION: return "Disconnected. Duration %ld";
    case IDS_INVALID_LOGIN: return "Invalid UserName and/or Password";
    case IDS_TOO_MANY_USERS: return "Maximum number of users logged on. Try again later.";
    case IDS_NO_REMOTE_ACCESS: return "User is not granted remote access";
    case IDS_ALREADY_CONNECTED: return "User already connected";
    case IDS_INCOMPATIBLE_HOST: return "Incompatible host version";
    case IDS_UNDEFINED_LOGIN_ERROR: return "Undefined login error";
    case IDS_CONNECTION_REJECTED: return "Connection rejected";
    case IDS_UPDATE_REMOTE: return "Please update your Remote software.";
    case IDS_UPDATE_HOST: return "Please update your Host software.";
    case IDS_FEATURES_MAY_FAIL: return "Some features might not work properly.";
    case IDS_HOST_VERSION: return "Host Software Ver. %4.2f";
    case IDS_CONNECTION_ACCEPTED: return "Connection accepted %d cameras.";
    default: return "";
    }
}

} // namespace

void SetSessionStringSource(SessionStringSource source) {
    g_source.store(source);
}

std::string SessionString(uint32_t id) {
    // Loaded once, so the test and the call use the same function even if another is installed in
    // between.
    if (const SessionStringSource source = g_source.load()) {
        std::string text = source(id);
        // An empty text counts as missing, so an incomplete table falls back to the built-in text
        // id by id.
        if (!text.empty()) {
            return text;
        }
    }
    return BuiltInText(id);
}

namespace hostcomm {

void PostStatusText(const std::string& text) {
    PostTextToMainWnd(WTM_STATUSTEXT, text);
}

} // namespace hostcomm
