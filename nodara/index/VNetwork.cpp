/*
 * Keeps a network's name as an entry of the property map, created empty on construction.
 */
#include "nodara/index/VNetwork.h"

namespace nodaralib {

namespace {

const char* const kName = "Name";

} // namespace

VNetwork::VNetwork()
    : SimpleRecord({nodara_exception::PropertyNameEmpty6612, nodara_exception::PropertyNameTooLong9910,
                    nodara_exception::VNetworkInvalidBytes}) {
    (*this)[kName];
}

std::string VNetwork::Name() {
    return (*this)[kName];
}

void VNetwork::Name(const std::string& name) {
    // Checked before the write, so a refused name leaves the old one.
    if (name.empty()) {
        throw nodara_exception(nodara_exception::VirtualNetworkNameEmpty);
    }
    (*this)[kName] = name;
}

} // namespace nodaralib
