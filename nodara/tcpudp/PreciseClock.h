#pragma once

#include "platform/time/Tick.h"

#include <chrono>
#include <cstdint>

namespace nodaralib::tcpudp {

// Monotonic milliseconds with a microsecond fraction for the stream protocol's timers, read by
// the one thread that drives the protocol. The platform tick (whole milliseconds) is the clock
// tests move by hand; the steady clock supplies the fraction. While nobody moves the tick the
// two read the same clock, and the steady reading is used as it is; under a moved tick the time
// is the tick plus a fraction. Readings never go back.
class PreciseClock {
public:
    double NowMs() {
        const int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        const uint64_t tick = plat::MonotonicMs();
        const uint64_t steadyMs = static_cast<uint64_t>(us / 1000);
        const double fraction = static_cast<double>(us % 1000) / 1000.0;
        // The tick is read second, so an unmoved tick equals the steady milliseconds or has
        // just passed the next one.
        const double now = (tick == steadyMs || tick == steadyMs + 1) ? static_cast<double>(us) / 1000.0
                                                                      : static_cast<double>(tick) + fraction;
        if (now > last_) {
            last_ = now;
        }
        return last_;
    }

private:
    double last_ = 0;
};

} // namespace nodaralib::tcpudp
