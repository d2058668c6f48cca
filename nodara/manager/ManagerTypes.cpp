/*
 * Turns status and failure codes into log text by using the enum's value as an index into a fixed
 * table.
 */
#include "nodara/manager/ManagerTypes.h"

#include <array>

namespace nodaralib {

namespace {
// Values outside 0..N-1 give "". A table with fewer names than its stated N would end in null
// pointers, which must not reach std::string, so add a name with each new enumerator, in the
// enum's order.
template <size_t N> std::string NameAt(const std::array<const char*, N>& names, int value) {
    return value >= 0 && value < static_cast<int>(N) ? names[static_cast<size_t>(value)] : "";
}
} // namespace

std::string ConnectionManagerStatusName(ConnectionManagerStatus status) {
    static constexpr std::array<const char*, 4> names{"None", "Connecting", "Connected", "Down"};
    return NameAt(names, static_cast<int>(status));
}

std::string SessionFailReasonName(SessionFailReason reason) {
    static constexpr std::array<const char*, 7> names{
        "NONE", "TIMEOUT EXPIRED", "AUTHENTFICATION FAILURE", "SERVER UNREACHABLE",
        "CLIENT ERROR", "API VERSION UNSUPPORTED", "UNEXPECTED SERVER REACTION"};
    return NameAt(names, static_cast<int>(reason));
}

std::string PeerConnectFailureReasonName(PeerConnectFailureReason reason) {
    static constexpr std::array<const char*, 7> names{
        "NONE", "UNKNOWN", "PEER NOT FOUND", "TIMEOUT EXPIRED", "REFUSED BY PEER", "HANDSHAKE UNSUCCESSFUL",
        "OPERATION FORBIDEN ON NETWORK"};
    return NameAt(names, static_cast<int>(reason));
}

} // namespace nodaralib
