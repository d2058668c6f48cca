/*
 * Turns the host name and port reported for a camera into a web address, and records which window
 * and session pairs have had their page opened. BuildCameraWebAddress strips an optional scheme,
 * then accepts the rest only if one of three checks takes it whole. The record is a set under a
 * lock, filled by TakeFirst and cleared per session by ForgetSession; the two halves share no
 * state.
 */
#include "client/view/CameraWebAddress.h"

#include <cctype>

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsIPv4Literal(std::string_view host) {
    int parts = 0;
    size_t i = 0;
    // Goes on while i equals the size, so "1.2.3." reaches an empty fourth part and is refused.
    while (i <= host.size()) {
        size_t digits = 0;
        int value = 0;
        // At most four digits are read, enough to refuse the part as too long while value cannot
        // overflow.
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
            value = value * 10 + (host[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) {
            return false;
        }
        ++parts;
        if (i == host.size()) {
            break;
        }
        if (host[i] != '.') {
            return false;
        }
        ++i;
    }
    return parts == 4;
}

bool IsDnsName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    // One closing dot is dropped for the check only; the built address keeps it.
    if (host.back() == '.') {
        host.remove_suffix(1);
    }
    bool allDigitsOrDots = true;
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) {
            end = host.size();
        }
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!IsAlnum(c) && c != '-') {
                return false;
            }
            if (!(c >= '0' && c <= '9')) {
                allDigitsOrDots = false;
            }
        }
        if (end == host.size()) {
            break;
        }
        start = end + 1;
    }
    // All-numeric names are addresses, and those must be well formed.
    return !allDigitsOrDots;
}

bool IsIPv6Literal(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    const std::string_view inner = host.substr(1, host.size() - 2);
    int colons = 0;
    for (char c : inner) {
        if (c == ':') {
            ++colons;
        } else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.') {
            return false;
        }
    }
    return colons >= 2 && colons <= 7 && inner.size() <= 45;
}

} // namespace

std::optional<std::string> BuildCameraWebAddress(std::string_view host, uint32_t port) {
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    std::string scheme = "http";
    if (StartsWithNoCase(host, "http://")) {
        host.remove_prefix(7);
    } else if (StartsWithNoCase(host, "https://")) {
        host.remove_prefix(8);
        scheme = "https";
    }
    // A path, user part or port in the remainder fails here: "cam/x", "a@b" and "cam:80" hold
    // characters that none of the three checks accepts.
    if (!IsIPv4Literal(host) && !IsIPv6Literal(host) && !IsDnsName(host)) {
        return std::nullopt;
    }
    return scheme + "://" + std::string(host) + ":" + std::to_string(port) + "/";
}

bool CWebPageOnce::TakeFirst(int window, uint64_t clientId) {
    std::lock_guard lock(m_lock);
    // emplace reports false when the pair is already there, so looking and recording are one step
    // under the lock.
    return m_opened.emplace(clientId, window).second;
}

void CWebPageOnce::ForgetSession(uint64_t clientId) {
    std::lock_guard lock(m_lock);
    for (auto it = m_opened.begin(); it != m_opened.end();) {
        it = it->first == clientId ? m_opened.erase(it) : std::next(it);
    }
}
