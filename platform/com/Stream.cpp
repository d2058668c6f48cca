/*
 * Reads and writes a growing byte block at a single shared position. Seek may place that position
 * beyond the end: reads there deliver nothing, and a write first fills the gap with zeros. No lock
 * guards the block or the position.
 */
#include "platform/com/Stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat::com {

void* MemoryStream::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IStream) {
        return static_cast<IStream*>(this);
    }
    return nullptr;
}

HRESULT MemoryStream::Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    if (!buffer && bytes) {
        return E_POINTER;
    }
    uint32_t n = 0;
    // The test also keeps the unsigned subtraction below from wrapping when the position lies past
    // the end.
    if (position_ < data_.size()) {
        n = static_cast<uint32_t>(std::min<uint64_t>(bytes, data_.size() - position_));
        if (n) {
            std::memcpy(buffer, data_.data() + position_, n);
        }
        position_ += n;
    }
    if (bytesRead) {
        *bytesRead = n;
    }
    return S_OK;
}

HRESULT MemoryStream::Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) {
    if (!buffer && bytes) {
        return E_POINTER;
    }
    try {
        const uint64_t end = position_ + bytes;
        if (end > data_.size()) {
            // Checked here because resize would throw length_error, which the handler below does
            // not catch.
            if (end > data_.max_size()) {
                return E_OUTOFMEMORY;
            }
            // With 4 bytes of data and position 10, writing 2 bytes grows the block to 12 and
            // leaves bytes 4 to 9 zero. If this fails, data and position are unchanged.
            data_.resize(static_cast<size_t>(end));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (bytes) {
        std::memcpy(data_.data() + position_, buffer, bytes);
    }
    position_ += bytes;
    if (bytesWritten) {
        *bytesWritten = bytes;
    }
    return S_OK;
}

HRESULT MemoryStream::Seek(int64_t move, SeekOrigin origin, uint64_t* newPosition) {
    int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Begin:
        base = 0;
        break;
    case SeekOrigin::Current:
        base = static_cast<int64_t>(position_);
        break;
    case SeekOrigin::End:
        base = static_cast<int64_t>(data_.size());
        break;
    }
    const int64_t target = base + move;
    // A refused move leaves the position where it was.
    if (target < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<uint64_t>(target);
    if (newPosition) {
        *newPosition = position_;
    }
    return S_OK;
}

ComPtr<MemoryStream> CreateMemoryStream(std::vector<uint8_t> block) {
    return MakeObject<MemoryStream>(std::move(block));
}

} // namespace plat::com
