#pragma once

#include "nodara/index/SimpleRecord.h"

namespace nodaralib {

// A virtual network of the index service; a new one holds "Name" with an empty value.
class VNetwork : public SimpleRecord {
public:
    VNetwork();

    // The "Name" property, created when absent.
    std::string Name();
    // An empty name throws 6611.
    void Name(const std::string& name);
};

} // namespace nodaralib
