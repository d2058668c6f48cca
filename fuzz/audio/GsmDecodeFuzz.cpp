// GSM 6.10 blocks as hosts send them, decoded on arbitrary bytes to both PCM sizes.
#include "platform/acm/AcmStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint16_t bits : {uint16_t{16}, uint16_t{8}}) {
        std::unique_ptr<plat::AcmStream> stream;
        if (plat::AcmStream::Open(plat::MakeGsm610Format(), plat::MakePcmFormat(8000, bits), stream) != 0) {
            return 0;
        }
        std::vector<uint8_t> out(stream->DestinationSize(static_cast<uint32_t>(size)));
        uint32_t used = 0;
        uint32_t wrote = 0;
        stream->Convert({data, size}, out, used, wrote);
    }
    return 0;
}
