#pragma once

#include <cstdint>
#include <string_view>

// Socket error numbers as the product knows them (the Windows Sockets values).
// Every wrapper in this module reports failure through WsaGetLastError() with one
// of these numbers, so product code can compare and log them unchanged.
namespace plat {

inline constexpr int WSA_OK = 0;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_DATA = 11004;

// Maps an errno value to the matching socket error number. Unknown values map to
// WSAEINVAL so a failure is never reported as 0; 0 maps to 0.
int WsaFromErrno(int errnoValue);

// Maps a getaddrinfo() result (EAI_*) to WSAHOST_NOT_FOUND, WSATRY_AGAIN or
// WSANO_DATA; EAI_SYSTEM uses errno. 0 maps to 0.
int WsaFromGaiError(int gaiError);

// True for the errors that only mean "nothing more right now" on a
// non-blocking socket.
constexpr bool IsWouldBlock(int wsaError) {
    return wsaError == WSAEWOULDBLOCK || wsaError == WSAEINPROGRESS;
}

// The last socket error of the calling thread, set by every wrapper that fails.
int WsaGetLastError();
void WsaSetLastError(int wsaError);
// Sets the last error from errno and returns the mapped number.
int WsaSetLastErrorFromErrno();

// HRESULT carrying a socket error (FACILITY_WIN32): 0x80070000 | code; 0 stays 0.
constexpr std::int32_t HresultFromWsa(int wsaError) {
    if (wsaError == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(0x80070000u | (static_cast<std::uint32_t>(wsaError) & 0xFFFFu));
}

// Short English text for a socket error number (for logs and message boxes);
// "Unknown socket error" for numbers not listed above.
std::string_view WsaErrorText(int wsaError);

} // namespace plat
