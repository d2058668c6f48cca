#pragma once

#include "nodara/crypto/AES.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace nodaralib {

// Frames a byte stream into separately encrypted blocks of at most 256 plain bytes. On the wire
// each block is one length byte (plain length - 1) followed by the block encrypted on its own
// (zero padding, starting again from the vector): 256 bytes for a full block, the plain length
// rounded up to 16 otherwise.
class AESNetworkStream {
public:
    static constexpr int BlockSize = 256;

    struct TransmissionBlock {
        uint8_t data[BlockSize] = {};
        // Plain length of the block, 1 to 256.
        int length = 0;
        bool complete = false;
        // Encrypted bytes still awaited for an incoming block.
        int missing = 0;
    };

    AESNetworkStream(AES::KeySize keySize, const uint8_t* key, AES::Mode mode, const uint8_t* vector);
    // Copies own their blocks: each copy frees only its own.
    AESNetworkStream(const AESNetworkStream& other);
    AESNetworkStream& operator=(const AESNetworkStream& other);
    ~AESNetworkStream() = default;

    // Queues plain bytes for sending; returns length.
    int WriteForCrypt(const uint8_t* data, int offset, int length);
    // Bytes that ReadCrypted can hand out now.
    int AvailableCrypted() const;
    // Writes whole framed blocks while they fit in count; an incomplete block is encrypted as it
    // stands and ends the call.
    int ReadCrypted(uint8_t* buffer, int offset, int count);

    // Consumes framed input; returns the plain length of the blocks this call read whole.
    int WriteForDeCrypt(const uint8_t* data, int offset, int length);
    // Plain bytes of the leading complete incoming blocks.
    int AvailableDeCrypted() const;
    // Copies whole complete blocks while they fit in count.
    int ReadDeCrypted(uint8_t* buffer, int offset, int count);

    void ClearCrypted();
    void ClearDeCrypted();
    void ClearAuxBuffers();
    void Clear();

    uint8_t* CBCInitialVector() { return aes_.InitialVector(); }

private:
    using BlockList = std::deque<std::unique_ptr<TransmissionBlock>>;

    std::unique_ptr<TransmissionBlock> TakeBlock();
    void Recycle(std::unique_ptr<TransmissionBlock> block);
    static BlockList CopyBlocks(const BlockList& blocks);

    uint8_t work_[BlockSize] = {};
    AES aes_;
    BlockList outgoing_;
    BlockList incoming_;
    // Handed-out blocks are kept for reuse, so that a long-lived stream stops allocating.
    BlockList spare_;
};

} // namespace nodaralib
