#pragma once

#include "orqcomm/EventSinks.h"
#include "orqcomm/ServerListener.h"

#include <mutex>
#include <vector>

namespace orq {

class CNetworkServerSession;

// The listening end: accepts TCP connections on a local address and port and
// turns each into a session; fires SessionCreated and SessionDestroying and
// offers the live sessions as a collection. Run by no program of the suite.
class CNetworkServer : public IOrqNetworkServer, public IConnectionPointContainer {
public:
    CNetworkServer();
    ~CNetworkServer() override;

    HRESULT QueryInterface(const IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    HRESULT get_LocalHost(Bstr* host) override;
    HRESULT put_LocalHost(const Bstr& host) override;
    HRESULT get_LocalPort(int32_t* port) override;
    HRESULT put_LocalPort(int32_t port) override;
    HRESULT get_Active(VARIANT_BOOL* active) override;
    HRESULT put_Active(VARIANT_BOOL active) override;
    HRESULT get_LocalPortEffective(int32_t* port) override;
    HRESULT get_Sessions(IOrqNetworkServerSessions** sessions) override;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

    // Starts the idle accept thread; the server cannot be created without it.
    HRESULT Initialize();
    // Stops listening and every session (waiting for their events), then the
    // accept thread.
    void FinalRelease();

    // From a session's thread: enters the list, then SessionCreated.
    void SessionAnnounced(IOrqNetworkServerSession* session);
    // From a session's thread: SessionDestroying, then leaves the list.
    void SessionRetiring(IOrqNetworkServerSession* session);

    // The session list, for the collection object.
    std::vector<ComPtr<IOrqNetworkServerSession>> SessionList();

protected:
    void* FindInterface(const IID& iid);

private:
    // The listener may have closed its socket on its own (a failed socket).
    void FollowListener();

    std::mutex objectLock_;
    Bstr localHost_;
    uint16_t localPort_ = 0;
    uint16_t localPortEffective_ = 0;
    bool active_ = false;
    CServerListener listener_;

    std::mutex sessionLock_;
    std::vector<ComPtr<IOrqNetworkServerSession>> sessions_;

    EventSinks sinks_;
};

HRESULT CreateNetworkServer(const IID& iid, void** ppv);

} // namespace orq
