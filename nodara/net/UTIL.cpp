/*
 * Supplies wall and monotonic clocks, a small HTTP download and text helpers. A download resolves
 * the host, connects with one retry, sends the request, then passes each received chunk to a
 * reader that is bound to the caller's stream. The status is judged only once reading has ended
 * and the socket is closed.
 */
#include "nodara/net/UTIL.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/TimedConnect.h"
#include "nodara/net/DnsHelper.h"
#include "nodara/net/HttpResponseReader.h"
#include "nodara/net/HttpUrl.h"
#include "nodara/net/Uninetwork.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>

namespace nodaralib {

namespace {

// Milliseconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifferenceMs = 11644473600000ULL;
// The download ends when the server stays silent this long.
constexpr int kDownloadIdleMs = 100;
constexpr int kConnectRetryPauseMs = 1000;
constexpr size_t kReadChunk = 1024;
constexpr size_t kOsBufferSize = 50;

// Connects without blocking for longer than TCP_SYNCH_READ_TIMEOUT: a host that never answers
// would otherwise hold the caller for the system's connect time-out (minutes). The socket is
// blocking again afterwards.
SOCKET ConnectTo(const IPEndPoint& target) {
    const SOCKET s = Uninetwork::createTCPSocket();
    if (s == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    if (!detail::ConnectWithin(s, target, std::max(0, config::get_TCP_SYNCH_READ_TIMEOUT()))) {
        // Closing here means a caller gets either a connected socket that it must close or
        // INVALID_SOCKET with nothing to release.
        Uninetwork::SocketClose(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace

uint64_t UTIL::GetCurrentTimeMilisec() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count()) +
           kEpochDifferenceMs;
}

uint64_t UTIL::GetMonotonicMilisec() {
    return MonotonicMilisec();
}

unsigned UTIL::DownloadURL(const char* url, std::ostream& stream) {
    if (url == nullptr || *url == '\0') {
        return 0;
    }
    const detail::HttpUrl parts = detail::ParseHttpUrl(url);
    int count = 0;
    const auto addresses = DnsHelper::new_GetHostAddresses(parts.host.c_str(), &count);
    if (!addresses || count <= 0) {
        return 0;
    }
    sockaddr_in address{};
    // Only the first resolved address is used; the retry below goes to the same one.
    addresses[0].As_sockaddr_in(&address, parts.port);
    const IPEndPoint target(address);

    SOCKET s = ConnectTo(target);
    if (s == INVALID_SOCKET) {
        // A second attempt follows after a pause, and a second failure pauses again before
        // returning 0, so an unreachable host costs two connect waits plus 2000 ms.
        SleepMs(kConnectRetryPauseMs);
        s = ConnectTo(target);
        if (s == INVALID_SOCKET) {
            SleepMs(kConnectRetryPauseMs);
            return 0;
        }
    }
    const std::string request = detail::BuildHttpGetRequest(parts);
    if (!detail::SendAll(s, reinterpret_cast<const uint8_t*>(request.data()), request.size())) {
        Uninetwork::SocketClose(s);
        return 0;
    }

    detail::HttpResponseReader reader(stream);
    try {
        char chunk[kReadChunk];
        for (;;) {
            pollfd readable{s, POLLIN, 0};
            // The wait starts anew for each chunk, so it limits silence and not the total
            // duration. An error from poll ends the loop just as silence does.
            if (::poll(&readable, 1, kDownloadIdleMs) <= 0) {
                break;
            }
            const ssize_t n = ::recv(s, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                break;
            }
            if (!reader.Feed(chunk, static_cast<size_t>(n))) {
                break;
            }
        }
    } catch (...) {
        // SOCKET is a plain int without a destructor, so an exception from the reader would leak
        // the descriptor if it were not closed here.
        Uninetwork::SocketClose(s);
        throw;
    }
    Uninetwork::SocketClose(s);
    if (reader.StatusText() != "200") {
        throw nodara_exception(nodara_exception::DownloadHttpError, reader.StatusNumber());
    }
    return reader.BodyBytes();
}

std::string UTIL::ConcatTextAndNumber(const std::string& text, int number) {
    return text + std::to_string(number);
}

std::string UTIL::intToString(int number) {
    return std::to_string(number);
}

const char* UTIL::GetOS() {
    static char osText[kOsBufferSize] = {};
    static std::once_flag once;
    // Concurrent first callers wait until the text is complete. The buffer is static, so the
    // returned pointer stays valid and must not be freed.
    std::call_once(once, [] {
        int major = 0;
        int minor = 0;
        int patch = 0;
        utsname name{};
        if (::uname(&name) == 0) {
            // Parsing stops at the first mismatch: "5.15.0-91-generic" gives 5, 15, 0, while "6.1"
            // leaves patch at 0.
            std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
        }
        std::snprintf(osText, sizeof(osText), "Linux %d.%d.%d %dbit", major, minor, patch,
                      static_cast<int>(sizeof(void*) * 8));
    });
    return osText;
}

std::string UTIL::EmptyIfNull(const char* text) {
    // Building a std::string from a null pointer is undefined, hence the test.
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace nodaralib
