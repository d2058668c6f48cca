#pragma once

#include "orqcomm/NetworkServer.h"

namespace orq {

// A view of a server's session list: every member reads the list as it is at
// the time of the call. Keeps its server alive.
class CNetworkServerSessions : public IOrqNetworkServerSessions {
public:
    explicit CNetworkServerSessions(CNetworkServer& server);

    HRESULT QueryInterface(const IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    // index is a zero-based position.
    HRESULT get_Item(const Variant& index, IOrqNetworkServerSession** item) override;
    HRESULT get_Count(int32_t* count) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

protected:
    void* FindInterface(const IID& iid);

private:
    CNetworkServer& server_;
    ComPtr<IOrqNetworkServer> keepAlive_;
};

} // namespace orq
