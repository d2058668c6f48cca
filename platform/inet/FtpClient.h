#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
    long connectTimeoutS = 15;
    // A server that leaves a command unanswered this long is given up.
    long stallTimeoutS = 30;
    // Everything one client does (login, listing, file) ends by this time.
    long overallTimeoutS = 120;
    // A transfer slower than this on average over minRateWindowS is given up.
    long minBytesPerS = 2048;
    long minRateWindowS = 15;
    uint64_t maxBytes = 16u * 1024u * 1024u;
    // Set (from any thread) to abort whatever runs within a moment.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

enum class FtpResult {
    Ok,
    // The server could not be reached or refused the login.
    ConnectFailed,
    // The folder does not exist (or may not be entered).
    FolderNotFound,
    // The listing or the file could not be transferred whole (or in time).
    TransferFailed,
    // The cancel flag was set.
    Cancelled,
};

// A small FTP client (libcurl) for one server: names of a folder (NLST) and
// binary retrieval of a file. The login is kept between calls while the
// server allows it. Transfers are passive, and the data connection goes to
// the address of the control connection whatever the server's PASV reply
// names (a server cannot point us at a third party, and no one else can
// connect in with data). Not thread-safe; use one per thread.
class FtpClient {
public:
    explicit FtpClient(FtpServer server);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // folder: path segments below the login folder, escaped here. Each name
    // goes to onName as it arrives (nothing of the listing is kept); names
    // longer than kMaxNameBytes are skipped.
    static constexpr size_t kMaxNameBytes = 4096;
    FtpResult ListNames(const std::vector<std::string>& folder, const std::function<void(std::string_view)>& onName);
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
    struct Sink;
    FtpResult Perform(const std::string& url, bool listOnly, Sink& sink, bool noBody);

    FtpServer m_server;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_connected = false; // an exchange with the server went through
    std::unique_ptr<Handle> m_handle;
    std::string m_error;
};

} // namespace plat
