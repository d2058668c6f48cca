#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace plat::testing {

// Sets TZ for one test and restores it after. Rule strings, not zone names, so the
// tests do not depend on the zone database being installed.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneGuard() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Central Europe: summer time from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace plat::testing
