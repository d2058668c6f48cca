// A host's camera web address and port as arbitrary bytes: either refused, or
// an http(s) address naming exactly that host with no path, user or blanks.
#include "client/view/CameraWebAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const uint32_t port = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                          static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    const std::string_view host(reinterpret_cast<const char*>(data + 4), size - 4);
    const auto url = BuildCameraWebAddress(host, port);
    if (!url) {
        return 0;
    }
    const std::string& u = *url;
    const size_t start = u.rfind("https://", 0) == 0 ? 8 : (u.rfind("http://", 0) == 0 ? 7 : std::string::npos);
    if (start == std::string::npos || u.back() != '/' || port == 0 || port > 65535) {
        std::abort();
    }
    const std::string suffix = ":" + std::to_string(port) + "/";
    if (u.size() < start + suffix.size() || u.compare(u.size() - suffix.size(), suffix.size(), suffix) != 0) {
        std::abort();
    }
    const std::string_view named(u.data() + start, u.size() - start - suffix.size());
    // The host named is the host given, without its scheme.
    if (named.empty() || host.size() < named.size() || host.substr(host.size() - named.size()) != named) {
        std::abort();
    }
    for (char c : named) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') {
            std::abort();
        }
    }
    return 0;
}
