/*
 * Shows the server's sessions as an automation collection. No list is stored here: Item, Count and
 * the enumerator each fetch a fresh copy through SessionList, so a position may name another
 * session, or none, by the next call.
 */
#include "orqcomm/NetworkServerSessions.h"

#include "orqcomm/DispatchMembers.h"

#include <array>

namespace orq {

namespace {

// In automation, dispid 0 is the default member, so collection(0) means Item(0), and
// DISPID_NEWENUM is what For Each asks for.
const std::array<DispMember<CNetworkServerSessions>, 3> kSessionsMembers{{
    {0, "Item", nullptr, nullptr, disp::Item<CNetworkServerSessions, IOrqNetworkServerSession>},
    {1, "Count", disp::GetI4<&CNetworkServerSessions::get_Count>},
    {DISPID_NEWENUM, "_NewEnum", disp::NewEnum<CNetworkServerSessions>},
}};

} // namespace

// server_ gives access to SessionList, which the interface does not offer; keepAlive_ holds the
// counted reference that keeps server_ valid.
CNetworkServerSessions::CNetworkServerSessions(CNetworkServer& server)
    : server_(server), keepAlive_(static_cast<IOrqNetworkServer*>(&server)) {}

void* CNetworkServerSessions::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkServerSessions::kIID) {
        return static_cast<IOrqNetworkServerSessions*>(this);
    }
    return nullptr;
}

HRESULT CNetworkServerSessions::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkServerSessions>(kSessionsMembers, name, id);
}

HRESULT CNetworkServerSessions::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args,
                                       Variant* result) {
    return DispatchInvoke<CNetworkServerSessions>(kSessionsMembers, *this, id, flags, args, result);
}

HRESULT CNetworkServerSessions::get_Item(const Variant& index, IOrqNetworkServerSession** item) {
    if (!item) {
        return E_POINTER;
    }
    *item = nullptr;
    int32_t position = 0;
    if (Failed(ChangeTypeToI4(index, position))) {
        return E_INVALIDARG;
    }
    // The local copy holds references, so the chosen session cannot vanish between the range check
    // and the hand-over.
    const auto sessions = server_.SessionList();
    // Compared unsigned: a negative position is out of range as well.
    if (static_cast<uint32_t>(position) >= sessions.size()) {
        // With two sessions, 0 and 1 pass and 2 fails; -1 becomes 4294967295 and fails too. A
        // caller looping up to an earlier Count can land here when a session has ended since.
        return E_INVALIDARG;
    }
    *item = ComPtr<IOrqNetworkServerSession>(sessions[static_cast<uint32_t>(position)]).Detach();
    return S_OK;
}

HRESULT CNetworkServerSessions::get_Count(int32_t* count) {
    if (!count) {
        return E_POINTER;
    }
    *count = static_cast<int32_t>(server_.SessionList().size());
    return S_OK;
}

HRESULT CNetworkServerSessions::get__NewEnum(IUnknown** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    try {
        // The enumerator gets its own items, so sessions that come or go later do not change a
        // running loop.
        std::vector<Variant> items;
        for (const auto& session : server_.SessionList()) {
            items.push_back(Variant::Dispatch(session.Get()));
        }
        *enumerator = CreateVariantEnumerator(std::move(items)).Detach();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace orq
