/*
 * Lists folders and fetches files from an FTP server through libcurl, with limits on time, rate
 * and size. ListNames and Retrieve build an escaped URL and pass it with a Sink to Perform, which
 * sets up the curl handle, runs the exchange and turns curl's code into an FtpResult. The handle
 * is kept between calls so that its connection can be reused, until Close or the destructor drops
 * it. The deadline is fixed when the client is constructed and covers all its exchanges together,
 * not each one.
 */
#include "platform/inet/FtpClient.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

namespace plat {

namespace {

// curl_global_init has to run before the first handle is made, and once per process is enough;
// call_once also covers clients constructed on several threads at the same time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


// Perform settles cancellation, timeouts and size overruns itself before it asks here. Codes not
// listed count as a failed transfer.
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
    // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative
    // index into hex. For example 0xE9 becomes "%E9" and a slash within a name becomes "%2F".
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

// curl calls this regularly during an exchange; a non-zero result makes it stop with
// CURLE_ABORTED_BY_CALLBACK, which Perform reports as Cancelled. Without a cancel flag the
// exchange simply runs on.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

} // namespace

// Where received bytes go: kept whole (a file), or cut into names that are
// handed on one by one (a listing).
struct FtpClient::Sink {
    uint64_t maxBytes = 0;
    uint64_t received = 0;
    bool overflow = false;
    // Set bytes or onName, not both, as onName wins. With neither, data is counted and dropped, as
    // for the size query in Retrieve.
    std::vector<uint8_t>* bytes = nullptr;
    const std::function<void(std::string_view)>* onName = nullptr;
    std::string line;
    bool lineTooLong = false;

    // Hands on the collected name without its CR, then resets for the next one. Empty lines and
    // names that were too long are skipped, so calling it with nothing collected does no harm.
    void EndLine() {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && !lineTooLong) {
            (*onName)(line);
        }
        line.clear();
        lineTooLong = false;
    }
    // Chunks can break anywhere, so an unfinished name waits in line for the next call. "ab\r\ncd"
    // delivers "ab" and keeps "cd"; a following "e\r\n" then delivers "cde".
    void Names(const char* data, size_t n) {
        for (size_t i = 0; i < n;) {
            const char* end = static_cast<const char*>(std::memchr(data + i, '\n', n - i));
            const size_t upTo = end != nullptr ? static_cast<size_t>(end - data) : n;
            if (!lineTooLong) {
                const size_t take = upTo - i;
                // The extra byte leaves room for the CR that EndLine removes. An overlong name is
                // dropped and its remaining bytes are skipped up to the line end, so memory stays
                // bounded and the following names are still read.
                if (line.size() + take > kMaxNameBytes + 1) {
                    lineTooLong = true;
                    line.clear();
                } else {
                    line.append(data + i, take);
                }
            }
            if (end == nullptr) {
                break;
            }
            EndLine();
            i = upTo + 1;
        }
    }
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* sink = static_cast<Sink*>(user);
        const size_t n = size * count;
        // Checked before anything is stored, so received stays within maxBytes. Returning 0 for a
        // non-empty chunk makes curl abort the transfer. This also covers servers that announce no
        // size.
        if (sink->received + n > sink->maxBytes) {
            sink->overflow = true;
            return 0;
        }
        sink->received += n;
        if (sink->onName != nullptr) {
            sink->Names(data, n);
        } else if (sink->bytes != nullptr) {
            sink->bytes->insert(sink->bytes->end(), data, data + n);
        }
        return n;
    }
};

// Owns the easy handle; cleaning it up also closes the connection it keeps open for reuse.
struct FtpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl) {
            curl_easy_cleanup(curl);
        }
    }
};

// The deadline reads m_server and not the moved-from parameter, so m_server has to stay declared
// before m_deadline in the class.
FtpClient::FtpClient(FtpServer server)
    : m_server(std::move(server)),
      m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(m_server.overallTimeoutS)) {
    GlobalInit();
}

// Defined here, where Handle is a complete type, as the owning pointer needs that to delete it.
FtpClient::~FtpClient() = default;

// The next exchange makes a new handle and connects again, but the deadline set at construction
// keeps running.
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

FtpResult FtpClient::Perform(const std::string& url, bool listOnly, Sink& sink, bool noBody) {
    if (m_server.cancel && m_server.cancel->load()) {
        m_error = "cancelled";
        return FtpResult::Cancelled;
    }
    // What is left of the shared deadline becomes this exchange's timeout. Zero must be caught
    // here, because curl takes a timeout of 0 as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        m_error = "the time for the whole exchange is up";
        return FtpResult::TransferFailed;
    }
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
    // Clears the options of the previous exchange but keeps the live connection, so every option
    // needed has to be set again below.
    curl_easy_reset(c);
    sink.maxBytes = m_server.maxBytes;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, m_server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_server.password.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_server.connectTimeoutS);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // Zero would switch curl's low-speed check off, so both values are raised to at least 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, m_server.minBytesPerS));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, m_server.minRateWindowS));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_server.stallTimeoutS);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, m_server.connectTimeoutS * 1000L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Changes to the whole folder with one CWD; when that is refused, Classify reports
    // FolderNotFound.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Passive, to the control connection's address: the server's PASV
    // address is not used.
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // Despite its name this has to be 0, or curl would not call Progress and a cancel would go
    // unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(m_server.cancel.get()));
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, listOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, listOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, noBody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_server.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Sink::Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(c);
    // The buffer is local while the handle lives on, so the handle must not keep pointing to it.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        m_error = error[0] ? error : curl_easy_strerror(code);
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            return FtpResult::Cancelled;
        }
        // Time ran out (the deadline, the minimum rate, an unanswered
        // command): a connect failure only when no connection ever stood.
        if (code == CURLE_OPERATION_TIMEDOUT) {
            // m_connected stands for an earlier exchange that succeeded, the connect time for a
            // connection made during this one. A server that accepts the connection and then goes
            // silent is therefore a failed transfer, not a failed connect.
            curl_off_t connectUs = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectUs);
            return m_connected || connectUs > 0 ? FtpResult::TransferFailed : FtpResult::ConnectFailed;
        }
        if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
            return FtpResult::TransferFailed;
        }
        if (code == CURLE_REMOTE_FILE_NOT_FOUND && listOnly) {
            // Some servers answer NLST of an empty folder with 450/550.
            return FtpResult::Ok;
        }
        return Classify(code);
    }
    m_connected = true;
    return FtpResult::Ok;
}

// Names reach onName while the listing is still arriving, so a caller may have received some of
// them even when the result is a failure.
FtpResult FtpClient::ListNames(const std::vector<std::string>& folder,
                               const std::function<void(std::string_view)>& onName) {
    Sink sink;
    sink.onName = &onName;
    const FtpResult result = Perform(Url(folder, ""), true, sink, false);
    if (result == FtpResult::Ok) {
        sink.EndLine(); // a last name without its line end
    }
    return result;
}

// On failure names holds whatever arrived before it, so check the result before using the list.
FtpResult FtpClient::ListNames(const std::vector<std::string>& folder, std::vector<std::string>& names) {
    names.clear();
    return ListNames(folder, [&](std::string_view name) { names.emplace_back(name); });
}

FtpResult FtpClient::Retrieve(const std::vector<std::string>& folder, const std::string& name,
                              std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::string url = Url(folder, name);
    // SIZE first, so that a transfer the server cuts short is noticed even
    // when its data connection closes cleanly.
    Sink none;
    curl_off_t expected = -1;
    // A query without a body. If it fails for a reason other than cancelling, the fetch is still
    // tried and expected stays -1; curl also reports -1 when the size is unknown.
    const FtpResult sized = Perform(url, false, none, true);
    if (sized == FtpResult::Ok) {
        curl_easy_getinfo(m_handle->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    } else if (sized == FtpResult::Cancelled) {
        return sized;
    }
    Sink sink;
    sink.bytes = &bytes;
    const FtpResult result = Perform(url, false, sink, false);
    if (result != FtpResult::Ok) {
        bytes.clear();
        // bytes is emptied on each failure, so a caller does not see part of a file.
        // FolderNotFound is folded into TransferFailed, so Retrieve does not return it.
        return result == FtpResult::FolderNotFound ? FtpResult::TransferFailed : result;
    }
    // With 1000 bytes announced and 600 received, curl may still report success; this comparison
    // turns it into a failure. It is skipped when the size is unknown.
    if (expected >= 0 && static_cast<uint64_t>(expected) != bytes.size()) {
        m_error = "transfer ended at " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes";
        bytes.clear();
        return FtpResult::TransferFailed;
    }
    return FtpResult::Ok;
}

} // namespace plat
