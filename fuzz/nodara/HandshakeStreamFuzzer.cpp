// The handshake server's TCP stream, cut into arbitrary chunks: every message the reader gives
// out is parsed, written back and parsed again.
#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeMessage.h"
#include "nodara/handshake/HandshakeStream.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace nodaralib;

// Cuts the input into chunks of varying size, feeds them to one stream reader and puts each
// message it gives out through a parse, write and parse round trip. The reader keeps unfinished
// bytes between calls, so a message may span several chunks. It must hold no more than its
// capacity, and the messages together may not be longer than the stream. Reading ends at the first
// error the reader reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 40000) {
        return 0;
    }
    const size_t seed = data[0];
    const std::vector<uint8_t> stream(data + 1, data + size);
    HandshakeStreamReader reader;
    size_t at = 0;
    size_t chunkIndex = 0;
    size_t delivered = 0;
    while (at < stream.size()) {
        // Room() caps the chunk so that the reader is not offered more than it can take. With seed
        // 2 and chunkIndex 1 the last term is 1 + (62 + 17) % 300 = 80 bytes.
        const size_t chunk = std::min({stream.size() - at, reader.Room(), 1 + (seed * 31 + chunkIndex * 17) % 300});
        ++chunkIndex;
        // An exact-size copy, so that a read past the chunk is caught.
        const std::vector<uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                         stream.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        at += chunk;
        const auto result = reader.Feed(piece.data(), piece.size());
        if (reader.Held() > HandshakeStreamReader::Capacity) {
            std::abort();
        }
        for (const auto& bytes : result.messages) {
            delivered += bytes.size();
            if (bytes.empty() || bytes[0] != 1) {
                std::abort();
            }
            HandshakeMessage message;
            try {
                message.Parse(bytes.data(), static_cast<int>(bytes.size()));
            } catch (const nodara_exception&) {
                // A message that does not parse is skipped by itself; the reader has already found
                // its end, so later ones are still checked.
                continue;
            }
            std::vector<uint8_t> written(static_cast<size_t>(message.Length()));
            if (message.Write(written.data()) != static_cast<int>(written.size())) {
                std::abort();
            }
            HandshakeMessage again;
            if (again.Parse(written.data(), static_cast<int>(written.size())) != static_cast<int>(written.size()) ||
                again.Length() != message.Length() || again.ports != message.ports || again.step != message.step) {
                std::abort();
            }
        }
        // Checked after the loop, so messages completed before the error in the same chunk are
        // still tested.
        if (result.error != HandshakeStreamReader::Error::None) {
            break;
        }
    }
    if (delivered > stream.size()) {
        std::abort();
    }
    return 0;
}
