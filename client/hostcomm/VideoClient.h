#pragma once

#include "orqcomm/OrqInterfaces.h"

#include <cstdint>
#include <functional>
#include <string>

// Where commands that a host sends on the PTZ channel go: the status window's
// PTZ queue. The status window registers itself; none means they are dropped.
class IPTZCommandQueue {
public:
    virtual void QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) = 0;

protected:
    ~IPTZCommandQueue() = default;
};
void SetPTZCommandQueue(IPTZCommandQueue* queue);

// The second connection to a host, on which PTZ commands travel as command
// objects of the network library. Lives on the user-interface thread; the
// library's events reach it there.
class CVideoClient : public orq::IOrqNetworkClientEventsImplementation {
public:
    static constexpr uint16_t kPTZPort = 6109;
    static constexpr int32_t kPTZCommandCode = 25;
    static constexpr int32_t kParamPTZCode = 504;
    static constexpr int32_t kParamHostCamera = 505;
    static constexpr int32_t kParamText = 506;

    CVideoClient();
    ~CVideoClient() override;

    static HRESULT CreateInstance(plat::com::ComPtr<CVideoClient>& out);

    // A client still held (another host's) is disconnected and released first.
    HRESULT Connect(const std::string& hostAddress, uint16_t port);
    // Ends the connection and forgets it: not connected, no address.
    HRESULT Disconnect();
    // True when the command was handed to a connected channel; false when it
    // was not sent (no channel, not connected yet, refused), and the caller
    // sends it through the host session instead.
    bool SendPTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text);

    bool IsConnected() const { return m_bConnected; }
    const std::string& GetHostAddress() const { return m_strHostAddress; }

    // IDispatch (the event dispinterface: 1 Connected, 2 Disconnected, 3 Received)
    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id) override;
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result) override;

    HRESULT Connected() override;
    HRESULT Disconnected(int32_t reason) override;
    HRESULT Received(orq::IOrqNetworkCommand* command) override;

protected:
    void* FindInterface(const plat::com::IID& iid);

private:
    plat::com::ComPtr<orq::IOrqNetworkClient> m_pClient;
    uint32_t m_dwAdviseCookie = 0;
    std::string m_strHostAddress;
    bool m_bConnected = false;
    bool m_bApartment = false;
};

// The PTZ page's send: over the PTZ channel when one is connected and takes
// the command, otherwise through the host session's CMD_PTZCONTROL command
// (sendOverSession).
void SendPTZ(CVideoClient* channel, int32_t ptzCode, int32_t hostCamera, const std::string& text,
             const std::function<void()>& sendOverSession);
