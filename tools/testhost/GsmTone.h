#pragma once

#include <cstdint>
#include <vector>

namespace testhost {

// One second of a sine tone at 8 kHz in GSM 6.10 as hosts send it: 25 blocks
// of 65 bytes, each holding two 160-sample frames (1625 bytes). Empty when the
// encoder could not be made.
std::vector<uint8_t> MakeGsmToneSecond(double frequencyHz);

} // namespace testhost
