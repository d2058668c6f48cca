#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>
#include <span>
#include <vector>

namespace plat::com {

inline constexpr IID IID_IStream{0x6b1c0e2a9f3d4c11, 0x8a0e000000000003};
inline constexpr IID IID_IPersistStreamInit{0x6b1c0e2a9f3d4c11, 0x8a0e000000000004};

enum class SeekOrigin { Begin, Current, End };

// A byte stream. Read delivers fewer bytes than asked at the end of the data
// (with S_OK); callers that need them all compare the count.
class IStream : public IUnknown {
public:
    static constexpr IID kIID = IID_IStream;
    virtual HRESULT Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) = 0;
    virtual HRESULT Seek(int64_t move, SeekOrigin origin, uint64_t* newPosition) = 0;
};

class IPersistStreamInit : public IUnknown {
public:
    static constexpr IID kIID = IID_IPersistStreamInit;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
    virtual HRESULT InitNew() = 0;
};

// A stream over a memory block that grows as it is written (the global-memory
// stream). It can adopt a block so a received frame is read without a copy.
class MemoryStream : public IStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> block) : data_(std::move(block)) {}

    HRESULT Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) override;
    HRESULT Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) override;
    HRESULT Seek(int64_t move, SeekOrigin origin, uint64_t* newPosition) override;

    std::span<const uint8_t> Data() const { return data_; }
    std::vector<uint8_t> TakeData() { return std::move(data_); }

protected:
    void* FindInterface(const IID& iid);

private:
    std::vector<uint8_t> data_;
    uint64_t position_ = 0;
};

ComPtr<MemoryStream> CreateMemoryStream(std::vector<uint8_t> block = {});

} // namespace plat::com
