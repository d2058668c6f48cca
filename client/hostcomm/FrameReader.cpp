/*
 * Rebuilds length-prefixed packets from a byte stream that may break off anywhere. ReadStep keeps
 * its position in m_nState and m_nBytesRead, so a call that runs dry returns 0 and the next one
 * resumes there. The same counter serves the length word and then the frame, so it restarts at
 * zero on each change of state.
 */
#include "client/hostcomm/FrameReader.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketError.h"

int CFrameReader::ReadStep(CByteSource& source, PacketList& received, uint32_t& countedBytes) {
    countedBytes = 0;
    if (m_nState == 0) {
        int wsaError = 0;
        const int got = source.Receive(m_lengthWord + m_nBytesRead, 4 - m_nBytesRead, wsaError);
        if (got < 0) {
            return plat::IsWouldBlock(wsaError) ? 0 : 1;
        }
        if (got == 0) {
            return 0;
        }
        // If the word arrives as 3 bytes and then 1, the first call returns here and the second
        // counts only 1.
        m_nBytesRead += static_cast<uint32_t>(got);
        if (m_nBytesRead < 4) {
            return 0;
        }
        // Only the receive that completes the length word is counted.
        countedBytes += static_cast<uint32_t>(got);
        const uint32_t length = plat::LoadU32(m_lengthWord);
        // Checked before the buffer is requested, so an oversized number from the peer never sets
        // its size.
        if (length > MAX_PACKET_LENGTH) {
            return 1;
        }
        m_pPacket = CKXCommandProtocol::ReceiveBuffer(length, m_pOwner, false);
        m_nState = 1;
        m_nBytesRead = 0;
    }

    const uint32_t length = m_pPacket->GetSize();
    while (m_nBytesRead < length) {
        int wsaError = 0;
        const int got =
            source.Receive(m_pPacket->GetBuffer() + CKXCommandProtocol::kLengthWordSize + m_nBytesRead,
                           length - m_nBytesRead, wsaError);
        if (got < 0) {
            return plat::IsWouldBlock(wsaError) ? 0 : 1;
        }
        if (got == 0) {
            return 0;
        }
        m_nBytesRead += static_cast<uint32_t>(got);
        countedBytes += static_cast<uint32_t>(got);
    }
    m_pPacket->SetComplete();
    received.push_back(std::move(m_pPacket));
    m_nState = 0;
    m_nBytesRead = 0;
    return 0;
}

uint32_t CFrameReader::GetMissingBytes() const {
    if (m_nState == 0) {
        return 4 - m_nBytesRead;
    }
    return m_pPacket->GetSize() - m_nBytesRead;
}

int CSocketByteSource::Receive(uint8_t* dst, uint32_t length, int& wsaError) {
    const int got = m_bQuiet ? m_socket.RecvQuietly(dst, length) : m_socket.Recv(dst, length);
    if (got < 0) {
        // Fetched right after the failed receive, before another socket call can replace it.
        wsaError = plat::WsaGetLastError();
    }
    return got;
}
