/*
 * Cuts a byte stream into frames, keeping a partly read header or body between calls. Feed returns
 * at the first frame, keep-alive or error, so the caller passes the remaining bytes again. The
 * bytes 02 00 00 00 AA BB give one frame of two bytes with six used.
 */
#include "nodara/checkpoint/TcpFrameReader.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace nodaralib {

TcpFrameReader::TcpFrameReader() : buffer_(CapacityStep) {}

TcpFrameReader::Status TcpFrameReader::Feed(const uint8_t* data, size_t size, size_t* used) {
    *used = 0;
    if (broken_) {
        return Status::TooLong;
    }
    while (*used < size) {
        if (!inBody_) {
            const size_t take = std::min(size - *used, sizeof(header_) - headerFill_);
            std::memcpy(header_ + headerFill_, data + *used, take);
            headerFill_ += take;
            *used += take;
            if (headerFill_ < sizeof(header_)) {
                return Status::NeedMore;
            }
            headerFill_ = 0;
            announced_ = plat::LoadU32(header_);
            if (announced_ == 0) {
                return Status::KeepAlive;
            }
            if (announced_ > MaxFrameLength) {
                // Permanent for this reader: without a usable length the start of the next frame
                // cannot be found.
                broken_ = true;
                return Status::TooLong;
            }
            inBody_ = true;
            bodyFill_ = 0;
            frameLength_ = 0;
        }
        const size_t take = std::min(size - *used, announced_ - bodyFill_);
        // Grown as the bytes come, not as announced: a word alone reserves nothing.
        if (bodyFill_ + take > buffer_.size()) {
            // Rounds up to whole steps: one byte more than a step gives two steps.
            buffer_.resize((bodyFill_ + take + CapacityStep - 1) / CapacityStep * CapacityStep);
        }
        std::memcpy(buffer_.data() + bodyFill_, data + *used, take);
        bodyFill_ += take;
        *used += take;
        if (bodyFill_ == announced_) {
            // The next byte starts a header again, while the frame's bytes stay in the buffer
            // until a later body overwrites them.
            inBody_ = false;
            frameLength_ = announced_;
            return Status::Frame;
        }
    }
    return Status::NeedMore;
}

} // namespace nodaralib
