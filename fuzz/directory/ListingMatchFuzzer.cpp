// Feeds arbitrary bytes to the download's name rules: the first line is the
// user name, the second the location, the third the server, the rest a
// server listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/directory/ConnectionListDownload.h"

// Splits the input at newlines and holds the download's name rules to properties that must be true
// for whatever text arrives. Accepted names, locations and servers are tested against plain
// conditions, and the listing search is compared with a second search written out here. A broken
// property traps, while a refused value passes untested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(data[i]));
        }
    }
    // Missing lines become empty, so the three fixed indexes and begin() + 3 stay valid; with
    // three lines or fewer the listing is empty.
    lines.resize(std::max<size_t>(lines.size(), 3));
    const std::string& user = lines[0];
    if (download::IsSafeUserName(user)) {
        for (char c : user) {
            if (c == '/' || c == '\\' || c == '\0') {
                __builtin_trap();
            }
        }
        if (user == "." || user == "..") {
            __builtin_trap();
        }
    }
    if (const auto segments = download::LocationSegments(lines[1])) {
        for (const std::string& s : *segments) {
            if (s.empty() || s.find('/') != std::string::npos) {
                __builtin_trap();
            }
        }
    }
    std::string host;
    uint16_t port = 0;
    if (download::ParseServer(lines[2], host, port) && (host.empty() || port == 0)) {
        __builtin_trap();
    }
    const std::vector<std::string> listing(lines.begin() + 3, lines.end());
    const std::string remote = user + ".qcl";
    const bool match = download::ListingHasMatch(listing, remote);
    bool expected = false;
    for (const std::string& name : listing) {
        // A plain suffix test: for "ann.qcl" both "dir/ann.qcl" and "joann.qcl" match. The size
        // check comes first because the unsigned subtraction would wrap on shorter names.
        expected = expected || (name.size() >= remote.size() && name.compare(name.size() - remote.size(), remote.size(),
                                                                              remote) == 0);
    }
    if (match != expected) {
        __builtin_trap();
    }
    return 0;
}
