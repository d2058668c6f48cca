// Instant-message fragments arrive from any peer through the checkpoint server, with the count,
// number and size the sender claims. The input is a run of fragments: sender (1 of 4), message
// (1 of 32), count, number, size and a clock step, two bytes each; the fragment's bytes follow
// its size. Whatever is claimed, what is held stays within the bounds, a joined message is made
// of whole fragments, and expiry empties everything.
#include "nodara/manager/MessageReassembly.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

uint16_t Take16(const uint8_t*& p, const uint8_t* end) {
    uint16_t v = 0;
    for (int i = 0; i < 2 && p < end; ++i, ++p) {
        v = static_cast<uint16_t>(v | (*p << (8 * i)));
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using nodaralib::Guid;
    using nodaralib::MessageReassembly;
    std::vector<Guid> senders(4);
    std::vector<Guid> messages(32);
    for (size_t i = 0; i < senders.size(); ++i) {
        senders[i] = Guid::NewGuid();
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        messages[i] = Guid::NewGuid();
    }
    MessageReassembly reassembly;
    uint64_t now = 1;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    static const std::vector<uint8_t> filler(MessageReassembly::FragmentSize, 0x5A);
    while (p < end) {
        const uint16_t who = Take16(p, end);
        const uint16_t count = Take16(p, end);
        const uint16_t number = Take16(p, end);
        // Sizes around the fragment size are the interesting ones.
        const size_t length = Take16(p, end) % (MessageReassembly::FragmentSize + 8);
        now += Take16(p, end);
        const auto done = reassembly.Add(senders[who & 3], messages[(who >> 2) & 31], count, number,
                                         std::span<const uint8_t>(filler.data(), std::min(length, filler.size())),
                                         now);
        if (done && (done->data.size() > static_cast<size_t>(count) * MessageReassembly::FragmentSize ||
                     done->data.size() < static_cast<size_t>(count - 1) * MessageReassembly::FragmentSize)) {
            std::abort();
        }
        if (reassembly.Pending() > MessageReassembly::MaxMessages ||
            reassembly.HeldBytes() > MessageReassembly::MaxHeldBytes ||
            reassembly.HeldBytes() > reassembly.Pending() * MessageReassembly::MaxHeldBytesPerSender) {
            std::abort();
        }
        if ((who & 0x8000) != 0) {
            reassembly.Expire(now, 12100);
        }
    }
    reassembly.Expire(now + 12101, 12100);
    if (reassembly.Pending() != 0 || reassembly.HeldBytes() != 0) {
        std::abort();
    }
    return 0;
}
