// Registers the library's creatable classes in the class table as it loads,
// and holds the texts of its own result codes.

#include "orqcomm/NetworkClient.h"
#include "orqcomm/NetworkCommand.h"
#include "orqcomm/NetworkServer.h"
#include "orqcomm/OrqErrors.h"
#include "platform/com/ClassTable.h"

namespace orq {

// Switches on the unsigned form because these codes have the top bit set and would not fit a
// signed case label. Each text ends in a newline, and a code not listed gives an empty view. The
// views point at string literals, so they stay valid for the whole run.
std::string_view OrqErrorText(HRESULT code) {
    switch (static_cast<uint32_t>(code)) {
    case 0x81000001:
        return "Unsupported VARIANT type encountered\n";
    case 0x81000002:
        return "The stream cannot be decoded because it is incompatible or corrupt\n";
    case 0x81000003:
        return "The operation cannot be performed because of wrong session state\n";
    case 0x81000004:
        return "Either server host or server port was not specified\n";
    case 0x81000005:
        return "Stream size is unknown, auto-growable stream is expected\n";
    default:
        return {};
    }
}

namespace {

struct Registration {
    Registration() {
        // Lambdas rather than function names, since CreateNetworkCommand is overloaded and the
        // call inside picks the form that takes an interface id.
        RegisterClass(CLSID_NetworkCommand, kProgIdNetworkCommand, "OrqCommunication.NetworkCommand.1",
                      [](const IID& iid, void** ppv) { return CreateNetworkCommand(iid, ppv); });
        RegisterClass(CLSID_NetworkClient, kProgIdNetworkClient, "OrqCommunication.NetworkClient.1",
                      [](const IID& iid, void** ppv) { return CreateNetworkClient(iid, ppv); });
        RegisterClass(CLSID_NetworkServer, kProgIdNetworkServer, "OrqCommunication.NetworkServer.1",
                      [](const IID& iid, void** ppv) { return CreateNetworkServer(iid, ppv); });
    }
};

// The constructor does its registering during static initialization, so no explicit call is
// needed.
const Registration registration;

} // namespace

} // namespace orq
