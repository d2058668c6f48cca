#pragma once

#include "platform/bytes/LittleEndian.h"

#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>
#include <cstring>

namespace nodaralib::detail {

// Writes the library's byte formats field by field: integers little-endian, end points and
// Guids in their own byte forms. The caller has sized the buffer. Without a buffer it only
// counts, so that one function both sizes and writes a record.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* p) : p_(p) {}

    // An attribute head: 1-byte code, 2-byte value length.
    void Head(uint8_t code, int length) {
        U8(code);
        U16(length);
    }
    void U8(int value) {
        if (p_ != nullptr) {
            p_[pos_] = static_cast<uint8_t>(value);
        }
        pos_ += 1;
    }
    void U16(int value) {
        if (p_ != nullptr) {
            plat::StoreU16(p_ + pos_, static_cast<uint16_t>(value));
        }
        pos_ += 2;
    }
    void U32(uint32_t value) {
        if (p_ != nullptr) {
            plat::StoreU32(p_ + pos_, value);
        }
        pos_ += 4;
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Bytes(const void* data, size_t length) {
        if (p_ != nullptr && length > 0) {
            std::memcpy(p_ + pos_, data, length);
        }
        pos_ += static_cast<int>(length);
    }
    void EndPoint(const IPEndPoint& endPoint) {
        if (p_ != nullptr) {
            endPoint.ToByteArray(p_, pos_);
        }
        pos_ += IPEndPoint::ByteLength;
    }
    void Id(const Guid& guid) {
        if (p_ != nullptr) {
            guid.WriteToByteArray(p_, pos_);
        }
        pos_ += Guid::ByteLength;
    }
    // Steps over bytes that another writer has filled in at Position().
    void Skip(int length) { pos_ += length; }
    int Position() const { return pos_; }

private:
    uint8_t* p_;
    int pos_ = 0;
};

inline uint32_t ReadU32(const uint8_t* p) {
    return plat::LoadU32(p);
}

inline int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(ReadU32(p));
}

inline int ReadU16(const uint8_t* p) {
    return plat::LoadU16(p);
}

} // namespace nodaralib::detail
