/*
 * Moves UDP datagrams through the kernel in batches. Outgoing data is copied into fixed-size
 * slots, and Flush points one message header at each slot just before sendmmsg. Incoming data is
 * read by Fill into such slots and handed out by Take as views, so a new read starts only after
 * the previous batch is used up.
 */
#include "nodara/tcpudp/DatagramBatch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nodaralib::tcpudp {

namespace {

// One message of a batch: a single buffer, to or from `address`.
void SetMessage(mmsghdr& header, iovec& iov, uint8_t* data, size_t length, sockaddr_in* address) {
    iov = iovec{data, length};
    // The header only points at iov and address, so both must stay in place until the system call
    // returns.
    header = mmsghdr{};
    header.msg_hdr.msg_name = address;
    header.msg_hdr.msg_namelen = sizeof(*address);
    header.msg_hdr.msg_iov = &iov;
    header.msg_hdr.msg_iovlen = 1;
}

} // namespace

OutgoingDatagrams::OutgoingDatagrams(size_t slotBytes, size_t slots)
    : slotBytes_(slotBytes), bytes_(slotBytes * std::max<size_t>(slots, 1)), lengths_(std::max<size_t>(slots, 1)),
      iov_(std::max<size_t>(slots, 1)), headers_(std::max<size_t>(slots, 1)) {}

void OutgoingDatagrams::Add(int socket, const sockaddr_in& to, std::span<const uint8_t> datagram) {
    if (count_ == lengths_.size()) {
        Flush(socket, to);
    }
    // Cut to the slot size, so a longer datagram cannot run into the next slot.
    const size_t n = std::min(datagram.size(), slotBytes_);
    if (n != 0) {
        std::memcpy(&bytes_[count_ * slotBytes_], datagram.data(), n);
    }
    lengths_[count_] = n;
    ++count_;
}

void OutgoingDatagrams::Flush(int socket, const sockaddr_in& to) {
    for (size_t i = 0; i < count_; ++i) {
        SetMessage(headers_[i], iov_[i], &bytes_[i * slotBytes_], lengths_[i], const_cast<sockaddr_in*>(&to));
    }
    size_t sent = 0;
    while (sent < count_) {
        const int n = ::sendmmsg(socket, &headers_[sent], static_cast<unsigned>(count_ - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // sendmmsg reports an error only when its first message fails; a later failure shows as a
        // smaller count, and the next round meets it first.
        if (n <= 0) {
            // The first of the rest was refused: it is lost, the others still go.
            ++sent;
            continue;
        }
        sent += static_cast<size_t>(n);
    }
    count_ = 0;
}

IncomingDatagrams::IncomingDatagrams(size_t slotBytes, size_t slots)
    : slotBytes_(slotBytes), bytes_(slotBytes * std::max<size_t>(slots, 1)), from_(std::max<size_t>(slots, 1)),
      iov_(std::max<size_t>(slots, 1)), headers_(std::max<size_t>(slots, 1)) {}

bool IncomingDatagrams::Fill(int socket) {
    if (Pending()) {
        return true;
    }
    count_ = next_ = 0;
    for (size_t i = 0; i < headers_.size(); ++i) {
        // Set up anew for each read, because the kernel overwrites the name length and msg_len.
        SetMessage(headers_[i], iov_[i], &bytes_[i * slotBytes_], slotBytes_, &from_[i]);
    }
    int n = -1;
    do {
        n = ::recvmmsg(socket, headers_.data(), static_cast<unsigned>(headers_.size()), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    count_ = static_cast<size_t>(n);
    return true;
}

IncomingDatagrams::Datagram IncomingDatagrams::Take() {
    const size_t i = next_++;
    const size_t length = std::min<size_t>(headers_[i].msg_len, slotBytes_);
    // The bytes point into the slot itself and are overwritten by the next Fill that reads.
    return Datagram{std::span<const uint8_t>(&bytes_[i * slotBytes_], length), from_[i]};
}

} // namespace nodaralib::tcpudp
