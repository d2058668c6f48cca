// HTTP answers come from devices on the local network (UPnP descriptions).
#include "nodara/base/nodara_exception.h"
#include "nodara/net/HttpResponseReader.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    std::ostringstream body;
    // A small cap so that the limit is reached by the fuzzer too.
    nodaralib::detail::HttpResponseReader reader(body, 4096);
    const size_t chunkSize = 1 + data[0] % 32;
    try {
        for (size_t pos = 1; pos < size; pos += chunkSize) {
            const size_t n = std::min(chunkSize, size - pos);
            if (!reader.Feed(reinterpret_cast<const char*>(data + pos), n)) {
                break;
            }
        }
    } catch (const nodaralib::nodara_exception&) {
    }
    if (body.str().size() > 4096 || reader.BodyBytes() != body.str().size()) {
        std::abort();
    }
    return 0;
}
