/*
 * Carries PTZ commands to and from a host over a connection of its own, using the network
 * library's COM-style objects. Connect subscribes to the library's events before it starts the
 * connection, and Invoke passes those events on to Connected, Disconnected or Received. They keep
 * the flag that SendPTZCommand tests, so sends are refused until the Connected event has come, and
 * SendPTZ then uses the host session instead. Commands arriving from the host go to the one queue
 * registered for the process.
 */
#include "client/hostcomm/VideoClient.h"

#include "platform/com/ClassTable.h"
#include "platform/com/LoopApartment.h"

#include <atomic>

namespace com = plat::com;

namespace {
// Not owned: the atomic protects the pointer, not the queue's lifetime, so null has to be set
// before a registered queue is destroyed.
std::atomic<IPTZCommandQueue*> g_ptzQueue{nullptr};
}

void SetPTZCommandQueue(IPTZCommandQueue* queue) {
    g_ptzQueue = queue;
}

// Remembers whether the apartment was entered, so the destructor leaves it only to balance a
// successful entry.
CVideoClient::CVideoClient() : m_bApartment(com::EnterLoopApartment()) {}

CVideoClient::~CVideoClient() {
    if (m_bApartment) {
        com::LeaveApartment();
    }
}

HRESULT CVideoClient::CreateInstance(com::ComPtr<CVideoClient>& out) {
    out = com::MakeObject<CVideoClient>();
    return com::S_OK;
}

void* CVideoClient::FindInterface(const com::IID& iid) {
    if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == orq::DIID__IOrqNetworkClientEvents ||
        iid == orq::IOrqNetworkClientEventsImplementation::kIID) {
        // The result is a bare void*, so the cast must select the interface's own base address
        // before the type is lost.
        return static_cast<orq::IOrqNetworkClientEventsImplementation*>(this);
    }
    return nullptr;
}

HRESULT CVideoClient::Connect(const std::string& hostAddress, uint16_t port) {
    // A held client would stay advised to us and connected to the old host.
    Disconnect();
    com::ComPtr<orq::IOrqNetworkClient> client;
    HRESULT hr = com::CreateInstance(orq::kProgIdNetworkClient, client);
    if (com::Failed(hr)) {
        return hr;
    }
    com::ComPtr<com::IConnectionPointContainer> container;
    com::ComPtr<com::IConnectionPoint> point;
    hr = client.As(container);
    if (com::Succeeded(hr)) {
        hr = container->FindConnectionPoint(orq::DIID__IOrqNetworkClientEvents,
                                            point.ReleaseAndGetAddressOf());
    }
    uint32_t cookie = 0;
    if (com::Succeeded(hr)) {
        // Subscribed before Connect is called below, so an early outcome event is not missed. The
        // cookie is what Unadvise needs later.
        hr = point->Advise(static_cast<orq::IOrqNetworkClientEventsImplementation*>(this), &cookie);
    }
    if (com::Failed(hr)) {
        return hr;
    }
    // Stored only once the subscription stands: a failure above leaves the object without a client
    // and not connected.
    m_pClient = client;
    m_dwAdviseCookie = cookie;
    m_pClient->put_RemoteHost(hostAddress);
    m_pClient->put_RemotePort(port);
    m_pClient->Connect(); // the outcome arrives as Connected or Disconnected
    m_strHostAddress = hostAddress;
    return com::S_OK;
}

HRESULT CVideoClient::Disconnect() {
    // Unadvised, the old client's Disconnected never reaches us: the state
    // goes here, or the next host would look connected while it connects.
    m_bConnected = false;
    m_strHostAddress.clear();
    if (!m_pClient) {
        return com::S_OK;
    }
    m_pClient->Disconnect();
    com::ComPtr<com::IConnectionPointContainer> container;
    com::ComPtr<com::IConnectionPoint> point;
    // The connection point is not kept from Connect, so it is looked up again; the cookie means
    // something only to the point that issued it.
    if (com::Succeeded(m_pClient.As(container)) &&
        com::Succeeded(container->FindConnectionPoint(orq::DIID__IOrqNetworkClientEvents,
                                                      point.ReleaseAndGetAddressOf()))) {
        point->Unadvise(m_dwAdviseCookie);
    }
    m_pClient.Reset();
    return com::S_OK;
}

bool CVideoClient::SendPTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) {
    // The client is held from the start of Connect, so the flag is needed to refuse commands while
    // the connection is still being made.
    if (!m_pClient || !m_bConnected) {
        return false;
    }
    com::ComPtr<orq::IOrqNetworkCommand> command;
    if (com::Failed(com::CreateInstance(orq::kProgIdNetworkCommand, command))) {
        return false;
    }
    // Received reads this same layout: PTZ code 3 for camera 2 travels as command 25 with
    // parameter 504 = 3, 505 = 2 and the text in 506.
    command->put_Code(kPTZCommandCode);
    command->put_Param(kParamPTZCode, com::Variant::I4(ptzCode));
    command->put_Param(kParamHostCamera, com::Variant::I4(hostCamera));
    command->put_Param(kParamText, com::Variant::Text(text));
    return com::Succeeded(m_pClient->Send(command.Get()));
}

void SendPTZ(CVideoClient* channel, int32_t ptzCode, int32_t hostCamera, const std::string& text,
             const std::function<void()>& sendOverSession) {
    if (channel && channel->SendPTZCommand(ptzCode, hostCamera, text)) {
        return;
    }
    if (sendOverSession) {
        sendOverSession();
    }
}

HRESULT CVideoClient::GetIDsOfNames(std::string_view name, com::DISPID* id) {
    if (!id) {
        return com::E_POINTER;
    }
    const std::string_view names[] = {"Connected", "Disconnected", "Received"};
    // The position gives the id, so the order must match the cases in Invoke: "Received" at index
    // 2 yields 3.
    for (int i = 0; i < 3; ++i) {
        if (com::NamesEqualNoCase(names[i], name)) {
            *id = i + 1;
            return com::S_OK;
        }
    }
    return com::DISP_E_UNKNOWNNAME;
}

HRESULT CVideoClient::Invoke(com::DISPID id, uint16_t, std::span<const com::Variant> args, com::Variant*) {
    switch (id) {
    case 1:
        return Connected();
    case 2: {
        // Without exactly one argument the event still counts as a disconnect, with reason 0.
        int32_t reason = 0;
        if (args.size() == 1) {
            com::ChangeTypeToI4(args[0], reason);
        }
        return Disconnected(reason);
    }
    case 3: {
        com::ComPtr<orq::IOrqNetworkCommand> command;
        if (args.size() != 1 || !args[0].object ||
            com::Failed(args[0].object->QueryInterface(orq::IOrqNetworkCommand::kIID, command.AsOut()))) {
            return com::DISP_E_TYPEMISMATCH;
        }
        return Received(command.Get());
    }
    default:
        return com::DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CVideoClient::Connected() {
    m_bConnected = true;
    return com::S_OK;
}

HRESULT CVideoClient::Disconnected(int32_t) {
    // The client stays held and subscribed until the next Connect or Disconnect, so this flag
    // alone stops sends.
    m_bConnected = false;
    m_strHostAddress.clear(); // the next PTZ need reconnects
    return com::S_OK;
}

HRESULT CVideoClient::Received(orq::IOrqNetworkCommand* command) {
    int32_t code = 0;
    // Other command codes are no error on this channel; they are ignored with success.
    if (!command || com::Failed(command->get_Code(&code)) || code != kPTZCommandCode) {
        return com::S_OK;
    }
    com::Variant ptzCode;
    com::Variant camera;
    com::Variant text;
    command->get_Param(kParamPTZCode, &ptzCode);
    command->get_Param(kParamHostCamera, &camera);
    command->get_Param(kParamText, &text);
    int32_t ptz = 0;
    int32_t hostCamera = 0;
    // Both numbers must convert before anything is queued; a failure drops the whole command.
    if (HRESULT hr = com::ChangeTypeToI4(ptzCode, ptz); com::Failed(hr)) {
        return hr;
    }
    if (HRESULT hr = com::ChangeTypeToI4(camera, hostCamera); com::Failed(hr)) {
        return hr;
    }
    if (IPTZCommandQueue* queue = g_ptzQueue.load()) {
        // Text is optional, unlike the numbers: any other variant type is queued as an empty
        // string.
        queue->QueuePTZCommand(ptz, hostCamera, text.vt == com::VT_BSTR ? text.str : std::string());
    }
    return com::S_OK;
}
