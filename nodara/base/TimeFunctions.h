#pragma once

#include <cstdint>
#include <sys/time.h>

namespace nodaralib {

void SleepMs(uint64_t milliseconds);

// Seconds and microseconds since 1970-01-01 UTC; minutes west of UTC and the daylight-saving
// flag of the local zone. Either pointer may be null. Always returns 0.
int gettimeofday(struct timeval* tv, struct timezone* tz);

} // namespace nodaralib
