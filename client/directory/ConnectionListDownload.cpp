/*
 * Fetches a user's connection list from an FTP server and puts it into the local list folder. A
 * request is made from the settings, Fetch checks it, looks for the file and stores the bytes in a
 * temporary file, and Install then moves that file to its final name. The two steps are joined
 * only by the Result, so Install must get the one Fetch returned; until it runs, the lists in
 * place are untouched. The dialog fields and the server password are kept in the settings by
 * functions of their own.
 */
#include "client/directory/ConnectionListDownload.h"

#include <algorithm>

#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/ListFolders.h"
#include "platform/crypto/DataProtection.h"
#include "platform/file/FileException.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"

namespace download {

namespace {

constexpr size_t kMaxUserName = 64;
constexpr const char* kListExtension = ".qcl";

} // namespace

// The name becomes part of a file name on the server and in the list folder, so separators, spaces
// and non-ASCII bytes are refused. The ban on a leading dot rules out ".." and hidden names, while
// "a.b" passes.
bool IsSafeUserName(std::string_view user) {
    if (user.empty() || user.size() > kMaxUserName || user.front() == '.') {
        return false;
    }
    for (char c : user) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Empty parts vanish: "/cams//north/" gives "cams" and "north", and an empty location gives an
// empty list, which is valid. Only a control character yields nullopt; a line break, for one,
// would end an FTP command early.
std::optional<std::vector<std::string>> LocationSegments(std::string_view location) {
    std::vector<std::string> segments;
    std::string segment;
    for (char c : location) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
        if (c == '/') {
            if (!segment.empty()) {
                segments.push_back(std::move(segment));
            }
            // A moved-from string has no defined content, so it is cleared before the next part is
            // gathered.
            segment.clear();
        } else {
            segment.push_back(c);
        }
    }
    if (!segment.empty()) {
        segments.push_back(std::move(segment));
    }
    return segments;
}

// Compares the end only, so an entry listed with its folder, as in "lists/anna.qcl", matches
// "anna.qcl". Fetch uses this as a first test and then retrieves by the exact name.
bool NameMatches(std::string_view name, std::string_view remoteName) {
    return name.size() >= remoteName.size() && name.substr(name.size() - remoteName.size()) == remoteName;
}

bool ListingHasMatch(const std::vector<std::string>& names, std::string_view remoteName) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return NameMatches(name, remoteName); });
}

// The outputs are written along the way, so after a false return neither host nor port may be
// used. "host" gives port 21 and "host:2121" gives 2121.
bool ParseServer(std::string_view text, std::string& host, uint16_t& port) {
    port = 21;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // Brackets let the host contain colons of its own: "[x:y]:2121" gives host x:y and port
        // 2121.
        host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            portText = rest.substr(1);
        }
    } else {
        const size_t colon = text.find(':');
        host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
        }
    }
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '@' || c == '?' || c == '#' || c == 0x7F) {
            return false;
        }
    }
    // A colon with nothing after it, as in "host:", is refused rather than read as port 21. At
    // most five digits pass, so the sum cannot exceed 99999 and fits before the range check.
    if (!portText.empty() || text.find(':') != std::string_view::npos) {
        if (portText.empty() || portText.size() > 5) {
            return false;
        }
        uint32_t value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    return true;
}

// Reports progress through status and gives its outcome in the Result. A cancelled transfer is
// logged and returns without a further status text. When fetched is true the temporary file
// belongs to the caller, who must pass the Result to Install or delete the file.
Result Fetch(const Request& request, const std::function<void(const std::string&)>& status) {
    Result result;
    if (!IsSafeUserName(request.user)) {
        status(kInvalidUser);
        return result;
    }
    const std::optional<std::vector<std::string>> folder = LocationSegments(request.location);
    if (!folder) {
        status(kNotFound);
        return result;
    }
    const std::string remoteName = request.user + kListExtension;
    status(kConnecting);
    // An empty host is how RequestFromSettings passes on a server setting it could not parse; it
    // ends here, before a connection is tried.
    if (request.server.host.empty() || request.listFolder.empty()) {
        status(kConnectFailed);
        return result;
    }
    plat::FtpClient ftp(request.server);
    bool found = false;
    const plat::FtpResult listed =
        ftp.ListNames(*folder, [&](std::string_view name) { found = found || NameMatches(name, remoteName); });
    if (listed == plat::FtpResult::Cancelled) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection list download: cancelled\n");
        return result;
    }
    if (listed == plat::FtpResult::ConnectFailed) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection list download: %s\n", ftp.LastError().c_str());
        status(kConnectFailed);
        return result;
    }
    if (listed != plat::FtpResult::Ok || !found) {
        status(kNotFound);
        ftp.Close();
        status(kDisconnected);
        return result;
    }
    status(kDownloading);
    std::vector<uint8_t> bytes;
    const plat::FtpResult retrieved = ftp.Retrieve(*folder, remoteName, bytes);
    if (retrieved == plat::FtpResult::Cancelled) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection list download: cancelled\n");
        return result;
    }
    bool fetched = retrieved == plat::FtpResult::Ok;
    if (fetched) {
        try {
            plat::CreateDirectories(request.listFolder);
            // The temporary file lies in the list folder itself, so the later move stays within
            // one folder.
            plat::TempFile temp(request.listFolder, ".download-");
            temp.GetFile().Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            temp.GetFile().Flush();
            // The path is set only after writing and flushing went through. Keep comes last, so
            // that the file outlives this scope for Install.
            result.tempPath = temp.GetPath();
            temp.Keep();
        } catch (const plat::FileException&) {
            fetched = false;
        }
    } else {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection list download: %s\n", ftp.LastError().c_str());
    }
    status(fetched ? kDownloaded : kDownloadFailed);
    ftp.Close();
    status(kDisconnected);
    result.fetched = fetched;
    result.listPath = plat::PathJoin(request.listFolder, remoteName);
    return result;
}

// Uses up the temporary file: it is either moved to listPath or deleted after a failed move, so a
// Result can be installed once.
bool Install(CConnectionEntryMngr& directory, const Result& result) {
    if (!result.fetched || result.tempPath.empty()) {
        return false;
    }
    // The new list is in place before the old ones go: a failed move keeps them.
    if (!plat::MoveFileReplace(result.tempPath, result.listPath)) {
        plat::DeleteFile(result.tempPath);
        return false;
    }
    plat::SyncDirectory(plat::FolderOfAnySep(result.listPath));
    directory.DeleteConnectionListFiles(result.listPath);
    return true;
}

Request RequestFromSettings(const std::string& location, const std::string& user) {
    Request request;
    request.location = location;
    request.user = user;
    request.listFolder = ListDataFolder();
    plat::FtpServer& server = request.server;
    if (!ParseServer(RegGetString(g_strSettingsKey, kSettingCLServer, ""), server.host, server.port)) {
        // ParseServer may have filled in the host before it failed; clearing it makes Fetch report
        // a failed connection.
        server.host.clear();
    }
    server.user = RegGetString(g_strSettingsKey, kSettingCLServerUser, kDefaultCLServerUser);
    const plat::DataProtection protection(plat::DefaultDataProtectionKeyPath());
    // The key path must be the one WriteListServerPassword uses, or the stored password cannot be
    // recovered.
    server.password = plat::UnprotectStored(protection, RegGetString(g_strSettingsKey, kSettingCLServerPassword, ""));
    return request;
}

DialogFields LoadDialogFields() {
    DialogFields fields;
    fields.location = RegGetString(g_strSettingsKey, kSettingCLLocation, "");
    fields.user = RegGetString(g_strSettingsKey, kSettingCLUserName, "");
    fields.accessCode = ReadConnectionListAccessCode();
    return fields;
}

void StoreDialogFields(const DialogFields& fields) {
    RegSetString(g_strSettingsKey, kSettingCLLocation, fields.location);
    RegSetString(g_strSettingsKey, kSettingCLUserName, fields.user);
    if (!WriteConnectionListAccessCode(fields.accessCode)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection list download: the access code could not be kept\n");
    }
}

// An empty password clears the setting without encryption. If protecting a password fails, false
// is returned and the stored value stays as it was.
bool WriteListServerPassword(const std::string& password) {
    if (password.empty()) {
        return RegSetString(g_strSettingsKey, kSettingCLServerPassword, "");
    }
    const std::optional<std::string> hex =
        plat::DataProtection(plat::DefaultDataProtectionKeyPath()).Protect(password);
    return hex && RegSetString(g_strSettingsKey, kSettingCLServerPassword, *hex);
}

} // namespace download
