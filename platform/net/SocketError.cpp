/*
 * Translates the system's error reports into the Windows Sockets numbers that callers compare
 * against, and keeps the latest one for each thread. WsaFromErrno holds the errno table, and
 * WsaSetLastErrorFromErrno runs it on the current errno and stores the result for WsaGetLastError.
 * Resolver results go through WsaFromGaiError, which falls back on the errno table for system
 * errors but stores nothing itself. WsaErrorText works from the stored kind of number to fixed
 * English text.
 */
#include "platform/net/SocketError.h"

#include <cerrno>

#include <netdb.h>

namespace plat {

namespace {

// One slot per thread, starting at 0, so a failure on a worker thread cannot replace the number
// another thread is about to read. Only the two setters below write it; a successful call leaves
// the old number in place unless it sets 0 itself.
thread_local int t_lastWsaError = 0;

} // namespace

// Several errno values may share one result, so the mapping cannot be reversed: EMFILE and ENFILE
// both give 10024.
int WsaFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // On Linux EAGAIN and EWOULDBLOCK have the same value, and a repeated case label would not
    // compile, hence the preprocessor test.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // A non-blocking connect that is under way: the product's sockets call that
    // "would block", and its callers test for exactly that number.
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
    case EPFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    // Writing to a connection the peer has dropped.
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return WSAEHOSTUNREACH;
    default:
        // Never report a failure as success.
        return WSAEINVAL;
    }
}

// Call this straight after getaddrinfo, because the EAI_SYSTEM branch reads errno and another call
// in between could change it.
int WsaFromGaiError(int gaiError) {
    switch (gaiError) {
    case 0:
        return 0;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
#ifdef EAI_NODATA
    // This code and EAI_ADDRFAMILY are extensions to POSIX, so each label is compiled only where
    // netdb.h defines it.
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_BADFLAGS:
    case EAI_SOCKTYPE:
        return WSAEINVAL;
    case EAI_SYSTEM: {
        const int mapped = WsaFromErrno(errno);
        // An errno of 0 would map to 0 and make a failed lookup look like success, so that case
        // becomes WSAHOST_NOT_FOUND.
        return mapped != 0 ? mapped : WSAHOST_NOT_FOUND;
    }
    case EAI_NONAME:
    case EAI_FAIL:
    case EAI_SERVICE:
    default:
        return WSAHOST_NOT_FOUND;
    }
}

// Reading does not clear the number, so it can be read repeatedly until the same thread sets
// another.
int WsaGetLastError() {
    return t_lastWsaError;
}

void WsaSetLastError(int wsaError) {
    t_lastWsaError = wsaError;
}

// Call this before anything else can change errno. With errno at ECONNREFUSED it stores and
// returns 10061.
int WsaSetLastErrorFromErrno() {
    t_lastWsaError = WsaFromErrno(errno);
    return t_lastWsaError;
}

// The views point at string literals, so they stay valid for the whole run and need no copy.
std::string_view WsaErrorText(int wsaError) {
    switch (wsaError) {
    case 0:
        return "The operation completed successfully.";
    case WSAEINTR:
        return "A blocking operation was interrupted.";
    case WSAEBADF:
        return "The file handle supplied is not valid.";
    case WSAEACCES:
        return "Permission denied.";
    case WSAEFAULT:
        return "Bad address.";
    case WSAEINVAL:
        return "Invalid argument.";
    case WSAEMFILE:
        return "Too many open sockets.";
    case WSAEWOULDBLOCK:
        return "The operation would block.";
    // WsaFromErrno turns EINPROGRESS into WSAEWOULDBLOCK, so this number has to come from
    // somewhere other than that table.
    case WSAEINPROGRESS:
        return "A blocking operation is in progress.";
    case WSAEALREADY:
        return "An operation is already in progress on this socket.";
    case WSAENOTSOCK:
        return "Socket operation on something that is not a socket.";
    case WSAEDESTADDRREQ:
        return "A destination address is required.";
    case WSAEMSGSIZE:
        return "Message too long.";
    case WSAEPROTOTYPE:
        return "Protocol wrong type for socket.";
    case WSAENOPROTOOPT:
        return "Bad protocol option.";
    case WSAEPROTONOSUPPORT:
        return "Protocol not supported.";
    case WSAEOPNOTSUPP:
        return "Operation not supported.";
    case WSAEAFNOSUPPORT:
        return "Address family not supported by protocol family.";
    case WSAEADDRINUSE:
        return "Address already in use.";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address.";
    case WSAENETDOWN:
        return "Network is down.";
    case WSAENETUNREACH:
        return "Network is unreachable.";
    case WSAENETRESET:
        return "Network dropped connection on reset.";
    case WSAECONNABORTED:
        return "Software caused connection abort.";
    case WSAECONNRESET:
        return "Connection reset by peer.";
    case WSAENOBUFS:
        return "No buffer space available.";
    case WSAEISCONN:
        return "Socket is already connected.";
    case WSAENOTCONN:
        return "Socket is not connected.";
    case WSAESHUTDOWN:
        return "Cannot send after socket shutdown.";
    case WSAETIMEDOUT:
        return "Connection timed out.";
    case WSAECONNREFUSED:
        return "Connection refused.";
    case WSAEHOSTUNREACH:
        return "No route to host.";
    case WSAHOST_NOT_FOUND:
        return "Host not found.";
    case WSATRY_AGAIN:
        return "Non-authoritative host not found.";
    case WSANO_DATA:
        return "Valid name, no data record of requested type.";
    default:
        return "Unknown socket error";
    }
}

} // namespace plat
