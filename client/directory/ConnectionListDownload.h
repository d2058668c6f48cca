#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/FtpClient.h"

class CConnectionEntryMngr;

// The rules of the connection list download: which names are accepted, the
// status lines in their order, the fetch into a private temporary file and
// the replacement of the local lists once the fetch succeeded.
namespace download {

// Status lines, in the order a download shows them.
inline constexpr const char* kConnecting = "Connecting to server....";
inline constexpr const char* kConnectFailed = "Failed connect to server";
inline constexpr const char* kNotFound = "Connection list not found.";
inline constexpr const char* kDownloading = "Downloading connection list ...";
inline constexpr const char* kDownloaded = "Succesfully downloaded the connection list.";
inline constexpr const char* kDownloadFailed = "Failded to download the connection list.";
inline constexpr const char* kDisconnected = "Disconnected from server.";
inline constexpr const char* kInvalidUser = "Invalid user name.";

// The user name becomes a local file name: [A-Za-z0-9._-], 1 to 64
// characters, no leading '.'.
bool IsSafeUserName(std::string_view user);
// The location's folder segments (split at '/'); nothing when it holds a
// control byte.
std::optional<std::vector<std::string>> LocationSegments(std::string_view location);
// The name ends in the remote name (the "*U.qcl" search); names may come with
// a folder in front.
bool NameMatches(std::string_view name, std::string_view remoteName);
// The listing has a name that matches.
bool ListingHasMatch(const std::vector<std::string>& names, std::string_view remoteName);
// "host", "host:port" or "[v6]:port"; false when empty or the port is bad.
bool ParseServer(std::string_view text, std::string& host, uint16_t& port);

struct Request {
    std::string location;
    std::string user;
    // The FTP server and its login (from the settings).
    plat::FtpServer server;
    // Folder of the temporary file and of the list (the data folder).
    std::string listFolder;
};

struct Result {
    bool fetched = false;
    // The fetched list under its temporary name, and where it goes.
    std::string tempPath;
    std::string listPath;
};

// Runs the download (on a worker thread); status gets each line as it
// happens. The listing is matched as it arrives. Setting the server's cancel
// flag ends it within a moment, with no further line. Nothing is contacted when the names are refused. On success the
// list is kept under a temporary name in the list folder: Install puts it in
// place.
Result Fetch(const Request& request, const std::function<void(const std::string&)>& status);

// On the user-interface thread, after a successful Fetch: removes the old
// lists and moves the new one into place. False when the move fails.
bool Install(CConnectionEntryMngr& directory, const Result& result);

// The request from the settings (server, login, password) and the dialog's
// location and user name.
Request RequestFromSettings(const std::string& location, const std::string& user);

// The dialog's three fields as the settings keep them (the access code
// protected for this user).
struct DialogFields {
    std::string location;
    std::string user;
    std::string accessCode;
};
DialogFields LoadDialogFields();
void StoreDialogFields(const DialogFields& fields);

// Stores the connection list server's login password ("CLServerPassword")
// for this user, protected with the per-user data protection as hexadecimal
// text (an empty password empties it). No dialog sets it: the desk tools do.
bool WriteListServerPassword(const std::string& password);

} // namespace download
