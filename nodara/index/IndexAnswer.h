#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nodaralib {

class VNetwork;
class VObject;
class VUser;

// Reading the index server's answers. Byte 0 is 1 for success, followed by the operation's
// result; anything else is a failure: u32 length at offset 1 and that many bytes of text,
// "code|message" or a bare message. Every read stays within the bytes that arrived.
namespace IndexAnswer {

// Answers beyond this size are refused before they are read.
inline constexpr size_t MaxAnswerLength = 16u << 20;

// The result after byte 0. A failure answer throws nodara_exception with the server's code and
// message; an empty answer throws 7718.
std::span<const uint8_t> Result(std::span<const uint8_t> answer);

// "17|msg" throws code 17 with "msg"; a text without '|' throws code 0 with the whole text.
[[noreturn]] void ThrowFailureText(const std::string& text);

// The i32 count of a count query; 8990 when it is missing.
int Count(std::span<const uint8_t> result);

// u32 total byte count, then records one after another filling it exactly. All records are
// parsed before any is appended; a total beyond the bytes left or a record that does not fit
// throws the record's byte-sequence code.
void AppendRecords(std::span<const uint8_t> result, std::vector<VUser>* into);
void AppendRecords(std::span<const uint8_t> result, std::vector<VNetwork>* into);
void AppendRecords(std::span<const uint8_t> result, std::vector<VObject>* into);

} // namespace IndexAnswer

} // namespace nodaralib
