#pragma once

#include <cstddef>
#include <cstdint>

// Datagram layout of the TCP-over-UDP stream (all numbers little-endian):
//   0  u32  sequence number (0 in a pure acknowledgement)
//   4  u32  acknowledgement base B
//   8  4    loss bitmap for B+1 .. B+32; bit 7 of byte 8 is B+1, 1 = not received
//  12  u8   bit 0 control packet, bits 1..7 the sender's window
//  13  u16  payload length (0 marks a pure acknowledgement)
//  15  ...  application bytes or a control body
namespace nodaralib::tcpudp {

inline constexpr size_t kSequenceOffset = 0;
inline constexpr size_t kAckBaseOffset = 4;
inline constexpr size_t kLossBitmapOffset = 8;
inline constexpr size_t kFlagsOffset = 12;
inline constexpr size_t kPayloadLengthOffset = 13;
inline constexpr size_t kHeaderSize = 15;

// The bitmap covers this many sequences after B, and B trails the highest received by as many.
inline constexpr uint32_t kAckSpan = 32;

// The window travels in 7 bits, so a sender never has more packets outstanding than this.
inline constexpr int kMaxWindow = 127;

// Control bodies: close (1 byte) and statistics (kind, round trip in ms as u16).
inline constexpr uint8_t kControlClose = 1;
inline constexpr uint8_t kControlStatistics = 2;
inline constexpr uint16_t kCloseBodyLength = 1;
inline constexpr uint16_t kStatisticsBodyLength = 3;

// True when the bitmap marks B+k (1 <= k <= 32) as not received.
inline bool LossBit(const uint8_t* bitmap, uint32_t k) {
    const uint32_t index = k - 1;
    return (bitmap[index / 8] & (0x80u >> (index % 8))) != 0;
}

inline void SetLossBit(uint8_t* bitmap, uint32_t k) {
    const uint32_t index = k - 1;
    bitmap[index / 8] = static_cast<uint8_t>(bitmap[index / 8] | (0x80u >> (index % 8)));
}

} // namespace nodaralib::tcpudp
