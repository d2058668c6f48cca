#include "nodara/checkpoint/DispatcherSocket.h"

#include <cerrno>
#include <poll.h>

namespace nodaralib::detail {

int WaitSocket(const DispatcherSocket::Snapshot& snapshot, short events, int timeoutMs, short* returned,
               int* errorCode) {
    *returned = 0;
    *errorCode = 0;
    pollfd p{snapshot.fd, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0) {
        if (errno == EINTR) {
            return 0;
        }
        *errorCode = errno;
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    *returned = p.revents;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & events) == 0) {
        *errorCode = (p.revents & POLLNVAL) != 0 ? EBADF : EIO;
        return -1;
    }
    return 1;
}

} // namespace nodaralib::detail
