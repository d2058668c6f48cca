#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nodaralib::detail {

// The parts of a URL that the minimal HTTP GET of UTIL::DownloadURL uses.
struct HttpUrl {
    std::string host;
    // The port as written in the URL, "80" when none is written (also for https, whose only
    // effect is the default port below).
    std::string hostPortText = "80";
    uint16_t port = 80;
    std::string path = "/";
};

HttpUrl ParseHttpUrl(std::string_view url);

// The GET request with the library's fixed header lines.
std::string BuildHttpGetRequest(const HttpUrl& url);

} // namespace nodaralib::detail
