/*
 * Converts between C++ numbers and the little-endian value bytes of command items. The CopyItem
 * overloads read through GetItem, and the Add functions store the number into a byte buffer that
 * AddItem copies.
 */
#include "client/hostcomm/ItemValues.h"

#include "client/hostcomm/InfoCmd.h"
#include "platform/bytes/LittleEndian.h"

#include <bit>

bool CopyItem(const CInfoCmd& cmd, uint32_t tag, uint8_t& field) {
    return cmd.GetItem(tag, INFO_TYPE_BYTE, &field, 1);
}

bool CopyItem(const CInfoCmd& cmd, uint32_t tag, uint32_t& field) {
    uint8_t bytes[4];
    // The buffer starts as the current field so that a short item replaces just its low bytes.
    // With a field of 0x11223344, a one-byte value 0xFF gives 0x112233FF.
    plat::StoreU32(bytes, field);
    if (!cmd.GetItem(tag, INFO_TYPE_DWORD, bytes, sizeof bytes)) {
        return false;
    }
    field = plat::LoadU32(bytes);
    return true;
}

bool CopyItem(const CInfoCmd& cmd, uint32_t tag, int32_t& field) {
    uint32_t value = static_cast<uint32_t>(field);
    const bool present = CopyItem(cmd, tag, value);
    // For an absent item this writes back the value read above, so the field keeps its number.
    field = static_cast<int32_t>(value);
    return present;
}

bool CopyItem(const CInfoCmd& cmd, uint32_t tag, double& field) {
    uint8_t bytes[8];
    // The same preloading as for integers, applied to the double's bit pattern: a value under 8
    // bytes changes the low-order bytes and keeps the rest.
    plat::StoreU64(bytes, std::bit_cast<uint64_t>(field));
    if (!cmd.GetItem(tag, INFO_TYPE_DOUBLE, bytes, sizeof bytes)) {
        return false;
    }
    field = std::bit_cast<double>(plat::LoadU64(bytes));
    return true;
}

void AddIntItem(CInfoCmd& cmd, uint32_t tag, int32_t value) {
    uint8_t bytes[4];
    // The cast keeps the two's complement bits, so -1 travels as four 0xFF bytes.
    plat::StoreU32(bytes, static_cast<uint32_t>(value));
    cmd.AddItem(tag, INFO_TYPE_INT, bytes, sizeof bytes);
}

void AddDwordItem(CInfoCmd& cmd, uint32_t tag, uint32_t value) {
    uint8_t bytes[4];
    plat::StoreU32(bytes, value);
    cmd.AddItem(tag, INFO_TYPE_DWORD, bytes, sizeof bytes);
}

void AddByteItem(CInfoCmd& cmd, uint32_t tag, uint8_t value) {
    cmd.AddItem(tag, INFO_TYPE_BYTE, &value, 1);
}

void AddDoubleItem(CInfoCmd& cmd, uint32_t tag, double value) {
    uint8_t bytes[8];
    plat::StoreU64(bytes, std::bit_cast<uint64_t>(value));
    cmd.AddItem(tag, INFO_TYPE_DOUBLE, bytes, sizeof bytes);
}
