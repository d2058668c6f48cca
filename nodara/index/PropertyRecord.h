#pragma once

#include "nodara/base/BusyLock.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/types/Guid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace nodaralib {

namespace detail {
class ByteWriter;
}

// What the index service stores: a uid and named string properties. A property entry on the
// wire is u8 name length n, u32 value length v, n name bytes, v value bytes, in name order.
// The map is guarded by the lock for operator[], RemoveProperty and parsing; reads and
// serialisation take no lock.
class PropertyRecord {
public:
    static constexpr size_t MaxNameLength = 255;

    Guid UID() const { return uid; }

    // The value, created empty when absent. An empty name or one of 256 bytes or more throws the
    // record's own code.
    std::string& operator[](const std::string& name);
    // The value, or an empty text when absent (nothing is created).
    std::string getProperty(const std::string& name) const;
    void setProperty(const std::string& name, const std::string& value);
    void RemoveProperty(const std::string& name);
    int AllPropertiesCount() const;
    // Empty outside 0 .. count - 1.
    std::string PropertyNameOnIndex(int index) const;

    mutable BusyLock lock;
    std::map<std::string, std::string> properties;
    Guid uid = Guid::Empty;

protected:
    struct Codes {
        nodara_exception::Code emptyName;
        nodara_exception::Code nameTooLong;
        nodara_exception::Code invalidBytes;
    };

    explicit PropertyRecord(Codes codes) : codes_(codes) {}
    // Copies everything but the lock.
    PropertyRecord(const PropertyRecord& other);
    PropertyRecord& operator=(const PropertyRecord& other);
    ~PropertyRecord() = default;

    int PropertiesLength() const;
    // Throws the name-length code for a name outside 1..255 bytes (the map is public).
    void WriteProperties(detail::ByteWriter& w) const;
    // Reads entries that fill exactly length bytes; throws the record's byte-sequence code when
    // they do not.
    std::map<std::string, std::string> ReadProperties(const uint8_t* p, size_t length) const;
    // Replaces uid and map under the lock.
    void Replace(const Guid& newUid, std::map<std::string, std::string> newProperties);
    [[noreturn]] void ThrowInvalidBytes() const;
    // The total length field of a record at p, checked to be at least headLength and within the
    // length bytes available; the record's byte-sequence code otherwise.
    uint32_t ReadTotal(const uint8_t* p, int length, int headLength) const;

    // A new block holding record's byte form; its length goes to *length.
    template <class Record> static std::unique_ptr<uint8_t[]> NewBytes(const Record& record, int* length) {
        auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(record.GetSerializationLength()));
        *length = record.WriteToByteArray(bytes.get(), 0);
        return bytes;
    }

private:
    Codes codes_;
};

} // namespace nodaralib
