#pragma once

#include <cstdint>

class CInfoCmd;

// Typed item values, little-endian on the wire whatever the machine is.

// Received items: the value's bytes are copied over the field's own bytes, so a
// shorter value replaces only the low bytes and a longer one is cut; an absent
// item leaves the field as it was. True when the item was there.
bool CopyItem(const CInfoCmd& cmd, uint32_t tag, uint8_t& field);
bool CopyItem(const CInfoCmd& cmd, uint32_t tag, uint32_t& field);
bool CopyItem(const CInfoCmd& cmd, uint32_t tag, int32_t& field);
bool CopyItem(const CInfoCmd& cmd, uint32_t tag, double& field);

// Items to send: type 1 (int), 4 (unsigned), 3 (byte), 6 (double).
void AddIntItem(CInfoCmd& cmd, uint32_t tag, int32_t value);
void AddDwordItem(CInfoCmd& cmd, uint32_t tag, uint32_t value);
void AddByteItem(CInfoCmd& cmd, uint32_t tag, uint8_t value);
void AddDoubleItem(CInfoCmd& cmd, uint32_t tag, double value);
