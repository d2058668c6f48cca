/*
 * Splits a URL into the parts a plain HTTP GET needs and builds the request text from them. The
 * defaults in HttpUrl stand wherever the URL names no port or path.
 */
#include "nodara/net/HttpUrl.h"

#include "platform/text/AsciiCase.h"

#include <cstdlib>

namespace nodaralib::detail {

HttpUrl ParseHttpUrl(std::string_view url) {
    HttpUrl result;
    std::string_view rest = url;
    // The scheme is optional; without "://" the text is taken to start with the host.
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string_view::npos) {
        // No TLS is spoken: "https" only changes the default port.
        if (plat::EqualsNoCase(rest.substr(0, schemeEnd), "https")) {
            result.port = 443;
        }
        rest.remove_prefix(schemeEnd + 3);
    }
    const size_t slash = rest.find('/');
    // "host:5000/a.xml" splits into authority "host:5000" and path "/a.xml"; a query after the
    // slash stays in the path. Without a slash the authority is the whole rest.
    const std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        result.path = std::string(rest.substr(slash));
    }
    const size_t colon = authority.find(':');
    result.host = std::string(authority.substr(0, colon));
    // A written port replaces the default chosen by the scheme, both as text for the Host line and
    // as a number.
    if (colon != std::string_view::npos) {
        result.hostPortText = std::string(authority.substr(colon + 1));
        result.port = static_cast<uint16_t>(std::strtol(result.hostPortText.c_str(), nullptr, 10));
    }
    return result;
}

std::string BuildHttpGetRequest(const HttpUrl& url) {
    std::string request;
    request += "GET " + url.path + " HTTP/1.1\r\n";
    request += "Accept: text/html, application/xhtml+xml, */*\r\n";
    request += "Accept-Language: en-US\r\n";
    request += "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
    request += "Accept-Encoding: gzip, deflate\r\n";
    request += "Connection: Keep-Alive\r\n";
    request += "Host: " + url.host + ":" + url.hostPortText + "\r\n";
    // The empty line ends the header; a GET sends no body after it.
    request += "\r\n";
    return request;
}

} // namespace nodaralib::detail
