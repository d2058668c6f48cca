/*
 * Keeps a record's named strings and turns them into and out of length-prefixed entries. Derived
 * records handle their own head, then leave the entry part to WriteProperties or ReadProperties.
 * Parsing builds a separate map first, and Replace then installs it together with the uid under
 * the lock. PropertiesLength and WriteProperties must stay in step, because a buffer is allocated
 * from the first and filled by the second.
 */
#include "nodara/index/PropertyRecord.h"

#include "nodara/types/ByteWriter.h"

namespace nodaralib {

namespace {

// u8 name length and u32 value length before each entry.
constexpr size_t kEntryHead = 5;

} // namespace

PropertyRecord::PropertyRecord(const PropertyRecord& other)
    : properties(other.properties), uid(other.uid), codes_(other.codes_) {}

// The map is copied before Replace takes the lock, so a failed copy leaves this record untouched
// and the lock is held just for a move. codes_ is not assigned: the record keeps its own.
PropertyRecord& PropertyRecord::operator=(const PropertyRecord& other) {
    if (this != &other) {
        std::map<std::string, std::string> copied = other.properties;
        Replace(other.uid, std::move(copied));
    }
    return *this;
}

std::string& PropertyRecord::operator[](const std::string& name) {
    if (name.empty()) {
        throw nodara_exception(codes_.emptyName);
    }
    if (name.size() > MaxNameLength) {
        throw nodara_exception(codes_.nameTooLong);
    }
    lock.Acquire();
    BusyLockGuard guard(&lock);
    return properties[name];
}

std::string PropertyRecord::getProperty(const std::string& name) const {
    const auto it = properties.find(name);
    return it == properties.end() ? std::string() : it->second;
}

void PropertyRecord::setProperty(const std::string& name, const std::string& value) {
    (*this)[name] = value;
}

void PropertyRecord::RemoveProperty(const std::string& name) {
    lock.Acquire();
    BusyLockGuard guard(&lock);
    properties.erase(name);
}

int PropertyRecord::AllPropertiesCount() const {
    return static_cast<int>(properties.size());
}

std::string PropertyRecord::PropertyNameOnIndex(int index) const {
    if (index < 0 || index >= AllPropertiesCount()) {
        return std::string();
    }
    return std::next(properties.begin(), index)->first;
}

int PropertyRecord::PropertiesLength() const {
    size_t length = 0;
    for (const auto& [name, value] : properties) {
        // An entry "Name" = "abc" counts 5 + 4 + 3 = 12 bytes.
        length += kEntryHead + name.size() + value.size();
    }
    return static_cast<int>(length);
}

void PropertyRecord::WriteProperties(detail::ByteWriter& w) const {
    for (const auto& [name, value] : properties) {
        // The length goes out in one byte and ReadProperties refuses a zero, so a name outside
        // this range could not be read back.
        if (name.empty() || name.size() > MaxNameLength) {
            throw nodara_exception(codes_.nameTooLong);
        }
        w.U8(static_cast<int>(name.size()));
        w.U32(static_cast<uint32_t>(value.size()));
        w.Bytes(name.data(), name.size());
        w.Bytes(value.data(), value.size());
    }
}

std::map<std::string, std::string> PropertyRecord::ReadProperties(const uint8_t* p, size_t length) const {
    std::map<std::string, std::string> read;
    size_t at = 0;
    while (at < length) {
        // Fewer than five bytes cannot hold an entry's two lengths, so stray bytes at the end fail
        // here.
        if (length - at < kEntryHead) {
            ThrowInvalidBytes();
        }
        const size_t nameLength = p[at];
        const size_t valueLength = detail::ReadU32(p + at + 1);
        at += kEntryHead;
        // Checked against what is left before anything is allocated.
        if (nameLength == 0 || nameLength > length - at || valueLength > length - at - nameLength) {
            ThrowInvalidBytes();
        }
        std::string name(reinterpret_cast<const char*>(p + at), nameLength);
        at += nameLength;
        // A name that occurs twice keeps its last value.
        read[std::move(name)].assign(reinterpret_cast<const char*>(p + at), valueLength);
        at += valueLength;
    }
    return read;
}

void PropertyRecord::Replace(const Guid& newUid, std::map<std::string, std::string> newProperties) {
    lock.Acquire();
    BusyLockGuard guard(&lock);
    uid = newUid;
    properties = std::move(newProperties);
}

uint32_t PropertyRecord::ReadTotal(const uint8_t* p, int length, int headLength) const {
    // A negative length fails against a positive headLength here, so the cast below cannot turn it
    // into a huge limit. With headLength 20 and length 50, totals from 20 to 50 pass.
    if (p == nullptr || length < headLength) {
        ThrowInvalidBytes();
    }
    const uint32_t total = detail::ReadU32(p);
    if (total < static_cast<uint32_t>(headLength) || total > static_cast<uint32_t>(length)) {
        ThrowInvalidBytes();
    }
    return total;
}

void PropertyRecord::ThrowInvalidBytes() const {
    throw nodara_exception(codes_.invalidBytes);
}

} // namespace nodaralib
