#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/socket.h>
#include <vector>

namespace nodaralib::tcpudp {

// Datagrams to one peer, collected during a loop turn and handed to the system in one call
// (sendmmsg) instead of one call each. Order is kept. A datagram the system refuses is dropped
// like any lost datagram; the protocol resends what matters.
class OutgoingDatagrams {
public:
    // slotBytes: the largest datagram; slots: how many are held before they go out on their own.
    OutgoingDatagrams(size_t slotBytes, size_t slots);

    // Copies the datagram; sends the held ones first when every slot is taken.
    void Add(int socket, const sockaddr_in& to, std::span<const uint8_t> datagram);
    // Sends everything held, in order.
    void Flush(int socket, const sockaddr_in& to);
    size_t Held() const { return count_; }

private:
    size_t slotBytes_;
    std::vector<uint8_t> bytes_;
    std::vector<size_t> lengths_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> headers_;
    size_t count_ = 0;
};

// Datagrams read from a socket in one call (recvmmsg) and handed out one by one. Those not yet
// taken when the reader stops (a malformed datagram, a per-turn limit) stay for the next turn,
// in order, as they would have stayed in the socket.
class IncomingDatagrams {
public:
    struct Datagram {
        std::span<const uint8_t> bytes;
        sockaddr_in from;
    };

    IncomingDatagrams(size_t slotBytes, size_t slots);

    // True while datagrams of the last read are left.
    bool Pending() const { return next_ < count_; }
    // Reads what the socket holds (without waiting) when nothing is pending. Returns false when
    // nothing is pending and nothing could be read.
    bool Fill(int socket);
    // The next pending datagram; only while Pending().
    Datagram Take();

private:
    size_t slotBytes_;
    std::vector<uint8_t> bytes_;
    std::vector<sockaddr_in> from_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> headers_;
    size_t count_ = 0;
    size_t next_ = 0;
};

} // namespace nodaralib::tcpudp
