/*
 * Logs under the most derived class name, because Logger calls ObjectClassName() back on this
 * object.
 */
#include "nodara/base/NodaraBase.h"

#include "nodara/base/Logger.h"

namespace nodaralib {

std::string NodaraBase::ObjectClassName() const {
    return "NodaraBase";
}

int NodaraBase::WriteLogEntry(const std::string& text) const {
    return Logger::WriteLogEntry(this, text);
}

} // namespace nodaralib
