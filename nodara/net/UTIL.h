#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace nodaralib {

// Clocks, a minimal HTTP GET and small text helpers.
class UTIL {
public:
    // Wall time: milliseconds since 1601-01-01 00:00 UTC. For time stamps only.
    static uint64_t GetCurrentTimeMilisec();
    // Milliseconds of a clock that never jumps, for every time-out and interval; never 0, so
    // that 0 can keep meaning "no deadline".
    static uint64_t GetMonotonicMilisec();

    // HTTP GET of the URL ("https" only changes the default port; no TLS); writes the body as
    // received to the stream and returns its byte count. Returns 0 for an empty URL, a name that
    // does not resolve or a failed connect or send. Throws nodara_exception 9945 with the status
    // (0 when none arrived) when it is not 200, and 9945 when the body exceeds 1 MiB.
    static unsigned DownloadURL(const char* url, std::ostream& stream);

    static std::string ConcatTextAndNumber(const std::string& text, int number);
    static std::string intToString(int number);
    // "Linux <major>.<minor>.<patch> <bits>bit", read once per process; it travels as the
    // local peer's operating-system name.
    static const char* GetOS();
    static std::string EmptyIfNull(const char* text);
};

} // namespace nodaralib
