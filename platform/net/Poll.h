#pragma once

#include <cstdint>
#include <span>

// Waiting for descriptors to become ready, with a time-out.
namespace plat {

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

enum class PollResult { Ready, TimedOut, Failed };

inline constexpr unsigned kPollRead = 0x1;
inline constexpr unsigned kPollWrite = 0x2;
// Reported only (never needed in `want`): error or hang-up on the descriptor.
inline constexpr unsigned kPollError = 0x4;

struct PollItem {
    int fd = -1;
    unsigned want = 0;  // kPollRead | kPollWrite
    unsigned ready = 0; // set by PollMany
};

// Ready as soon as the descriptor is readable (data, a pending connection, end of
// stream or an error). Failed sets the socket error; TimedOut sets WSAETIMEDOUT.
PollResult WaitReadable(int fd, std::uint32_t timeoutMs);
PollResult WaitWritable(int fd, std::uint32_t timeoutMs);
// Ready when at least one item is ready; each item's `ready` says which.
PollResult PollMany(std::span<PollItem> items, std::uint32_t timeoutMs);

} // namespace plat
