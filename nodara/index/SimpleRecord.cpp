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
    const int size = GetSerializationLength();
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    *length = WriteToByteArray(bytes.get(), 0);
    return bytes;
}

int SimpleRecord::ParseFromBytes(const uint8_t* buffer, int offset, int length) {
    Replace(Guid::Empty, {});
    if (buffer == nullptr || length < HeadLength) {
        ThrowInvalidBytes();
    }
    const uint8_t* p = buffer + offset;
    const uint32_t total = detail::ReadU32(p);
    if (total < static_cast<uint32_t>(HeadLength) || total > static_cast<uint32_t>(length)) {
        ThrowInvalidBytes();
    }
    const Guid readUid(p, 4);
    Replace(readUid, ReadProperties(p + HeadLength, total - HeadLength));
    return static_cast<int>(total);
}

} // namespace nodaralib
