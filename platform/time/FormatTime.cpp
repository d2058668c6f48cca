#include "platform/time/FormatTime.h"

#include <vector>

namespace plat {

std::string FormatTime(const char* fmt, const struct tm& tm) {
    if (fmt == nullptr || *fmt == '\0') {
        return {};
    }
    // strftime gives 0 both for "too small" and for an empty result; grow a few
    // times, then take the empty result as real.
    std::vector<char> buffer(256);
    for (int attempt = 0; attempt < 6; ++attempt) {
        size_t n = strftime(buffer.data(), buffer.size(), fmt, &tm);
        if (n > 0) {
            return std::string(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

} // namespace plat
