// STUN answers arrive from any host on the path.
#include "nodara/stun/StunMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto message = nodaralib::ParseStunMessage(std::span<const uint8_t>(data, size));
    if (!message) {
        return 0;
    }
    // What we write out of a message we read must read back the same.
    const auto bytes = nodaralib::SerializeStunMessage(*message);
    const auto again = nodaralib::ParseStunMessage(bytes);
    if (!again || again->type != message->type || again->transactionId != message->transactionId ||
        again->mappedAddress.has_value() != message->mappedAddress.has_value() ||
        again->changedAddress.has_value() != message->changedAddress.has_value()) {
        std::abort();
    }
    return 0;
}
