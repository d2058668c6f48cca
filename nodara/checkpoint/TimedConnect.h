#pragma once

#include "nodara/net/Uninetwork.h"
#include "nodara/types/IPEndPoint.h"

#include <atomic>
#include <cstdint>
#include <sys/types.h>

namespace nodaralib::detail {

// Connects the socket to target, waiting at most timeoutMs of real time in slices of at most
// 100 ms (stopping early once *abort is set), and leaves the socket blocking. True when connected.
bool ConnectWithin(SOCKET socket, const IPEndPoint& target, int timeoutMs,
                   const std::atomic<bool>* abort = nullptr);

// As ConnectWithin, but waits no later than deadline on the library's clock (MonotonicMilisec).
bool ConnectBefore(SOCKET socket, const IPEndPoint& target, uint64_t deadline,
                   const std::atomic<bool>* abort = nullptr);

// Reads exactly length bytes (the socket's receive time-out applies to each read); false on a
// close, an error or a time-out before they all came.
bool ReceiveExactly(SOCKET socket, uint8_t* buffer, size_t length);

// One read of at most size bytes that waits no later than deadline (on the library's clock,
// MonotonicMilisec) in slices of at most 100 ms, stopping early once *abort is set. The bytes read
// (> 0), 0 when the peer closed, -1 on an error, the deadline or the abort.
ssize_t ReceiveBefore(SOCKET socket, uint8_t* buffer, size_t size, uint64_t deadline,
                      const std::atomic<bool>* abort = nullptr);

// Writes all bytes; false when the connection refused some.
bool SendAll(SOCKET socket, const uint8_t* data, size_t length);

} // namespace nodaralib::detail
