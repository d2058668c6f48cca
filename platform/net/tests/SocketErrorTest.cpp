#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <netdb.h>

#include "platform/net/SocketError.h"

namespace {

// Catches a wrong or missing errno translation: product code compares these numbers.
TEST(SocketError, ErrnoMapsToProductNumbers) {
    const struct {
        int errnoValue;
        int wsa;
    } cases[] = {
        {0, 0},
        {EINTR, 10004},
        {EACCES, 10013},
        {EINVAL, 10022},
        {EMFILE, 10024},
        {EAGAIN, 10035},
        {EWOULDBLOCK, 10035},
        {EINPROGRESS, 10035}, // a non-blocking connect under way "would block"
        {EALREADY, 10037},
        {ENOTSOCK, 10038},
        {EMSGSIZE, 10040},
        {ENOPROTOOPT, 10042},
        {EOPNOTSUPP, 10045},
        {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},
        {ENETUNREACH, 10051},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENOBUFS, 10055},
        {EISCONN, 10056},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTUNREACH, 10065},
        {ENOENT, 10022}, // unknown values still report a failure
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::WsaFromErrno(c.errnoValue), c.wsa) << "errno " << c.errnoValue;
    }
}

// Catches name-resolution failures reported with the wrong number (or as success).
TEST(SocketError, ResolverErrorsMapToHostErrors) {
    EXPECT_EQ(plat::WsaFromGaiError(0), 0);
    EXPECT_EQ(plat::WsaFromGaiError(EAI_NONAME), plat::WSAHOST_NOT_FOUND);
    EXPECT_EQ(plat::WsaFromGaiError(EAI_AGAIN), plat::WSATRY_AGAIN);
    EXPECT_EQ(plat::WsaFromGaiError(EAI_NODATA), plat::WSANO_DATA);
    EXPECT_EQ(plat::WsaFromGaiError(EAI_FAIL), plat::WSAHOST_NOT_FOUND);
    errno = ECONNREFUSED;
    EXPECT_EQ(plat::WsaFromGaiError(EAI_SYSTEM), plat::WSAECONNREFUSED);
}

// Catches a wrong facility or a non-zero HRESULT for success: the address error of a
// failed look-up travels as 0x80072741.
TEST(SocketError, HresultCarriesTheCode) {
    EXPECT_EQ(static_cast<std::uint32_t>(plat::HresultFromWsa(plat::WSAEADDRNOTAVAIL)), 0x80072741u);
    EXPECT_EQ(static_cast<std::uint32_t>(plat::HresultFromWsa(plat::WSAECONNREFUSED)), 0x8007274Du);
    EXPECT_EQ(plat::HresultFromWsa(0), 0);
    EXPECT_LT(plat::HresultFromWsa(plat::WSAEWOULDBLOCK), 0); // a failure code
}

// Catches a missing text (an empty message box) and unknown codes passed off as known.
TEST(SocketError, EveryCodeHasText) {
    const int codes[] = {10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038, 10039, 10040,
                         10041, 10042, 10043, 10045, 10047, 10048, 10049, 10050, 10051, 10052, 10053, 10054,
                         10055, 10056, 10057, 10058, 10060, 10061, 10065, 11001, 11002, 11004};
    for (int code : codes) {
        EXPECT_FALSE(plat::WsaErrorText(code).empty()) << code;
        EXPECT_NE(plat::WsaErrorText(code), plat::WsaErrorText(99999)) << code;
    }
    EXPECT_EQ(plat::WsaErrorText(plat::WSAECONNREFUSED), "Connection refused.");
}

// Catches a last error shared between threads (a worker's failure would overwrite the
// user-interface thread's).
TEST(SocketError, LastErrorIsPerThread) {
    plat::WsaSetLastError(plat::WSAECONNRESET);
    int seenInOtherThread = -1;
    std::thread other([&] {
        seenInOtherThread = plat::WsaGetLastError();
        plat::WsaSetLastError(plat::WSAETIMEDOUT);
    });
    other.join();
    EXPECT_EQ(seenInOtherThread, 0);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNRESET);
    errno = EADDRINUSE;
    EXPECT_EQ(plat::WsaSetLastErrorFromErrno(), plat::WSAEADDRINUSE);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAEADDRINUSE);
}

} // namespace
