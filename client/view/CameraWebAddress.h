#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// The address of an IP camera's own web page, built from what its host
// reports (a host name or address and a port). Only a plain
// "http://host:port/" (or https when the host gave that scheme) is made:
// the host must be a DNS name or an IPv4 or bracketed IPv6 literal, with no
// user information, path, query, blanks or control bytes, and the port must
// be 1..65535. Anything else is refused, so a host cannot make the desk open
// a local file or another kind of address.
std::optional<std::string> BuildCameraWebAddress(std::string_view host, uint32_t port);

// Remembers which camera windows of which sessions had their web page
// opened, so that a host's repeated settings open it once per session.
// Any thread.
class CWebPageOnce {
public:
    // True the first time for this window and session.
    bool TakeFirst(int window, uint64_t clientId);
    // A session ended: its windows may open their pages again.
    void ForgetSession(uint64_t clientId);

private:
    std::mutex m_lock;
    std::set<std::pair<uint64_t, int>> m_opened;
};
