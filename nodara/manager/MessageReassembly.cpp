/*
 * Collects message fragments per transaction id until all numbers are present, then hands out the
 * joined bytes. Add checks a fragment before storing it and charges its size to the message, to
 * its sender and to the overall total. Drop takes those charges back and is the common exit for
 * completed and expired messages, so the three totals stay in step. The time passed to Add and
 * Expire must come from the same millisecond clock.
 */
#include "nodara/manager/MessageReassembly.h"

namespace nodaralib {

std::optional<MessageReassembly::Complete> MessageReassembly::Add(const Guid& sender, const Guid& transactionId,
                                                                 int count, int number,
                                                                 std::span<const uint8_t> bytes, uint64_t now) {
    if (count < 2 || count > MaxFragments || number < 1 || number > count) {
        return std::nullopt;
    }
    // Only the last fragment may be short: 3000 bytes arrive as 1300, 1300 and 400.
    const bool isLast = number == count;
    if (bytes.size() > static_cast<size_t>(FragmentSize) || (!isLast && bytes.size() != FragmentSize)) {
        return std::nullopt;
    }
    auto it = messages_.find(transactionId);
    if (it == messages_.end()) {
        const auto use = senders_.find(sender);
        // These limits apply to new messages only; fragments of a message already begun pass on to
        // the byte limits below.
        if (messages_.size() >= MaxMessages ||
            (use != senders_.end() && use->second.messages >= MaxMessagesPerSender)) {
            return std::nullopt;
        }
        it = messages_.emplace(transactionId, Partial{}).first;
        it->second.sender = sender;
        it->second.count = count;
        it->second.lastTime = now;
        ++senders_[sender].messages;
    }
    Partial& partial = it->second;
    if (partial.count != count || !(partial.sender == sender) || partial.fragments.count(number) != 0) {
        return std::nullopt;
    }
    // The entry exists already, because it was counted when the message was created.
    SenderUse& use = senders_[partial.sender];
    if (heldBytes_ + bytes.size() > MaxHeldBytes || use.bytes + bytes.size() > MaxHeldBytesPerSender) {
        return std::nullopt;
    }
    partial.fragments.emplace(number, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    partial.bytes += bytes.size();
    use.bytes += bytes.size();
    heldBytes_ += bytes.size();
    // Rejected fragments return earlier, so repeating a fragment does not keep a message alive.
    partial.lastTime = now;
    // Numbers are unique and within 1..count, so reaching count entries means that none is
    // missing.
    if (partial.fragments.size() < static_cast<size_t>(partial.count)) {
        return std::nullopt;
    }
    Complete done;
    done.data.reserve(partial.bytes);
    // The map iterates by ascending number, which restores the order whatever the order of
    // arrival.
    for (const auto& [n, f] : partial.fragments) {
        done.data.insert(done.data.end(), f.begin(), f.end());
    }
    Drop(it);
    return done;
}

std::vector<MessageReassembly::Expired> MessageReassembly::Expire(uint64_t now, uint64_t maxAgeMs) {
    std::vector<Expired> expired;
    for (auto it = messages_.begin(); it != messages_.end();) {
        // Drop erases the element, so the successor is taken first.
        auto next = std::next(it);
        // Adding on the right avoids the unsigned wrap that now - lastTime would give if lastTime
        // were later than now.
        if (now > it->second.lastTime + maxAgeMs) {
            expired.push_back({it->first, static_cast<int>(it->second.fragments.size()), it->second.count});
            Drop(it);
        }
        it = next;
    }
    return expired;
}

// The message is erased last because its sender and byte count are still read here. A sender's
// entry goes with its last message, so the map holds only senders with something pending.
void MessageReassembly::Drop(std::map<Guid, Partial>::iterator it) {
    const auto use = senders_.find(it->second.sender);
    if (use != senders_.end()) {
        use->second.bytes -= it->second.bytes;
        if (--use->second.messages == 0) {
            senders_.erase(use);
        }
    }
    heldBytes_ -= it->second.bytes;
    messages_.erase(it);
}

// Pages count from 0. With total 25 and limit 10 there are 3 pages: pages 0 and 1 bring 10 and
// page 2 brings 5. With total 20, page 1 is the last and brings 10.
int ExpectedQueryResults(int total, int page, int pageLimit) {
    if (total <= 0 || pageLimit <= 0) {
        return total;
    }
    const int pages = total / pageLimit + (total % pageLimit != 0 ? 1 : 0);
    if (page == pages - 1) {
        const int remainder = total - (total / pageLimit) * pageLimit;
        return remainder == 0 ? pageLimit : remainder;
    }
    return pageLimit;
}

} // namespace nodaralib
