/*
 * Decodes answers of the index server. Result strips the status byte or turns a failure into an
 * exception by way of ThrowFailureText; what it returns is then read by Count or AppendRecords.
 * Result hands back a view into the caller's bytes, so those must outlive it.
 */
#include "nodara/index/IndexAnswer.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/index/VNetwork.h"
#include "nodara/index/VObject.h"
#include "nodara/index/VUser.h"
#include "nodara/types/ByteWriter.h"

#include <algorithm>
#include <charconv>

namespace nodaralib::IndexAnswer {

namespace {

constexpr uint8_t kSuccess = 1;
constexpr size_t kFailureHead = 5;

// Throws the record type's own byte-sequence code.
template <class Record> [[noreturn]] void Refuse() {
    Record record;
    record.ParseFromBytes(nullptr, 0, 0);
    // Reached only if the parser accepts empty input, so that Refuse never returns.
    throw nodara_exception(nodara_exception::InvalidByteSequence);
}

template <class Record> void Append(std::span<const uint8_t> result, std::vector<Record>* into) {
    if (into == nullptr) {
        throw nodara_exception(nodara_exception::ResultStoreNull);
    }
    if (result.size() < 4) {
        Refuse<Record>();
    }
    const uint32_t total = detail::ReadU32(result.data());
    // Subtracting from the size, already known to be at least 4, cannot wrap, whereas adding 4 to
    // a huge total might. Bytes behind the total are ignored.
    if (total > result.size() - 4) {
        Refuse<Record>();
    }
    std::vector<Record> parsed;
    const uint8_t* p = result.data() + 4;
    size_t at = 0;
    while (at < total) {
        Record record;
        // The parser returns how many bytes it used. It is given what is left of the announced
        // total, not of the whole span.
        at += static_cast<size_t>(record.ParseFromBytes(p, static_cast<int>(at), static_cast<int>(total - at)));
        parsed.push_back(std::move(record));
    }
    into->insert(into->end(), parsed.begin(), parsed.end());
}

} // namespace

std::span<const uint8_t> Result(std::span<const uint8_t> answer) {
    if (answer.empty()) {
        throw nodara_exception(nodara_exception::IndexServiceConnectionFailed);
    }
    if (answer[0] == kSuccess) {
        return answer.subspan(1);
    }
    std::string text;
    if (answer.size() >= kFailureHead) {
        const size_t announced = detail::ReadU32(answer.data() + 1);
        const size_t available = answer.size() - kFailureHead;
        // The announced length is capped by what arrived: 50 announced with 20 present gives 20
        // characters.
        text.assign(reinterpret_cast<const char*>(answer.data() + kFailureHead), std::min(announced, available));
    }
    ThrowFailureText(text);
}

void ThrowFailureText(const std::string& text) {
    const size_t bar = text.find('|');
    if (bar == std::string::npos) {
        throw nodara_exception(text, 0);
    }
    int code = 0;
    // Parsing stops at the first bar. If no number stands before it, code stays 0, and "17|a|b"
    // gives code 17 with "a|b".
    std::from_chars(text.data(), text.data() + bar, code);
    throw nodara_exception(text.substr(bar + 1), code);
}

int Count(std::span<const uint8_t> result) {
    if (result.size() < 4) {
        throw nodara_exception(nodara_exception::InvalidByteSequence);
    }
    return detail::ReadI32(result.data());
}

// The vector's element type selects the record parser and thereby the error code.
void AppendRecords(std::span<const uint8_t> result, std::vector<VUser>* into) {
    Append(result, into);
}

void AppendRecords(std::span<const uint8_t> result, std::vector<VNetwork>* into) {
    Append(result, into);
}

void AppendRecords(std::span<const uint8_t> result, std::vector<VObject>* into) {
    Append(result, into);
}

} // namespace nodaralib::IndexAnswer
