/*
 * Waits for descriptors through poll() and translates between its event bits and the kPoll flags.
 * The single-descriptor waits go through WaitOne, and PollMany builds an array for a whole set;
 * both end in PollFds, which owns the deadline, the retries and the last error for time-outs and
 * failed calls.
 */
#include "platform/net/Poll.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include <poll.h>

#include "platform/net/SocketError.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

short ToPollEvents(unsigned want) {
    short events = 0;
    if (want & kPollRead) {
        events |= POLLIN;
    }
    if (want & kPollWrite) {
        events |= POLLOUT;
    }
    return events;
}

unsigned FromPollEvents(short revents) {
    unsigned ready = 0;
    if (revents & (POLLIN | POLLPRI)) {
        ready |= kPollRead;
    }
    if (revents & POLLOUT) {
        ready |= kPollWrite;
    }
    // poll() reports these three even when they were not asked for, so a wait can end as Ready
    // with nothing but an error on the descriptor.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ready |= kPollError;
    }
    return ready;
}

// poll() that survives signals: retried with the time that is left.
PollResult PollFds(std::span<pollfd> fds, std::uint32_t timeoutMs) {
    const bool forever = timeoutMs == kWaitForever;
    // A fixed point on the steady clock keeps repeated signals from stretching the wait, and clock
    // changes do not affect it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
        int waitMs = -1;
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A wait of 3000000000 ms is cut to INT_MAX, 2147483647; poll() then returns 0 before
            // the deadline and the loop waits for the remainder. A time-out of 0 polls once
            // without blocking.
            waitMs = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
        }
        const int n = ::poll(fds.data(), fds.size(), waitMs);
        if (n > 0) {
            return PollResult::Ready;
        }
        if (n == 0) {
            if (!forever && Clock::now() < deadline) {
                continue; // woke early (rounding); wait out the rest
            }
            WsaSetLastError(WSAETIMEDOUT);
            return PollResult::TimedOut;
        }
        if (errno != EINTR) {
            WsaSetLastErrorFromErrno();
            return PollResult::Failed;
        }
    }
}

PollResult WaitOne(int fd, unsigned want, std::uint32_t timeoutMs) {
    if (fd < 0) {
        WsaSetLastError(WSAENOTSOCK);
        return PollResult::Failed;
    }
    pollfd one{fd, ToPollEvents(want), 0};
    const PollResult result = PollFds(std::span(&one, 1), timeoutMs);
    // poll() counts a descriptor that is not open as ready, so that case is turned into a failure
    // here. PollMany instead shows it as kPollError on the item.
    if (result == PollResult::Ready && (one.revents & POLLNVAL)) {
        WsaSetLastError(WSAENOTSOCK);
        return PollResult::Failed;
    }
    return result;
}

} // namespace

PollResult WaitReadable(int fd, std::uint32_t timeoutMs) {
    return WaitOne(fd, kPollRead, timeoutMs);
}

PollResult WaitWritable(int fd, std::uint32_t timeoutMs) {
    return WaitOne(fd, kPollWrite, timeoutMs);
}

PollResult PollMany(std::span<PollItem> items, std::uint32_t timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(items.size());
    for (PollItem& item : items) {
        item.ready = 0;
        // poll() skips negative descriptors, so such an item keeps its place in the array and ends
        // with ready at 0. The indexes of fds and items must match for the copy back.
        fds.push_back(pollfd{item.fd, ToPollEvents(item.want), 0});
    }
    const PollResult result = PollFds(fds, timeoutMs);
    if (result == PollResult::Ready) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].ready = FromPollEvents(fds[i].revents);
        }
    }
    return result;
}

} // namespace plat
