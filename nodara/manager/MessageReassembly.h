#pragma once

#include "nodara/types/Guid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nodaralib {

// Joins the fragments of incoming instant messages. Nothing a sender claims is trusted: the
// first fragment fixes the count, fragments that disagree with it are dropped, a number counts
// once, every fragment but the last must be exactly FragmentSize bytes, and the joined length
// comes from the bytes actually held. At most MaxMessages messages and MaxHeldBytes are held.
// Not thread-safe: the manager guards it with its reassembly lock.
class MessageReassembly {
public:
    static constexpr int FragmentSize = 1300;
    static constexpr size_t MaxMessages = 64;
    static constexpr size_t MaxHeldBytes = 128u * 1024u * 1024u;

    struct Complete {
        std::vector<uint8_t> data;
    };
    struct Expired {
        Guid transactionId;
        int received;
        int count;
    };

    // One fragment; the joined message when it was the last one missing.
    std::optional<Complete> Add(const Guid& transactionId, int count, int number, std::span<const uint8_t> bytes,
                                uint64_t now);
    // Drops messages whose last fragment is older than maxAgeMs.
    std::vector<Expired> Expire(uint64_t now, uint64_t maxAgeMs);
    size_t Pending() const { return messages_.size(); }
    size_t HeldBytes() const { return heldBytes_; }

private:
    struct Partial {
        int count = 0;
        int received = 0;
        uint64_t lastTime = 0;
        std::vector<std::optional<std::vector<uint8_t>>> fragments;
    };
    void Drop(std::map<Guid, Partial>::iterator it);

    std::map<Guid, Partial> messages_;
    size_t heldBytes_ = 0;
};

// How many results a page of a query should bring: the whole total without a page limit; the
// page limit on an earlier page; the remainder (or a whole page when it is 0) on the last one.
int ExpectedQueryResults(int total, int page, int pageLimit);

} // namespace nodaralib
