#include "client/hostcomm/KXCommandProtocol.h"

#include "platform/bytes/LittleEndian.h"
#include "client/hostcomm/InfoCmd.h"

#include <cstring>

CKXCommandProtocol::CKXCommandProtocol(CCommProtocol* owner, uint32_t bufferSize, uint32_t size)
    : m_pOwner(owner), m_nSize(size), m_nBufferSize(bufferSize),
      // Zero-filled, so a pad byte goes out as 0.
      m_buffer(std::make_unique<uint8_t[]>(bufferSize)) {}

void CKXCommandProtocol::InitFrame(uint32_t length, uint8_t kind) {
    plat::StoreU32(m_buffer.get(), length);
    m_buffer[4] = kind;
}

uint32_t CKXCommandProtocol::GetLength() const {
    return m_nBufferSize >= kLengthWordSize ? plat::LoadU32(m_buffer.get()) : 0;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::FromInfoCmd(uint8_t kind, const CInfoCmd& cmd,
                                                                    CCommProtocol* owner, bool pad) {
    const uint32_t length = PaddedLength(cmd.GetSize() + 1, pad);
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(owner, length + 4, length + 4));
    packet->InitFrame(length, kind);
    cmd.Write(packet->m_buffer.get() + 5);
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::FromBody(uint8_t kind, const uint8_t* body,
                                                                 uint32_t n, CCommProtocol* owner, bool pad) {
    const uint32_t length = PaddedLength(n + 1, pad);
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(owner, length + 4, length + 4));
    packet->InitFrame(length, kind);
    if (n > 0 && body != nullptr) {
        std::memcpy(packet->m_buffer.get() + 5, body, n);
    }
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::Raw(const uint8_t* data, uint32_t n,
                                                            CCommProtocol* owner, bool pad) {
    const uint32_t length = PaddedLength(n + 5, pad);
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(owner, length + 4, length + 4));
    packet->InitFrame(length, PACKET_RAW);
    plat::StoreU32(packet->m_buffer.get() + 5, n);
    if (n > 0 && data != nullptr) {
        std::memcpy(packet->m_buffer.get() + 9, data, n);
    }
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::ReceiveBuffer(uint32_t length, CCommProtocol* owner,
                                                                      bool pad) {
    const uint32_t room = PaddedLength(length, pad);
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(owner, room + 4, length));
    plat::StoreU32(packet->m_buffer.get(), length);
    return packet;
}

std::unique_ptr<CKXCommandProtocol> CKXCommandProtocol::ModemText(const char* text) {
    const uint32_t n = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    std::unique_ptr<CKXCommandProtocol> packet(new CKXCommandProtocol(nullptr, n, n));
    if (n > 0) {
        std::memcpy(packet->m_buffer.get(), text, n);
    }
    return packet;
}
