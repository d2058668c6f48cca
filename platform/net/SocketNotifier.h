#pragma once

#include <functional>

// Asynchronous socket notifications delivered on the thread that asked for them.
//
// The host transport creates its socket on the user-interface thread and expects
// connect, receive, send and close notifications there, while its worker thread
// connects, reads and writes. One shared poller thread watches every socket and
// posts each notification to the watching thread's message loop
// (platform/messages/MessageLoop.h); the callback runs there.
//
// Exact behaviour, per watched socket (it follows the product's asynchronous
// sockets so that "set the receive event" style handlers neither miss data nor spin):
//
//  * Watch() makes the socket non-blocking (as selecting notifications does on the
//    product's platform) and replaces any earlier watch of the same descriptor.
//  * FD_CONNECT: once per connect. The connect is noticed when it is started through
//    plat::Socket (or announced with Reenable(fd, FD_CONNECT)); the callback gets 0
//    when the connection stands, else the socket error (WSAECONNREFUSED,
//    WSAETIMEDOUT, ...). A socket that is already connected when watched gets no
//    FD_CONNECT. A connect that fails at once is reported by the call only.
//  * FD_READ: posted when data is waiting. After one FD_READ no other is posted
//    until both (a) its callback has returned and (b) the owner has received from
//    the socket since it was posted. Then, if data is still waiting, the next
//    FD_READ follows. So there is one notification per receive, never a flood, and
//    data that arrives after a read is never missed.
//  * FD_WRITE: posted once when the socket first becomes writable (after the
//    connect, or at once for a connected socket), then again only after a send has
//    failed with WSAEWOULDBLOCK and room has come back.
//  * FD_CLOSE: once, at the end: 0 when the peer closed in order and everything it
//    sent has been read (when FD_READ is selected, the close waits behind unread
//    data); WSAECONNRESET (or another socket error) when the connection broke; 0
//    after this side shut the socket down in both directions. Nothing more is posted
//    for the socket after FD_CLOSE.
//  * Receives, sends and connects done through plat::Socket report themselves.
//    Code that calls the system directly on a watched descriptor must call
//    Reenable(fd, FD_READ) after a receive, Reenable(fd, FD_WRITE) after a send that
//    would block and Reenable(fd, FD_CONNECT) after starting a connect.
//  * Unwatch(fd): no callback for that watch starts after it returns. Called on the
//    watching thread (the normal case) this also means none is running. Called on
//    another thread it does not wait for a callback already running on the owner's
//    thread (waiting there could deadlock against the owner). Closing a watched
//    plat::Socket unwatches it.
//  * When the watching thread's loop is gone, the watch ends silently.
namespace plat {

// Notification bits (the product's values).
inline constexpr unsigned FD_READ = 0x01;
inline constexpr unsigned FD_WRITE = 0x02;
inline constexpr unsigned FD_OOB = 0x04;    // accepted in a mask, never posted
inline constexpr unsigned FD_ACCEPT = 0x08; // accepted in a mask, never posted
inline constexpr unsigned FD_CONNECT = 0x10;
inline constexpr unsigned FD_CLOSE = 0x20;

class SocketNotifier {
public:
    using Callback = std::function<void(unsigned event, int wsaError)>;

    // Starts watching fd for the selected events. The calling thread must run a
    // plat::MessageLoop; false (WSAEINVAL) when it does not, or when fd is not a
    // socket (WSAENOTSOCK).
    static bool Watch(int fd, unsigned events, Callback callback);
    // Changes the selected events of a watched descriptor; false if not watched.
    static bool Select(int fd, unsigned events);
    static void Unwatch(int fd);
    static bool IsWatched(int fd);
    // What a receive (FD_READ), a send that would block (FD_WRITE) or a connect
    // start (FD_CONNECT) does to the watch; see above. No effect on unwatched fds.
    static void Reenable(int fd, unsigned events);
};

} // namespace plat
