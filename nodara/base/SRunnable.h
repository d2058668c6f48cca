#pragma once

namespace nodaralib {

// The body of a thread that an object runs itself (the TCP-over-UDP core implements it).
class SRunnable {
public:
    virtual ~SRunnable() = default;
    virtual void Run() = 0;
};

} // namespace nodaralib
