/*
 * Builds the packets that travel to and from the host. The frame builders compute the length L,
 * let PaddedLength adjust it and have NewFrame write the length word and kind, then copy their
 * body in from offset 5. ReceiveBuffer prepares room for a frame whose length is already known,
 * and ModemText makes a packet without any framing.
 */
#include "client/hostcomm/KXCommandProtocol.h"

#include "client/hostcomm/InfoCmd.h"
#include "platform/bytes/LittleEndian.h"

#include <cstring>

CKXCommandProtocol::CKXCommandProtocol(CCommProtocol* owner, uint32_t bufferSize, uint32_t size)
    : m_pOwner(owner), m_nSize(size), m_nBufferSize(bufferSize),
      // Zero-filled, so a pad byte goes out as 0.
      m_buffer(std::make_unique<uint8_t[]>(bufferSize)) {}

CKXCommandProtocol::CKXCommandProtocol(CCommProtocol* owner, uint32_t bufferSize, uint32_t size, Unfilled)
    : m_pOwner(owner), m_nSize(size), m_nBufferSize(bufferSize),
      m_buffer(std::make_unique_for_overwrite<uint8_t[]>(bufferSize)) {}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::NewFrame(uint32_t length, uint8_t kind,
                                                                 CCommProtocol* owner) {
    // Buffer and send size both include the length word: L = 6 gives 10 bytes, with the kind at
    // offset 4 and 5 body bytes from offset 5.
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(owner, length + 4, length + 4));
    plat::StoreU32(packet->m_buffer.get(), length);
    packet->m_buffer[4] = kind;
    return packet;
}

// A buffer too short for a length word, such as a brief modem text, gives 0 and is not read.
uint32_t CKXCommandProtocol::GetLength() const {
    return m_nBufferSize >= kLengthWordSize ? plat::LoadU32(m_buffer.get()) : 0;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::FromInfoCmd(uint8_t kind, const CInfoCmd& cmd,
                                                                    CCommProtocol* owner, bool pad) {
    // The pad rule applies to L with the kind byte counted in: a command of 12 bytes gives L = 13,
    // which grows to 14 and leaves one zero byte at the end.
    std::unique_ptr<CKXCommandProtocol> packet = NewFrame(PaddedLength(cmd.GetSize() + 1, pad), kind, owner);
    cmd.Write(packet->m_buffer.get() + 5);
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::FromBody(uint8_t kind, const uint8_t* body,
                                                                 uint32_t n, CCommProtocol* owner, bool pad) {
    std::unique_ptr<CKXCommandProtocol> packet = NewFrame(PaddedLength(n + 1, pad), kind, owner);
    // A null body with a non-zero n still yields a frame of full length, its body left as zeros.
    if (n > 0 && body != nullptr) {
        std::memcpy(packet->m_buffer.get() + 5, body, n);
    }
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::Raw(const uint8_t* data, uint32_t n,
                                                            CCommProtocol* owner, bool pad) {
    std::unique_ptr<CKXCommandProtocol> packet = NewFrame(PaddedLength(n + 5, pad), PACKET_RAW, owner);
    // Holds the true data size, not the padded one: 8 bytes of data give L = 13, sent as 14, while
    // this word stays 8 and so tells data from pad.
    plat::StoreU32(packet->m_buffer.get() + 5, n);
    if (n > 0 && data != nullptr) {
        std::memcpy(packet->m_buffer.get() + 9, data, n);
    }
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::ReceiveBuffer(uint32_t length, CCommProtocol* owner,
                                                                      bool pad) {
    const uint32_t room = PaddedLength(length, pad);
    // Unpadded, the reads fill every byte after the length word, so the
    // buffer is not zeroed first (a block of 256 KiB costs as much to zero as
    // to read).
    std::unique_ptr<CKXCommandProtocol> packet(
        room == length ? new CKXCommandProtocol(owner, room + 4, length, Unfilled{})
                       : new CKXCommandProtocol(owner, room + 4, length));
    // The word keeps the length passed in even if the buffer has a spare pad byte, and GetSize
    // also returns that unpadded length.
    plat::StoreU32(packet->m_buffer.get(), length);
    return packet;
}

// The terminator is not copied. Null or empty text gives a packet of size 0, and the packet has no
// owner.
std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::ModemText(const char* text) {
    const uint32_t n = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(nullptr, n, n));
    if (n > 0) {
        std::memcpy(packet->m_buffer.get(), text, n);
    }
    return packet;
}
