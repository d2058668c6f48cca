#pragma once

#include "nodara/index/PropertyRecord.h"

#include <memory>

namespace nodaralib {

// The byte form of a record without Guid lists (VObject, VNetwork):
//   u32 total length (these 4 bytes included), 16 bytes uid, property entries.
class SimpleRecord : public PropertyRecord {
public:
    static constexpr int HeadLength = 20;

    int GetSerializationLength() const;
    // Writes GetSerializationLength bytes at buffer + offset and returns their count.
    int WriteToByteArray(uint8_t* buffer, int offset) const;
    // A new block of the byte form; its length goes to *length.
    std::unique_ptr<uint8_t[]> new_GetBytes(int* length) const;
    // Reads one record from the length bytes available at buffer + offset; returns the bytes
    // used. A total that runs past them or that the entries do not fill exactly throws the
    // record's byte-sequence code; the record is then left empty.
    int ParseFromBytes(const uint8_t* buffer, int offset, int length);

protected:
    using PropertyRecord::PropertyRecord;
};

} // namespace nodaralib
