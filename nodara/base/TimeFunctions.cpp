/*
 * Supplies the library's sleep, its monotonic time and the wall-clock time with zone data.
 */
#include "nodara/base/TimeFunctions.h"

#include "platform/time/Tick.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace nodaralib {

void SleepMs(uint64_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t MonotonicMilisec() {
    return plat::MonotonicMs() + 1;
}

int gettimeofday(struct timeval* tv, struct timezone* tz) {
    if (tv != nullptr) {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
        // 1500000 microseconds become 1 second and 500000 microseconds.
        tv->tv_sec = static_cast<time_t>(micros / 1000000);
        tv->tv_usec = static_cast<suseconds_t>(micros % 1000000);
    }
    if (tz != nullptr) {
        static std::once_flag zoneRead;
        // tzset fills the timezone and daylight globals read below, so it must run first.
        std::call_once(zoneRead, [] { tzset(); });
        // The global counts seconds west of UTC: one hour east is -3600, which gives -60.
        tz->tz_minuteswest = static_cast<int>(::timezone / 60);
        tz->tz_dsttime = ::daylight;
    }
    return 0;
}

} // namespace nodaralib
