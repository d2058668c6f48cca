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
// comes from the bytes actually held. A message costs what has arrived of it, never what its
// count announces. At most MaxFragments fragments make one message (the largest message the
// protocol carries); one sender holds at most MaxMessagesPerSender messages and
// MaxHeldBytesPerSender bytes, all senders together MaxMessages and MaxHeldBytes, so that one
// sender cannot take the room of the others. Messages are dropped by Expire when their last
// fragment gets too old. Not thread-safe: the manager guards it with its reassembly lock.
class MessageReassembly {
public:
    static constexpr int FragmentSize = 1300;
    static constexpr int MaxMessageLength = 85196800;
    static constexpr int MaxFragments = (MaxMessageLength + FragmentSize - 1) / FragmentSize;
    static constexpr size_t MaxMessages = 64;
    static constexpr size_t MaxMessagesPerSender = 8;
    static constexpr size_t MaxHeldBytes = 128u * 1024u * 1024u;
    static constexpr size_t MaxHeldBytesPerSender = static_cast<size_t>(MaxMessageLength);

    struct Complete {
        std::vector<uint8_t> data;
    };
    struct Expired {
        Guid transactionId;
        int received;
        int count;
    };

    // One fragment from sender; the joined message when it was the last one missing.
    std::optional<Complete> Add(const Guid& sender, const Guid& transactionId, int count, int number,
                                std::span<const uint8_t> bytes, uint64_t now);
    // Drops messages whose last fragment is older than maxAgeMs.
    std::vector<Expired> Expire(uint64_t now, uint64_t maxAgeMs);
    size_t Pending() const { return messages_.size(); }
    size_t HeldBytes() const { return heldBytes_; }

private:
    struct Partial {
        Guid sender;
        int count = 0;
        uint64_t lastTime = 0;
        size_t bytes = 0;
        // By fragment number: only what has arrived.
        std::map<int, std::vector<uint8_t>> fragments;
    };
    struct SenderUse {
        size_t messages = 0;
        size_t bytes = 0;
    };
    void Drop(std::map<Guid, Partial>::iterator it);

    std::map<Guid, Partial> messages_;
    std::map<Guid, SenderUse> senders_;
    size_t heldBytes_ = 0;
};

// How many results a page of a query should bring: the whole total without a page limit; the
// page limit on an earlier page; the remainder (or a whole page when it is 0) on the last one.
int ExpectedQueryResults(int total, int page, int pageLimit);

} // namespace nodaralib
