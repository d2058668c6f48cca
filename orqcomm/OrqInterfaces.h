/*
 * Sets out the contract between the command library and its callers: commands with their
 * parameters, a client, and a server with its sessions. Calls return an HRESULT and pass results
 * through pointers. Events go the other way, from client, server or session to attached sinks, by
 * one of two routes: a dispinterface called by dispid, or a custom interface with typed methods.
 */
#pragma once

// The interfaces of the command library, as its callers see them. The ids are
// our own; only their distinctness matters within the process.

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace orq {

using namespace plat::com;

namespace ids {
constexpr uint64_t kHigh = 0x0a7c5e31d2b84f60;
constexpr Guid Make(uint64_t n) {
    // The high half is shared, so n alone tells two ids apart: Make(0x11) has the low half
    // 0x9e11000000000011. n must stay below 2^48, or it would run into the fixed top bits.
    return Guid{kHigh, 0x9e11000000000000 | n};
}
} // namespace ids

// Class and interface ids draw on one number range, so a new id of either kind needs an n not used
// anywhere below.
inline constexpr CLSID CLSID_NetworkCommand = ids::Make(0x01);
inline constexpr CLSID CLSID_NetworkCommandParams = ids::Make(0x02);
inline constexpr CLSID CLSID_NetworkCommandParam = ids::Make(0x03);
inline constexpr CLSID CLSID_NetworkClient = ids::Make(0x04);
inline constexpr CLSID CLSID_NetworkServer = ids::Make(0x05);
inline constexpr CLSID CLSID_NetworkServerSessions = ids::Make(0x06);
inline constexpr CLSID CLSID_NetworkServerSession = ids::Make(0x07);

// Only these three classes have a name here; parameters and sessions are reached through
// get_Params and get_Sessions.
inline constexpr const char* kProgIdNetworkCommand = "OrqCommunication.NetworkCommand";
inline constexpr const char* kProgIdNetworkClient = "OrqCommunication.NetworkClient";
inline constexpr const char* kProgIdNetworkServer = "OrqCommunication.NetworkServer";

// Declared ahead because get_Params and get_Item name these types before their definitions.
class IOrqNetworkCommandParam;
class IOrqNetworkCommandParams;

class IOrqNetworkCommand : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x11);
    virtual HRESULT get_Code(int32_t* code) = 0;
    virtual HRESULT put_Code(int32_t code) = 0;
    virtual HRESULT get_Params(IOrqNetworkCommandParams** params) = 0;
    // This code is the parameter's key, not a position and not the command's own code from
    // get_Code.
    virtual HRESULT get_Param(int32_t code, Variant* value) = 0;
    virtual HRESULT put_Param(int32_t code, const Variant& value) = 0;
    virtual HRESULT get_ParamCount(int32_t* count) = 0;
    virtual HRESULT ParamExists(int32_t code, VARIANT_BOOL* exists) = 0;
    virtual HRESULT ParamRemoveAll() = 0;
    virtual HRESULT ParamRemove(int32_t code) = 0;
};

class IOrqNetworkCommandParams : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x12);
    virtual HRESULT get_Item(const Variant& index, IOrqNetworkCommandParam** item) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    // Typed as IUnknown by automation convention; the caller queries it for the enumerator
    // interface.
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT RemoveAll() = 0;
};

class IOrqNetworkCommandParam : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x13);
    virtual HRESULT get_Code(int32_t* code) = 0;
    virtual HRESULT get_Value(Variant* value) = 0;
    virtual HRESULT put_Value(const Variant& value) = 0;
    virtual HRESULT Remove() = 0;
};

// The numbers differ from SERVERSESSIONSTATE, which has no connecting step: CONNECTED is 2 here
// and 1 there, so the two must not be compared as plain integers.
enum CLIENTSTATE : int32_t {
    CLIENTSTATE_INITIALIZING = 0,
    CLIENTSTATE_CONNECTING = 1,
    CLIENTSTATE_CONNECTED = 2,
    CLIENTSTATE_DISCONNECTING = 3,
    CLIENTSTATE_DISCONNECTED = 4,
};

class IOrqNetworkClient : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x21);
    virtual HRESULT get_RemoteHost(Bstr* host) = 0;
    virtual HRESULT put_RemoteHost(const Bstr& host) = 0;
    virtual HRESULT get_RemotePort(int32_t* port) = 0;
    virtual HRESULT put_RemotePort(int32_t port) = 0;
    virtual HRESULT get_State(CLIENTSTATE* state) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT Send(IOrqNetworkCommand* command) = 0;
    virtual HRESULT get_Unsent(int32_t* count) = 0;
};

// The client's event dispinterface: sinks answer it with their IDispatch and
// get dispid 1 Connected, 2 Disconnected (reason), 3 Received (command).
inline constexpr IID DIID__IOrqNetworkClientEvents = ids::Make(0x22);

// For sinks that want typed calls; it derives from IUnknown, so such a sink need not implement
// IDispatch.
class IOrqNetworkClientEvents : public IUnknown {
public:
    static constexpr IID kIID = ids::Make(0x23);
    virtual HRESULT OnConnected() = 0;
    virtual HRESULT OnDisconnected(HRESULT reason) = 0;
    virtual HRESULT OnReceived(IOrqNetworkCommand* command) = 0;
};

// A dual form of the event dispinterface for sinks that implement it.
class IOrqNetworkClientEventsImplementation : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x24);
    virtual HRESULT Connected() = 0;
    virtual HRESULT Disconnected(int32_t reason) = 0;
    virtual HRESULT Received(IOrqNetworkCommand* command) = 0;
};

// A session moves down this list. DISCONNECTING appears only after a call to Disconnect; a
// connection that ends by itself goes from CONNECTED straight to DISCONNECTED. The int32_t base
// lets the value travel as an automation integer.
enum SERVERSESSIONSTATE : int32_t {
    SERVERSESSIONSTATE_INITIALIZING = 0,
    SERVERSESSIONSTATE_CONNECTED = 1,
    SERVERSESSIONSTATE_DISCONNECTING = 2,
    SERVERSESSIONSTATE_DISCONNECTED = 3,
};

class IOrqNetworkServerSession : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x31);
    virtual HRESULT get_State(SERVERSESSIONSTATE* state) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT Send(IOrqNetworkCommand* command) = 0;
    virtual HRESULT get_Unsent(int32_t* count) = 0;
};

// dispid 1 Disconnected (reason), 2 Received (command).
inline constexpr IID DIID__IOrqNetworkServerSessionEvents = ids::Make(0x32);

// With no connected event, the dispids are one lower than the client's: Received is 2 here and 3
// there.
class IOrqNetworkServerSessionEvents : public IUnknown {
public:
    static constexpr IID kIID = ids::Make(0x33);
    virtual HRESULT OnDisconnected(HRESULT reason) = 0;
    virtual HRESULT OnReceived(IOrqNetworkCommand* command) = 0;
};

class IOrqNetworkServerSessions : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x41);
    // index is a Variant so that scripts can pass their own number types; CNetworkServerSessions
    // converts it to a zero-based int32_t.
    virtual HRESULT get_Item(const Variant& index, IOrqNetworkServerSession** item) = 0;
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
};

class IOrqNetworkServer : public IDispatch {
public:
    static constexpr IID kIID = ids::Make(0x42);
    virtual HRESULT get_LocalHost(Bstr* host) = 0;
    virtual HRESULT put_LocalHost(const Bstr& host) = 0;
    virtual HRESULT get_LocalPort(int32_t* port) = 0;
    // Wider than a port, so that CNetworkServer can see and refuse 65536 or -1 instead of wrapping
    // them.
    virtual HRESULT put_LocalPort(int32_t port) = 0;
    // CNetworkServer reports on as 1, not as VARIANT_TRUE, which is -1; callers should compare
    // with 0.
    virtual HRESULT get_Active(VARIANT_BOOL* active) = 0;
    virtual HRESULT put_Active(VARIANT_BOOL active) = 0;
    // CNetworkServer sets this on activation, so it is 0 until the first successful one.
    virtual HRESULT get_LocalPortEffective(int32_t* port) = 0;
    // The caller receives a counted reference and has to release it; the collection in turn keeps
    // the server alive.
    virtual HRESULT get_Sessions(IOrqNetworkServerSessions** sessions) = 0;
};

// dispid 1 SessionCreated (session), 2 SessionDestroying (session).
inline constexpr IID DIID__IOrqNetworkServerEvents = ids::Make(0x43);

// CNetworkServer fires both events while the session is in its list, so a sink can find it through
// get_Sessions in either one.
class IOrqNetworkServerEvents : public IUnknown {
public:
    static constexpr IID kIID = ids::Make(0x44);
    virtual HRESULT OnSessionCreated(IOrqNetworkServerSession* session) = 0;
    virtual HRESULT OnSessionDestroying(IOrqNetworkServerSession* session) = 0;
};

} // namespace orq
