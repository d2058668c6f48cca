#pragma once

#include "nodara/net/Uninetwork.h"
#include "nodara/types/IPEndPoint.h"

#include <atomic>

namespace nodaralib::detail {

// Connects the socket to target, waiting at most timeoutMs of real time in slices of at most
// 100 ms (stopping early once *abort is set), and leaves the socket blocking. True when connected.
bool ConnectWithin(SOCKET socket, const IPEndPoint& target, int timeoutMs,
                   const std::atomic<bool>* abort = nullptr);

// Reads exactly length bytes (the socket's receive time-out applies to each read); false on a
// close, an error or a time-out before they all came.
bool ReceiveExactly(SOCKET socket, uint8_t* buffer, size_t length);

// Writes all bytes; false when the connection refused some.
bool SendAll(SOCKET socket, const uint8_t* data, size_t length);

} // namespace nodaralib::detail
