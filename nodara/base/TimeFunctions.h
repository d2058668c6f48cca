#pragma once

#include <cstdint>
#include <sys/time.h>

namespace nodaralib {

void SleepMs(uint64_t milliseconds);

// Milliseconds of the process's monotonic clock (the platform tick, which tests may move by
// hand), plus one so that it is never 0 and 0 keeps meaning "no deadline". Every time-out and
// interval of the library reads it; thread waits stay on the real clock.
uint64_t MonotonicMilisec();

// Seconds and microseconds since 1970-01-01 UTC; minutes west of UTC and the daylight-saving
// flag of the local zone. Either pointer may be null. Always returns 0.
int gettimeofday(struct timeval* tv, struct timezone* tz);

} // namespace nodaralib
