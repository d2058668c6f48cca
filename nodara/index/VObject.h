#pragma once

#include "nodara/index/SimpleRecord.h"

namespace nodaralib {

// Any object the index service stores.
class VObject : public SimpleRecord {
public:
    VObject()
        : SimpleRecord({nodara_exception::PropertyNameEmpty6620, nodara_exception::PropertyNameTooLong9920,
                        nodara_exception::VObjectInvalidBytes}) {}
};

} // namespace nodaralib
