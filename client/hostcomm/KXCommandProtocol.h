#pragma once

#include <cstdint>
#include <memory>

class CCommProtocol;
class CInfoCmd;

// Kind byte of a frame (offset 4, after the length word).
enum PacketKind : uint8_t {
    PACKET_TWOPART = 0, // u16 m, m bytes of part 1, the rest is part 2
    PACKET_COMMAND = 1, // u8 command code, then the command's data
    PACKET_RAW = 2,     // u32 n, then n bytes of data
};

// Largest length word a receiver accepts; a larger one ends the connection.
inline constexpr uint32_t MAX_PACKET_LENGTH = 500000;

// One frame of the host protocol: u32 length L (little-endian), u8 kind, body.
// L counts the bytes after the length word. Packets travel through the engine's
// send and receive lists; whoever takes one off a list owns it.
class CKXCommandProtocol {
public:
    static constexpr uint32_t kLengthWordSize = 4;

    // A command packet from a tagged-item command: L = cmd.GetSize() + 1.
    static std::unique_ptr<CKXCommandProtocol> FromInfoCmd(uint8_t kind, const CInfoCmd& cmd,
                                                           CCommProtocol* owner, bool pad);
    // A packet from body bytes the sender laid out itself: L = n + 1.
    static std::unique_ptr<CKXCommandProtocol> FromBody(uint8_t kind, const uint8_t* body, uint32_t n,
                                                        CCommProtocol* owner, bool pad);
    // A raw packet (kind 2): L = n + 5, body = u32 n, data.
    static std::unique_ptr<CKXCommandProtocol> Raw(const uint8_t* data, uint32_t n, CCommProtocol* owner,
                                                   bool pad);
    // A receive buffer for a frame of length L: the length word is set, the L
    // bytes are filled by the reader behind it.
    static std::unique_ptr<CKXCommandProtocol> ReceiveBuffer(uint32_t length, CCommProtocol* owner, bool pad);
    // A modem command line: the text's bytes alone, no length word.
    static std::unique_ptr<CKXCommandProtocol> ModemText(const char* text);

    // The modem pad rule: a length whose low byte is 13 (carriage return) grows
    // by one, so a length word on a modem line never starts with 13.
    static uint32_t PaddedLength(uint32_t length, bool pad) {
        return (pad && (length & 0xFF) == 13) ? length + 1 : length;
    }

    CCommProtocol* GetOwner() const { return m_pOwner; }
    // For a packet to send: L + 4, the bytes to write. For a receive buffer: L.
    uint32_t GetSize() const { return m_nSize; }
    uint8_t* GetBuffer() { return m_buffer.get(); }
    const uint8_t* GetBuffer() const { return m_buffer.get(); }
    // Bytes the buffer holds (length word included).
    uint32_t GetBufferSize() const { return m_nBufferSize; }
    bool IsComplete() const { return m_bComplete != 0; }
    void SetComplete() { m_bComplete = 1; }
    // A request the host answers at once: once it is written, the worker
    // looks for the answer on the line itself.
    bool AwaitsAnswer() const { return m_bAwaitsAnswer; }
    void SetAwaitsAnswer() { m_bAwaitsAnswer = true; }

    // The length word at the start of the buffer.
    uint32_t GetLength() const;

private:
    CKXCommandProtocol(CCommProtocol* owner, uint32_t bufferSize, uint32_t size);
    // A buffer whose bytes are all written before they are read: not zeroed.
    struct Unfilled {};
    CKXCommandProtocol(CCommProtocol* owner, uint32_t bufferSize, uint32_t size, Unfilled);
    // A packet to send: length word L and kind set, L - 1 zeroed body bytes.
    static std::unique_ptr<CKXCommandProtocol> NewFrame(uint32_t length, uint8_t kind, CCommProtocol* owner);

    CCommProtocol* m_pOwner;
    uint32_t m_nSize;
    uint32_t m_nBufferSize;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint8_t m_bComplete = 0;
    bool m_bAwaitsAnswer = false;
};
