#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Where and how an FTP server is reached.
struct FtpServer {
    std::string host;
    uint16_t port = 21;
    std::string user;
    std::string password;
    // Active mode (the server connects back to us for each transfer).
    bool active = true;
    long connectTimeoutS = 15;
    // A transfer that moves no byte for this long is given up.
    long stallTimeoutS = 30;
    uint64_t maxBytes = 16u * 1024u * 1024u;
};

enum class FtpResult {
    Ok,
    // The server could not be reached or refused the login.
    ConnectFailed,
    // The folder does not exist (or may not be entered).
    FolderNotFound,
    // The listing or the file could not be transferred whole.
    TransferFailed,
};

// A small FTP client (libcurl) for one server: names of a folder (NLST) and
// binary retrieval of a file. The login is kept between calls while the
// server allows it. Not thread-safe; use one per thread.
class FtpClient {
public:
    explicit FtpClient(FtpServer server);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // folder: path segments below the login folder, escaped here.
    FtpResult ListNames(const std::vector<std::string>& folder, std::vector<std::string>& names);
    // Retrieves name in folder into bytes (binary). When the server tells the
    // size, a transfer that ends short of it fails.
    FtpResult Retrieve(const std::vector<std::string>& folder, const std::string& name,
                       std::vector<uint8_t>& bytes);
    // Ends the control connection.
    void Close();

    // The text of the last libcurl failure, for the log.
    const std::string& LastError() const { return m_error; }

private:
    struct Handle;
    std::string Url(const std::vector<std::string>& folder, std::string_view name) const;
    FtpResult Perform(const std::string& url, bool listOnly, std::vector<uint8_t>& bytes, bool noBody);

    FtpServer m_server;
    std::unique_ptr<Handle> m_handle;
    std::string m_error;
};

} // namespace plat
