#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nodaralib {

// Splits the TCP dispatcher's byte stream into messages: each one is a u32 length
// (little-endian) and that many bytes; a length of 0 is a keep-alive. Bytes may arrive in any
// chunks. The buffer grows in steps of 2048 bytes as a frame's bytes arrive, never beyond the
// length cap: rendezvous messages are small, and a larger word means the stream is not ours or
// is broken.
class TcpFrameReader {
public:
    static constexpr uint32_t MaxFrameLength = 1u << 20;
    static constexpr size_t CapacityStep = 2048;

    enum class Status {
        NeedMore,   // everything given was taken; no complete frame yet
        Frame,      // Frame() holds a complete message
        KeepAlive,  // a length word of 0
        TooLong,    // a length word above the cap; the stream cannot be read further
    };

    TcpFrameReader();

    // Takes bytes from data until a frame, a keep-alive or the cap ends the step; *used tells how
    // many were taken. Call again with the rest.
    Status Feed(const uint8_t* data, size_t size, size_t* used);

    // The last complete frame; valid until the next Feed.
    std::span<const uint8_t> Frame() const { return {buffer_.data(), frameLength_}; }
    // The length word that exceeded the cap.
    uint32_t AnnouncedLength() const { return announced_; }
    // True while a frame (or its length word) has started but not ended: a close now cuts it.
    bool InsideFrame() const { return headerFill_ > 0 || inBody_; }
    size_t Capacity() const { return buffer_.size(); }

private:
    uint8_t header_[4] = {};
    size_t headerFill_ = 0;
    bool inBody_ = false;
    bool broken_ = false;
    uint32_t announced_ = 0;
    size_t frameLength_ = 0;
    size_t bodyFill_ = 0;
    std::vector<uint8_t> buffer_;
};

} // namespace nodaralib
