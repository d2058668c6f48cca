#include "nodara/manager/MessageReassembly.h"

namespace nodaralib {

std::optional<MessageReassembly::Complete> MessageReassembly::Add(const Guid& transactionId, int count, int number,
                                                                 std::span<const uint8_t> bytes, uint64_t now) {
    if (count < 2 || number < 1 || number > count) {
        return std::nullopt;
    }
    const bool isLast = number == count;
    if (bytes.size() > static_cast<size_t>(FragmentSize) || (!isLast && bytes.size() != FragmentSize)) {
        return std::nullopt;
    }
    auto it = messages_.find(transactionId);
    if (it == messages_.end()) {
        if (messages_.size() >= MaxMessages) {
            return std::nullopt;
        }
        it = messages_.emplace(transactionId, Partial{}).first;
        it->second.count = count;
        it->second.fragments.resize(static_cast<size_t>(count));
    }
    Partial& partial = it->second;
    auto& slot = partial.fragments[static_cast<size_t>(number - 1)];
    if (partial.count != count || slot.has_value() || heldBytes_ + bytes.size() > MaxHeldBytes) {
        return std::nullopt;
    }
    slot.emplace(bytes.begin(), bytes.end());
    heldBytes_ += bytes.size();
    ++partial.received;
    partial.lastTime = now;
    if (partial.received < partial.count) {
        return std::nullopt;
    }
    Complete done;
    size_t total = 0;
    for (const auto& f : partial.fragments) {
        total += f->size();
    }
    done.data.reserve(total);
    for (const auto& f : partial.fragments) {
        done.data.insert(done.data.end(), f->begin(), f->end());
    }
    Drop(it);
    return done;
}

std::vector<MessageReassembly::Expired> MessageReassembly::Expire(uint64_t now, uint64_t maxAgeMs) {
    std::vector<Expired> expired;
    for (auto it = messages_.begin(); it != messages_.end();) {
        auto next = std::next(it);
        if (now > it->second.lastTime + maxAgeMs) {
            expired.push_back({it->first, it->second.received, it->second.count});
            Drop(it);
        }
        it = next;
    }
    return expired;
}

void MessageReassembly::Drop(std::map<Guid, Partial>::iterator it) {
    for (const auto& f : it->second.fragments) {
        if (f) {
            heldBytes_ -= f->size();
        }
    }
    messages_.erase(it);
}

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
