/*
 * Turns plain bytes into encrypted frames and frames back into plain bytes, with one queue for
 * each direction. WriteForCrypt encrypts full blocks at once and leaves a short tail in plain
 * form, which ReadCrypted encrypts when it is fetched. WriteForDeCrypt accepts input cut at any
 * point and keeps an unfinished frame until the rest arrives, and ReadDeCrypted hands out finished
 * blocks. In both queues only the last block can be incomplete. Used blocks go to a spare list
 * shared by both directions.
 */
#include "nodara/crypto/AESNetworkStream.h"

#include <algorithm>
#include <cstring>

namespace nodaralib {

namespace {

int RoundUp16(int length) {
    return (length + 15) / 16 * 16;
}

} // namespace

// Zero padding keeps a full block at 256 encrypted bytes, so it fits the block buffer. The frame's
// length byte tells the reader how much of the last 16 bytes is padding.
AESNetworkStream::AESNetworkStream(AES::KeySize keySize, const uint8_t* key, AES::Mode mode,
                                   const uint8_t* vector)
    : aes_(keySize, key, AES::Padding::Zero, mode, vector) {}

AESNetworkStream::AESNetworkStream(const AESNetworkStream& other)
    : aes_(other.aes_), outgoing_(CopyBlocks(other.outgoing_)), incoming_(CopyBlocks(other.incoming_)),
      spare_(CopyBlocks(other.spare_)) {
    std::memcpy(work_, other.work_, sizeof(work_));
}

AESNetworkStream& AESNetworkStream::operator=(const AESNetworkStream& other) {
    if (this != &other) {
        std::memcpy(work_, other.work_, sizeof(work_));
        aes_ = other.aes_;
        outgoing_ = CopyBlocks(other.outgoing_);
        incoming_ = CopyBlocks(other.incoming_);
        spare_ = CopyBlocks(other.spare_);
    }
    return *this;
}

AESNetworkStream::BlockList AESNetworkStream::CopyBlocks(const BlockList& blocks) {
    BlockList copy;
    for (const auto& block : blocks) {
        copy.push_back(std::make_unique<TransmissionBlock>(*block));
    }
    return copy;
}

std::unique_ptr<AESNetworkStream::TransmissionBlock> AESNetworkStream::TakeBlock() {
    if (spare_.empty()) {
        return std::make_unique<TransmissionBlock>();
    }
    auto block = std::move(spare_.back());
    spare_.pop_back();
    // Only the bookkeeping is reset. Old data bytes remain, so just the first length bytes of a
    // block may be used as plain data.
    block->length = 0;
    block->complete = false;
    block->missing = 0;
    return block;
}

void AESNetworkStream::Recycle(std::unique_ptr<TransmissionBlock> block) {
    spare_.push_back(std::move(block));
}

int AESNetworkStream::WriteForCrypt(const uint8_t* data, int offset, int length) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const uint8_t* input = data + offset;
    int pos = 0;
    // Fills the open tail first, so that no block is added behind an incomplete one. After a write
    // of 300 bytes the tail holds 44; a further 250 bytes put 212 into it, which completes and
    // encrypts it, and 38 start a new tail.
    if (!outgoing_.empty() && !outgoing_.back()->complete) {
        TransmissionBlock& last = *outgoing_.back();
        const int take = std::min(BlockSize - last.length, length);
        std::memcpy(last.data + last.length, input, static_cast<size_t>(take));
        last.length += take;
        pos += take;
        if (last.length == BlockSize) {
            aes_.Crypt(last.data, 0, BlockSize, last.data, 0);
            last.complete = true;
        }
    }
    while (length - pos >= BlockSize) {
        auto block = TakeBlock();
        aes_.Crypt(input + pos, 0, BlockSize, block->data, 0);
        block->length = BlockSize;
        block->complete = true;
        outgoing_.push_back(std::move(block));
        pos += BlockSize;
    }
    if (pos < length) {
        auto block = TakeBlock();
        block->length = length - pos;
        std::memcpy(block->data, input + pos, static_cast<size_t>(block->length));
        outgoing_.push_back(std::move(block));
    }
    return length;
}

int AESNetworkStream::AvailableCrypted() const {
    int total = 0;
    for (const auto& block : outgoing_) {
        // A tail of 44 plain bytes counts as 1 + 48 = 49, a full block as 257.
        total += 1 + (block->complete ? BlockSize : RoundUp16(block->length));
    }
    return total;
}

int AESNetworkStream::ReadCrypted(uint8_t* buffer, int offset, int count) {
    if (buffer == nullptr) {
        return 0;
    }
    int written = 0;
    while (!outgoing_.empty()) {
        TransmissionBlock& block = *outgoing_.front();
        const bool complete = block.complete;
        const int unit = 1 + (complete ? BlockSize : RoundUp16(block.length));
        // Frames are not split, so a buffer too small for the first one gets 0 bytes and the frame
        // stays queued.
        if (written + unit > count) {
            break;
        }
        uint8_t* out = buffer + offset + written;
        // Stored as length minus 1 so that 256 fits in a byte, as 255.
        out[0] = static_cast<uint8_t>(block.length - 1);
        if (complete) {
            std::memcpy(out + 1, block.data, BlockSize);
        } else {
            // Once fetched, the short block leaves the queue, and later writes start a new one.
            aes_.Crypt(block.data, 0, block.length, out + 1, 0);
        }
        written += unit;
        // The move leaves a null pointer at the front, which has to be popped before the queue is
        // used again.
        Recycle(std::move(outgoing_.front()));
        outgoing_.pop_front();
        if (!complete) {
            break;
        }
    }
    return written;
}

int AESNetworkStream::WriteForDeCrypt(const uint8_t* data, int offset, int length) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const uint8_t* input = data + offset;
    int pos = 0;
    int produced = 0;
    if (!incoming_.empty() && !incoming_.back()->complete) {
        TransmissionBlock& last = *incoming_.back();
        const int encrypted = RoundUp16(last.length);
        // The number of encrypted bytes already held. For 44 plain bytes the frame has 48; with 38
        // missing, new input goes in at position 10.
        const int have = encrypted - last.missing;
        const int take = std::min(last.missing, length);
        std::memcpy(last.data + have, input, static_cast<size_t>(take));
        last.missing -= take;
        pos += take;
        if (last.missing == 0) {
            aes_.Decrypt(last.data, 0, encrypted, work_, 0);
            std::memcpy(last.data, work_, static_cast<size_t>(last.length));
            last.complete = true;
        }
    }
    while (pos < length) {
        // Each byte value gives a length from 1 to 256, so neither the plain nor the encrypted
        // data can exceed the block buffer.
        const int plain = input[pos] + 1;
        const int encrypted = RoundUp16(plain);
        ++pos;
        const int available = length - pos;
        auto block = TakeBlock();
        block->length = plain;
        if (available >= encrypted) {
            aes_.Decrypt(input + pos, 0, encrypted, work_, 0);
            std::memcpy(block->data, work_, static_cast<size_t>(plain));
            block->complete = true;
            pos += encrypted;
            // Only frames that arrive whole within this call are counted. A block completed from
            // an earlier call shows up in AvailableDeCrypted instead.
            produced += plain;
        } else {
            std::memcpy(block->data, input + pos, static_cast<size_t>(available));
            // The input may end right after the length byte; then nothing is copied and the whole
            // encrypted block is missing.
            block->missing = encrypted - available;
            pos = length;
        }
        incoming_.push_back(std::move(block));
    }
    return produced;
}

int AESNetworkStream::AvailableDeCrypted() const {
    int total = 0;
    for (const auto& block : incoming_) {
        if (!block->complete) {
            break;
        }
        total += block->length;
    }
    return total;
}

int AESNetworkStream::ReadDeCrypted(uint8_t* buffer, int offset, int count) {
    if (buffer == nullptr) {
        return 0;
    }
    int copied = 0;
    while (!incoming_.empty()) {
        TransmissionBlock& block = *incoming_.front();
        // Blocks are not split either: if the first one exceeds count, 0 is returned and it stays
        // queued. A count of 256 is enough for any block.
        if (!block.complete || copied + block.length > count) {
            break;
        }
        std::memcpy(buffer + offset + copied, block.data, static_cast<size_t>(block.length));
        copied += block.length;
        Recycle(std::move(incoming_.front()));
        incoming_.pop_front();
    }
    return copied;
}

void AESNetworkStream::ClearCrypted() {
    while (!outgoing_.empty()) {
        Recycle(std::move(outgoing_.front()));
        outgoing_.pop_front();
    }
}

// Also drops a half-received frame. The next input byte is then read as a length byte, so the
// input must continue at the start of a frame.
void AESNetworkStream::ClearDeCrypted() {
    while (!incoming_.empty()) {
        Recycle(std::move(incoming_.front()));
        incoming_.pop_front();
    }
}

void AESNetworkStream::ClearAuxBuffers() {
    spare_.clear();
}

void AESNetworkStream::Clear() {
    ClearCrypted();
    ClearDeCrypted();
    // Has to come last, because the two calls above move their blocks into the spare list. The key
    // and vector stay as they are.
    ClearAuxBuffers();
}

} // namespace nodaralib
