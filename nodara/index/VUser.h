#pragma once

#include "nodara/index/PropertyRecord.h"

#include <memory>
#include <vector>

namespace nodaralib {

// A user of the index service; a new one holds "Username" with an empty value. Byte form:
//   u32 total length (these 4 bytes included), 16 bytes uid, u16 count and the Guids of
//   guidListA, u16 count and the Guids of guidListB, property entries.
// The server fills the two lists; the client keeps them and sends them back unchanged.
class VUser : public PropertyRecord {
public:
    static constexpr int HeadLength = 24;

    VUser();

    std::string Username();
    void Username(const std::string& name);

    std::vector<Guid> guidListB;
    std::vector<Guid> guidListA;

    int GetSerializationLength() const;
    int WriteToByteArray(uint8_t* buffer, int offset) const;
    std::unique_ptr<uint8_t[]> new_GetBytes(int* length) const;
    // As SimpleRecord::ParseFromBytes; list counts are checked against the bytes left too.
    int ParseFromBytes(const uint8_t* buffer, int offset, int length);
};

} // namespace nodaralib
