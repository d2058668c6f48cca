#pragma once

#include "nodara/types/IP4Address.h"

#include <memory>
#include <string>

namespace nodaralib {

// Host names and IPv4 name resolution.
class DnsHelper {
public:
    // Every IPv4 address of the answer, in its order, with their number through count (when
    // given); null, count untouched, when the name cannot be resolved.
    static std::unique_ptr<IP4Address[]> new_GetHostAddresses(const char* hostName, int* count);
    // The first address of the answer (0.0.0.0 when it has none); nodara_exception 2000 when the
    // name cannot be resolved.
    static IP4Address GetFirstHostAddress(const char* hostName);
    // The computer's host name (at most 49 characters), or "Unknown"; read once per process.
    static const char* GetHostName();

private:
    static void InitNetwork();
};

} // namespace nodaralib
