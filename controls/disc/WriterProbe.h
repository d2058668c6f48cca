#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxdisc {

// What the writer and insert-media pages learn about a writer and its medium.
struct WriterProbe {
    bool ok = false;          // the writer answered
    std::string error;        // why not
    std::string itemText;     // volume paths joined with "," then the product id
    std::vector<int> profiles;
    bool present = false;
    bool blank = false;
    int mediaType = 0;
    uint64_t freeSectors = 0;
    std::vector<int> speedsKBs; // in the drive's order

    // Blank media of a known type: the burn can go ahead.
    bool BlankReady() const { return ok && present && blank && mediaType != 0; }
    uint64_t FreeBytes() const { return freeSectors * 2048; }
};

// Opens the writer for a moment and reads it. Runs on the caller's thread.
WriterProbe ProbeWriter(const std::string& address);

// The writers to offer, by address; false with the reason when none can be listed.
bool ListWriters(std::vector<std::string>& addresses, std::string& error);

} // namespace kxdisc
