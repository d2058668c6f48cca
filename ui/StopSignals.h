#pragma once

#include <functional>

namespace ui {

// SIGINT and SIGTERM (Ctrl-C, the end of a desktop session, a service stop)
// ask the program to close the way its own Exit does, so that settings and
// recordings are stored: the handler runs on the user-interface thread. A
// second signal while that close runs ends the program at once, as the
// signal's default would. Install once, after the QApplication exists; the
// signals go back to their default when the returned guard is destroyed.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace ui
