/*
 * Turns the text of one setting into an IPv4 address with a port and keeps it in a global.
 * LoadRendezvousEndPoint reads the setting, gives it to ParseRendezvousEndPoint and falls back to
 * the default text when that refuses it. The parser eats its view from the front, with TakeNumber
 * removing the digits it accepted, so a later step sees just what is left.
 */
#include "client/shell/RendezvousEndPoint.h"

#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"

#include <charconv>
#include <cstdint>
#include <string>

nodaralib::IPEndPoint g_RendezvousEndPoint;

namespace {

constexpr uint16_t kDefaultRendezvousPort = 10380;

// A decimal number of at most maxDigits digits up to maximum; advances text.
std::optional<uint32_t> TakeNumber(std::string_view& text, uint32_t maximum, size_t maxDigits) {
    uint32_t value = 0;
    // The unsigned target makes from_chars refuse signs, and it skips no leading spaces; a number
    // too big for 32 bits comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const auto digits = static_cast<size_t>(end - text.data());
    // The digit limit counts leading zeros: "010" is read as decimal 10, while "0010" is refused
    // although its value would fit.
    if (error != std::errc{} || digits == 0 || digits > maxDigits || value > maximum) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return value;
}

} // namespace

std::optional<nodaralib::IPEndPoint> ParseRendezvousEndPoint(std::string_view text) {
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        const auto part = TakeNumber(text, 255, 3);
        if (!part) {
            return std::nullopt;
        }
        address = (address << 8) | *part;
    }
    uint32_t port = kDefaultRendezvousPort;
    if (!text.empty()) {
        if (text.front() != ':') {
            return std::nullopt;
        }
        text.remove_prefix(1);
        const auto number = TakeNumber(text, 65535, 5);
        // Text left behind the port refuses the whole value, as does port 0.
        if (!number || *number == 0 || !text.empty()) {
            return std::nullopt;
        }
        port = *number;
    }
    return nodaralib::IPEndPoint(address, static_cast<uint16_t>(port));
}

void LoadRendezvousEndPoint() {
    const std::string text = RegGetString(g_strSettingsKey, kSettingRendezvousServer, kDefaultRendezvousServer);
    auto endPoint = ParseRendezvousEndPoint(text);
    if (!endPoint) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "RendezvousServer \"%s\" is not address:port; using %s",
                                text.c_str(), kDefaultRendezvousServer);
        endPoint = ParseRendezvousEndPoint(kDefaultRendezvousServer);
    }
    g_RendezvousEndPoint = endPoint.value_or(nodaralib::IPEndPoint());
}
