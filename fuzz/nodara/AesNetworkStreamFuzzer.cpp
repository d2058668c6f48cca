// Framed, encrypted blocks arrive from the remote end of a stream.
#include "nodara/crypto/AESNetworkStream.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Feeds the input to one decrypting CBC stream in equal pieces and drains it after each, so block
// boundaries fall anywhere within a piece while the stream's state carries over. The count
// reported as available must be exactly what a read then returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    nodaralib::AESNetworkStream stream(nodaralib::AES::KeySize::Bits256, kKey, nodaralib::AES::Mode::CBC,
                                       nullptr);
    // The first byte chooses how the rest is cut into chunks.
    const size_t chunkSize = 1 + data[0] % 64;
    size_t pos = 1;
    std::vector<uint8_t> out;
    while (pos < size) {
        const size_t n = std::min(chunkSize, size - pos);
        std::vector<uint8_t> chunk(data + pos, data + pos + n);
        stream.WriteForDeCrypt(chunk.data(), 0, static_cast<int>(chunk.size()));
        const int available = stream.AvailableDeCrypted();
        // A piece may complete no block; available can then be 0, and the read of 0 bytes must
        // return 0 as well.
        out.resize(static_cast<size_t>(available));
        if (stream.ReadDeCrypted(out.data(), 0, available) != available) {
            std::abort();
        }
        pos += n;
    }
    return 0;
}
