#pragma once

#include "platform/time/Tick.h"

#include <chrono>
#include <cstdint>

namespace nodaralib::tcpudp {

// Monotonic milliseconds with a microsecond fraction for the stream protocol's timers. The
// platform tick (whole milliseconds) is the clock tests move by hand; the steady clock supplies
// the fraction. While nobody moves the tick the two read the same clock and the steady reading is
// used as it is; under a moved tick the time is the tick itself, so a test sees whole
// milliseconds.
inline double PreciseNowMs() {
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const uint64_t tick = plat::MonotonicMs();
    const uint64_t steadyMs = static_cast<uint64_t>(us / 1000);
    // The tick is read second: an unmoved tick equals the steady milliseconds or has just passed
    // the next one.
    if (tick == steadyMs || tick == steadyMs + 1) {
        return static_cast<double>(us) / 1000.0;
    }
    return static_cast<double>(tick);
}

} // namespace nodaralib::tcpudp
