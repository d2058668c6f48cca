/*
 * Checks the test host's frame limit over a bare loopback socket, with no client code between the
 * test and the bytes. For a length at the limit and one just above it, a new host and client are
 * made and one hand-built frame is sent. The host's own record then tells whether it kept the
 * frame or ended the connection.
 */
#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/TestHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// A bare client socket to the test host.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool Send(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of a large buffer, so the loop goes on from the first unsent
            // byte. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
            // that would end the test process.
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    bool connected = false;

private:
    int m_fd = -1;
};

} // namespace

// Catches a test host that reads frames longer than a host accepts (500000
// bytes after the length word) instead of ending the connection.
TEST(TestHostFraming, FramesAboveTheLimitEndTheConnection) {
    for (const uint32_t length : {500000u, 500001u}) {
        SCOPED_TRACE(length);
        testhost::TestHost host;
        RawClient client(host.Port());
        ASSERT_TRUE(client.connected);
        ASSERT_TRUE(host.WaitForClient(5000));
        std::vector<uint8_t> frame;
        testhost::AppendU32(frame, length);
        // The length counts this byte, but the recorded body is one byte shorter: 499999 for a
        // length of 500000.
        frame.push_back(1);
        frame.resize(4 + length, 0x55);
        // The result is left unchecked, since a host that ends the connection at the length word
        // can make the rest of the send fail.
        client.Send(frame);
        if (length == 500000u) {
            ASSERT_TRUE(host.WaitForFrames(1, 5000));
            EXPECT_EQ(host.ReceivedFrames()[0].body.size(), length - 1);
            EXPECT_FALSE(host.RefusedOversizedFrame());
        } else {
            ASSERT_TRUE(host.WaitForClientGone(5000));
            EXPECT_TRUE(host.RefusedOversizedFrame());
            EXPECT_TRUE(host.ReceivedFrames().empty());
        }
    }
}
