// Peer records arrive from remote hosts (instant messages) and the rendezvous server.
#include "nodara/base/nodara_exception.h"
#include "nodara/types/Peer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) {
        return 0;
    }
    // An exact-size copy, so that any read past the given length is caught.
    std::vector<uint8_t> bytes(data, data + size);
    // The same bytes as a list of records: stray bytes after the last one are
    // ignored, and no record may reach past the list.
    try {
        size_t listed = 0;
        for (const auto& record :
             nodaralib::Peer::ParsePeerList(bytes.data(), 0, static_cast<int>(bytes.size()))) {
            listed += static_cast<size_t>(record.GetSerializationLength(true)) > 0 ? 1 : 0;
        }
        if (listed > size / 2) {
            std::abort();
        }
    } catch (const nodaralib::nodara_exception&) {
    }
    nodaralib::Peer peer;
    int used = 0;
    try {
        used = peer.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
    } catch (const nodaralib::nodara_exception&) {
        return 0;
    }
    if (used < 2 || static_cast<size_t>(used) > size) {
        std::abort();
    }
    // What parsed must write back and read again to the same record.
    int length = 0;
    const auto written = peer.new_GetBytes(&length, true);
    nodaralib::Peer again;
    if (again.Parse(written.get(), 0, length) != length) {
        std::abort();
    }
    int lengthAgain = 0;
    const auto rewritten = again.new_GetBytes(&lengthAgain, true);
    if (lengthAgain != length ||
        std::memcmp(written.get(), rewritten.get(), static_cast<size_t>(length)) != 0) {
        std::abort();
    }
    return 0;
}
