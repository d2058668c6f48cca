/*
 * Resolves host names to IPv4 addresses through the system resolver and reports the computer's own
 * name. The public methods initialise the network first; the two lookups then share Resolve, which
 * tells a failed lookup (false) from an answer without addresses (true with an empty list). One
 * lookup reports failure as null, the other as an exception.
 */
#include "nodara/net/DnsHelper.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/net/Uninetwork.h"

#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace nodaralib {

namespace {

constexpr size_t kHostNameBufferSize = 50;

bool Resolve(const char* hostName, std::vector<IP4Address>& addresses) {
    if (hostName == nullptr) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &result) != 0) {
        return false;
    }
    for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        // The structure is copied out with memcpy rather than read through a cast pointer, and the
        // address is turned from network into host byte order.
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
            sockaddr_in address{};
            std::memcpy(&address, ai->ai_addr, sizeof(address));
            addresses.emplace_back(ntohl(address.sin_addr.s_addr));
        }
    }
    // The list is released here only, since a failed getaddrinfo leaves none to free.
    freeaddrinfo(result);
    return true;
}

} // namespace

void DnsHelper::InitNetwork() {
    Uninetwork::InitNetwork();
}

std::unique_ptr<IP4Address[]> DnsHelper::new_GetHostAddresses(const char* hostName, int* count) {
    InitNetwork();
    std::vector<IP4Address> addresses;
    if (!Resolve(hostName, addresses)) {
        return nullptr;
    }
    // For an empty answer this is a non-null array of length 0, so null remains reserved for
    // failure.
    auto result = std::make_unique<IP4Address[]>(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
        result[i] = addresses[i];
    }
    if (count != nullptr) {
        *count = static_cast<int>(addresses.size());
    }
    return result;
}

IP4Address DnsHelper::GetFirstHostAddress(const char* hostName) {
    InitNetwork();
    std::vector<IP4Address> addresses;
    if (!Resolve(hostName, addresses)) {
        throw nodara_exception(nodara_exception::HostNotFound);
    }
    return addresses.empty() ? IP4Address() : addresses.front();
}

const char* DnsHelper::GetHostName() {
    // The returned pointer refers to this static buffer: it stays valid between calls and must not
    // be freed.
    static char hostName[kHostNameBufferSize] = {};
    static std::once_flag once;
    // Concurrent first callers wait here until the name has been filled in, and later calls skip
    // the block.
    std::call_once(once, [] {
        InitNetwork();
        char buffer[kHostNameBufferSize] = {};
        // gethostname may cut a long name without terminating it, so a buffer without a zero byte
        // is treated as a failure.
        if (gethostname(buffer, sizeof(buffer)) == 0 &&
            std::memchr(buffer, '\0', sizeof(buffer)) != nullptr) {
            std::memcpy(hostName, buffer, sizeof(hostName));
        } else {
            std::strcpy(hostName, "Unknown");
        }
    });
    return hostName;
}

} // namespace nodaralib
