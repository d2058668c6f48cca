// The TCP dispatcher's byte stream from the checkpoint server, cut into arbitrary chunks.
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/CheckPointMessage.h"
#include "nodara/checkpoint/TcpFrameReader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace nodaralib;

// Cuts the input into chunks and feeds them to one frame reader, which reports how much it used
// and whether it has a frame, needs more bytes or met an announced length over the limit. Each
// finished frame is checked for size and buffer capacity, then parsed as a checkpoint message. The
// reader lives across chunks, so a frame may start in one and end in another.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte sets the chunk sizes (1 .. 256 bytes, varying with the position).
    const size_t seed = data[0];
    const std::vector<uint8_t> stream(data + 1, data + size);
    TcpFrameReader reader;
    size_t at = 0;
    size_t chunkIndex = 0;
    while (at < stream.size()) {
        const size_t chunk = std::min(stream.size() - at, 1 + (seed * 31 + chunkIndex * 17) % 256);
        ++chunkIndex;
        size_t offset = 0;
        // One chunk can hold several frames, so the rest of it is offered again from where the
        // last call stopped.
        while (offset < chunk) {
            size_t used = 0;
            const TcpFrameReader::Status status = reader.Feed(stream.data() + at + offset, chunk - offset, &used);
            if (used > chunk - offset) {
                std::abort();
            }
            offset += used;
            if (status == TcpFrameReader::Status::TooLong) {
                // Refusal is right only for a length above the limit. The run ends here because
                // nothing marks where the next frame would begin.
                if (reader.AnnouncedLength() <= TcpFrameReader::MaxFrameLength) {
                    std::abort();
                }
                return 0;
            }
            if (status == TcpFrameReader::Status::NeedMore) {
                break;
            }
            if (status == TcpFrameReader::Status::Frame) {
                const auto frame = reader.Frame();
                if (frame.empty() || frame.size() > TcpFrameReader::MaxFrameLength ||
                    reader.Capacity() % TcpFrameReader::CapacityStep != 0) {
                    std::abort();
                }
                CheckPointMessage message;
                try {
                    // A frame whose content is rejected does not end the run; framing goes on with
                    // the next bytes.
                    message.Parse(frame.data(), 0, static_cast<int>(frame.size()));
                } catch (const std::exception&) {
                }
            }
        }
        at += chunk;
    }
    return 0;
}
