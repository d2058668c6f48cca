#pragma once

#include "client/hostcomm/KXCommandProtocol.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace plat {
class Socket;
}

// Where the frame reader takes its bytes from (a socket in the program, a byte
// string in tests and the fuzzer).
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Receives up to `length` bytes into `dst`. Returns the count (> 0), 0 when
    // the peer sent its end, or -1 with the socket error number in `wsaError`
    // (WSAEWOULDBLOCK when nothing is waiting).
    virtual int Receive(uint8_t* dst, uint32_t length, int& wsaError) = 0;
};

// The frame reader's view of a connected socket. quiet: the reads leave its
// receive notice unarmed (plat::Socket::RecvQuietly), for the worker while it
// reads an answer it waits for itself; it re-arms the notice when done.
class CSocketByteSource : public CByteSource {
public:
    explicit CSocketByteSource(plat::Socket& socket, bool quiet = false) : m_socket(socket), m_bQuiet(quiet) {}
    int Receive(uint8_t* dst, uint32_t length, int& wsaError) override;

private:
    plat::Socket& m_socket;
    bool m_bQuiet;
};

// The receiving half of the frame format: collects the 4-byte length word,
// refuses a length above MAX_PACKET_LENGTH, then fills a receive buffer with
// exactly that many bytes and only then hands the packet on, marked complete.
class CFrameReader {
public:
    using PacketList = std::deque<std::unique_ptr<CKXCommandProtocol>>;

    explicit CFrameReader(CCommProtocol* owner = nullptr) : m_pOwner(owner) {}

    // One read step. Appends at most one complete packet to `received`.
    // Returns 0 when all is well (including nothing to read yet) and 1 when the
    // connection must end (socket error, oversized length word). `countedBytes`
    // is set to the bytes this step adds to the received-byte count: every
    // frame receive, and the receive that completes a length word.
    int ReadStep(CByteSource& source, PacketList& received, uint32_t& countedBytes);

    // 0 while reading a length word, 1 while reading a frame.
    int GetState() const { return m_nState; }
    // Bytes the next step needs to finish what it reads: the rest of the
    // length word, or the rest of the frame.
    uint32_t GetMissingBytes() const;

private:
    CCommProtocol* m_pOwner;
    int m_nState = 0;
    uint32_t m_nBytesRead = 0;
    uint8_t m_lengthWord[4] = {};
    std::unique_ptr<CKXCommandProtocol> m_pPacket;
};
