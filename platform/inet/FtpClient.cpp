#include "platform/inet/FtpClient.h"

#include <mutex>

#include <curl/curl.h>

namespace plat {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<uint8_t>* bytes;
    uint64_t maxBytes;
    bool overflow = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->bytes->size() + n > sink->maxBytes) {
        sink->overflow = true;
        return 0;
    }
    sink->bytes->insert(sink->bytes->end(), data, data + n);
    return n;
}

FtpResult Classify(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return FtpResult::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
        return FtpResult::ConnectFailed;
    case CURLE_REMOTE_ACCESS_DENIED:
        // The CWD into the folder was refused.
        return FtpResult::FolderNotFound;
    default:
        return FtpResult::TransferFailed;
    }
}

// Percent-escapes everything but unreserved characters, so that a segment
// can neither leave its place in the path nor add FTP commands.
std::string Escape(std::string_view segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace

struct FtpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl) {
            curl_easy_cleanup(curl);
        }
    }
};

FtpClient::FtpClient(FtpServer server) : m_server(std::move(server)) {
    GlobalInit();
}

FtpClient::~FtpClient() = default;

void FtpClient::Close() {
    m_handle.reset();
}

std::string FtpClient::Url(const std::vector<std::string>& folder, std::string_view name) const {
    std::string host = m_server.host;
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    std::string url = "ftp://" + host + ":" + std::to_string(m_server.port) + "/";
    for (const std::string& segment : folder) {
        if (!segment.empty()) {
            url += Escape(segment) + "/";
        }
    }
    url += Escape(name);
    return url;
}

FtpResult FtpClient::Perform(const std::string& url, bool listOnly, std::vector<uint8_t>& bytes, bool noBody) {
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
        m_handle->curl = curl_easy_init();
        if (!m_handle->curl) {
            m_error = "curl_easy_init failed";
            m_handle.reset();
            return FtpResult::ConnectFailed;
        }
    }
    CURL* c = m_handle->curl;
    curl_easy_reset(c);
    Sink sink{&bytes, m_server.maxBytes};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, m_server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_server.password.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_server.connectTimeoutS);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_server.stallTimeoutS);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_server.stallTimeoutS);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, m_server.connectTimeoutS * 1000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (m_server.active) {
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    }
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, listOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, listOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, noBody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_server.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        m_error = error[0] ? error : curl_easy_strerror(code);
        if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
            return FtpResult::TransferFailed;
        }
        if (code == CURLE_REMOTE_FILE_NOT_FOUND && listOnly) {
            // Some servers answer NLST of an empty folder with 450/550.
            bytes.clear();
            return FtpResult::Ok;
        }
        return Classify(code);
    }
    return FtpResult::Ok;
}

FtpResult FtpClient::ListNames(const std::vector<std::string>& folder, std::vector<std::string>& names) {
    names.clear();
    std::vector<uint8_t> bytes;
    const FtpResult result = Perform(Url(folder, ""), true, bytes, false);
    if (result != FtpResult::Ok) {
        return result;
    }
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                names.push_back(line);
            }
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    if (!line.empty()) {
        names.push_back(line);
    }
    return FtpResult::Ok;
}

FtpResult FtpClient::Retrieve(const std::vector<std::string>& folder, const std::string& name,
                              std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::string url = Url(folder, name);
    // SIZE first, so that a transfer the server cuts short is noticed even
    // when its data connection closes cleanly.
    std::vector<uint8_t> none;
    curl_off_t expected = -1;
    if (Perform(url, false, none, true) == FtpResult::Ok) {
        curl_easy_getinfo(m_handle->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    }
    const FtpResult result = Perform(url, false, bytes, false);
    if (result != FtpResult::Ok) {
        bytes.clear();
        return result == FtpResult::FolderNotFound ? FtpResult::TransferFailed : result;
    }
    if (expected >= 0 && static_cast<uint64_t>(expected) != bytes.size()) {
        m_error = "transfer ended at " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes";
        bytes.clear();
        return FtpResult::TransferFailed;
    }
    return FtpResult::Ok;
}

} // namespace plat
