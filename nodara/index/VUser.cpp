/*
 * Stores a user as a uid, two Guid lists and property entries. The lists sit between the uid and
 * the entries, each behind its own u16 count, so both must be read before the start of the entries
 * is known. Writing and GetSerializationLength must agree on this layout, as the buffer is sized
 * from the latter.
 */
#include "nodara/index/VUser.h"

#include "nodara/types/ByteWriter.h"

namespace nodaralib {

namespace {

const char* const kUsername = "Username";

// Reads a u16 count and that many Guids at p[*at], within total.
std::vector<Guid> ReadGuidList(const uint8_t* p, size_t total, size_t* at, bool* ok) {
    std::vector<Guid> list;
    // The position never passes total, so this subtraction cannot wrap.
    if (total - *at < 2) {
        *ok = false;
        return list;
    }
    const size_t count = static_cast<size_t>(detail::ReadU16(p + *at));
    *at += 2;
    // Checked before reserve, so a false count allocates nothing; a count of 3 needs 48 bytes
    // left.
    if (count * Guid::ByteLength > total - *at) {
        *ok = false;
        return list;
    }
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        list.emplace_back(p, static_cast<int>(*at));
        *at += Guid::ByteLength;
    }
    return list;
}

} // namespace

VUser::VUser()
    : PropertyRecord({nodara_exception::PropertyNameEmpty6623, nodara_exception::PropertyNameTooLong9923,
                      nodara_exception::VUserInvalidBytes}) {
    (*this)[kUsername];
}

std::string VUser::Username() {
    return (*this)[kUsername];
}

void VUser::Username(const std::string& name) {
    (*this)[kUsername] = name;
}

int VUser::GetSerializationLength() const {
    // A new user takes 24 + 0 + 13 = 37 bytes, the 13 being the empty "Username" entry.
    return HeadLength + Guid::ByteLength * static_cast<int>(guidListA.size() + guidListB.size()) +
           PropertiesLength();
}

int VUser::WriteToByteArray(uint8_t* buffer, int offset) const {
    detail::ByteWriter w(buffer + offset);
    w.U32(static_cast<uint32_t>(GetSerializationLength()));
    w.Id(uid);
    for (const std::vector<Guid>* list : {&guidListA, &guidListB}) {
        w.U16(static_cast<int>(list->size()));
        for (const Guid& g : *list) {
            w.Id(g);
        }
    }
    WriteProperties(w);
    return w.Position();
}

std::unique_ptr<uint8_t[]> VUser::new_GetBytes(int* length) const {
    return NewBytes(*this, length);
}

int VUser::ParseFromBytes(const uint8_t* buffer, int offset, int length) {
    Replace(Guid::Empty, {});
    guidListA.clear();
    guidListB.clear();
    // The lists need their counts: a record is at least 24 bytes.
    const uint8_t* p = buffer == nullptr ? nullptr : buffer + offset;
    const uint32_t total = ReadTotal(p, length, HeadLength);
    // Past the 4-byte total and the 16-byte uid.
    size_t at = 20;
    bool ok = true;
    std::vector<Guid> listA = ReadGuidList(p, total, &at, &ok);
    // Skipped after a failure, since the position is then not at a second count.
    std::vector<Guid> listB = ok ? ReadGuidList(p, total, &at, &ok) : std::vector<Guid>();
    if (!ok) {
        ThrowInvalidBytes();
    }
    // The entries may still throw, so the lists are stored after this line and a failed parse
    // leaves them empty.
    Replace(Guid(p, 4), ReadProperties(p + at, total - at));
    guidListA = std::move(listA);
    guidListB = std::move(listB);
    return static_cast<int>(total);
}

} // namespace nodaralib
