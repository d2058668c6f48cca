// The frame reader and the dispatcher on arbitrary bytes from a host. The
// first input byte chooses how the bytes are split into receives.
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/FrameReader.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/PacketDispatch.h"
#include "platform/net/SocketError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Plays a host's byte stream to the frame reader in pieces of a chosen size and passes each
// finished packet to a client that reads all the bytes it is given. The source hands out bytes
// until none are left, the reader collects packets in a list, and the dispatcher calls the
// client's handlers. The source only points into the fuzzer's input, which must outlive it.
class ChunkSource : public CByteSource {
public:
    ChunkSource(const uint8_t* data, size_t size, size_t chunk)
        : m_data(data), m_size(size), m_chunk(chunk) {}
    int Receive(uint8_t* dst, uint32_t length, int& wsaError) override {
        // An exhausted source answers like a non-blocking socket with nothing waiting. The main
        // loop stops on Done(), so this is met only when a read step asks again after taking the
        // last byte.
        if (m_pos == m_size) {
            wsaError = plat::WSAEWOULDBLOCK;
            return -1;
        }
        const size_t n = std::min({static_cast<size_t>(length), m_chunk, m_size - m_pos});
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool Done() const { return m_pos == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_chunk;
    size_t m_pos = 0;
};

// Reads every byte it is handed, as the session's handlers do, so a length
// that runs past the frame shows up.
class ReadingClient : public CCommClient {
public:
    ReadingClient() : CCommClient(TRANSPORT_TCPIP, "") {}
    void OnReceiveCommand(CCommProtocol*, const uint8_t* cmd, uint32_t length) override {
        Touch(cmd, length);
        // The first byte is the command code and the items follow it, so a command needs at least
        // one byte.
        CInfoCmd parsed(cmd + 1, length - 1);
        std::string text;
        parsed.GetString(8, text);
    }
    void OnReceiveTwoPart(CCommProtocol*, const uint8_t* p1, uint32_t l1, const uint8_t* p2,
                          uint32_t l2) override {
        Touch(p1, l1);
        Touch(p2, l2);
    }
    void OnReceiveRaw(CCommProtocol*, const uint8_t* data, uint32_t length) override { Touch(data, length); }
    uint8_t sum = 0;

private:
    void Touch(const uint8_t* p, uint32_t n) {
        // The sum may wrap; what counts is that each byte up to n is read.
        for (uint32_t i = 0; i < n; ++i) {
            sum = static_cast<uint8_t>(sum + p[i]);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t chunk = static_cast<size_t>(data[0] % 16) + 1;
    // A first byte of 18 gives chunks of 3 bytes. A remainder of 15 gives 16, which stands for no
    // splitting: size exceeds the bytes left, so only the reader's requested length limits a
    // receive.
    ChunkSource source(data + 1, size - 1, chunk == 16 ? size : chunk);
    CFrameReader reader;
    CFrameReader::PacketList received;
    ReadingClient client;
    while (!source.Done()) {
        uint32_t counted = 0;
        if (reader.ReadStep(source, received, counted) == 1) {
            break;
        }
        // One step may finish several packets, so the list is emptied before the next read. Each
        // packet stays in the list until its dispatch has returned.
        while (!received.empty()) {
            DispatchPacket(client, nullptr, *received.front());
            received.pop_front();
        }
    }
    return 0;
}
