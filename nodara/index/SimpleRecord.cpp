/*
 * Puts a total length and the uid in front of the property entries, and reads the same layout
 * back.
 */
#include "nodara/index/SimpleRecord.h"

#include "nodara/types/ByteWriter.h"

namespace nodaralib {

int SimpleRecord::GetSerializationLength() const {
    return HeadLength + PropertiesLength();
}

int SimpleRecord::WriteToByteArray(uint8_t* buffer, int offset) const {
    detail::ByteWriter w(buffer + offset);
    w.U32(static_cast<uint32_t>(GetSerializationLength()));
    w.Id(uid);
    WriteProperties(w);
    return w.Position();
}

std::unique_ptr<uint8_t[]> SimpleRecord::new_GetBytes(int* length) const {
    return NewBytes(*this, length);
}

int SimpleRecord::ParseFromBytes(const uint8_t* buffer, int offset, int length) {
    // Emptied first, so a throw further down leaves no old contents.
    Replace(Guid::Empty, {});
    const uint8_t* p = buffer == nullptr ? nullptr : buffer + offset;
    const uint32_t total = ReadTotal(p, length, HeadLength);
    const Guid readUid(p, 4);
    // The entries are read before Replace is entered; a total of 32 leaves them 12 bytes.
    Replace(readUid, ReadProperties(p + HeadLength, total - HeadLength));
    return static_cast<int>(total);
}

} // namespace nodaralib
