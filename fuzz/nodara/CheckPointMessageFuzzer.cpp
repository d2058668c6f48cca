// Rendezvous messages arrive from the checkpoint server over UDP and TCP.
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/CheckPointMessage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) {
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    nodaralib::CheckPointMessage message;
    try {
        message.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
    } catch (const nodaralib::nodara_exception&) {
        return 0;
    }
    // A parsed message must serialise, and its bytes must read back to the same bytes.
    int length = 0;
    std::unique_ptr<uint8_t[]> written;
    try {
        written = message.new_GetBytes(&length);
    } catch (const nodaralib::nodara_exception&) {
        // Lists gathered from repeated attributes may outgrow one attribute's 16-bit length.
        return 0;
    }
    // Parsing keeps the ids it does not find (they are drawn at construction), so read back
    // into a copy that holds the same ids.
    nodaralib::CheckPointMessage again = message;
    again.Parse(written.get(), 0, length);
    int lengthAgain = 0;
    const auto rewritten = again.new_GetBytes(&lengthAgain);
    if (lengthAgain != length ||
        std::memcmp(written.get(), rewritten.get(), static_cast<size_t>(length)) != 0) {
        std::abort();
    }
    return 0;
}
