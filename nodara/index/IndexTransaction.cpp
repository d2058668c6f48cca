/*
 * Carries one request to the index server and brings back the raw answer, still with its status
 * byte. IndexTransaction opens a fresh connection per attempt, sends the service word and hands
 * the socket to EncryptedExchange or PlainExchange. The encrypted way agrees on a session key
 * first and frames both directions by length; the plain way finds the answer's end from the
 * failure length or the closing connection. Both give nullopt for a broken exchange, which leads
 * to the next attempt, while a failure answer from the server counts as an answer and is returned.
 */
#include "nodara/index/IndexTransaction.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/base/config.h"
#include "nodara/checkpoint/TimedConnect.h"
#include "nodara/crypto/AES.h"
#include "nodara/index/IndexAnswer.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/types/Guid.h"

#include "platform/bytes/LittleEndian.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib::detail {

namespace {

// Counts all attempts, the first included.
constexpr int kAttempts = 2;
constexpr int kConnectTimeoutMs = 14000;
// The longest wait for one part of an answer.
constexpr int kReadTimeoutMs = 40000;
constexpr int kPlainRetryPauseMs = 400;
constexpr size_t kChunk = 2048;
constexpr int kWaitSliceMs = 100;
// A failure answer: a byte other than 1, then the u32 text length.
constexpr size_t kFailureHead = 5;

bool SendWord(SOCKET s, uint32_t word) {
    uint8_t bytes[4];
    plat::StoreU32(bytes, word);
    return SendAll(s, bytes, sizeof(bytes));
}

// Adds the two 64-bit little-endian halves of b to those of a, each modulo 2^64.
std::array<uint8_t, 16> AddHalves(const uint8_t* a, const uint8_t* b, uint64_t extra) {
    std::array<uint8_t, 16> sum{};
    // The extra value goes into both halves, and no carry passes between them: a low half of
    // 2^64-1 plus 2 becomes 1 and the high half is unaffected.
    for (int half = 0; half < 2; ++half) {
        plat::StoreU64(sum.data() + 8 * half,
                       plat::LoadU64(a + 8 * half) + plat::LoadU64(b + 8 * half) + extra);
    }
    return sum;
}

// The order on the wire is fixed: a zero word, the 16-byte offer, the encrypted size, the server's
// 16-byte reply, the encrypted request, then the answer's length and the answer.
std::optional<std::vector<uint8_t>> EncryptedExchange(SOCKET s, std::span<const uint8_t> request) {
    if (!SendWord(s, 0)) {
        return std::nullopt;
    }
    const Guid nonceSource = Guid::NewGuid();
    uint8_t nonce[16];
    nonceSource.WriteToByteArray(nonce, 0);
    // Keeps the first byte within 0 to 80: 200 becomes 40, while 80 stays as it is.
    if (nonce[0] > 80) {
        nonce[0] = static_cast<uint8_t>(nonce[0] % 80);
    }
    const std::array<uint8_t, 16> key = config::INDEX_SERVICE_KEY;
    const std::array<uint8_t, 16> vector = config::INDEX_SERVICE_IV;
    AES aes(AES::KeySize::Bits128, key.data(), AES::Padding::PKCS7, AES::Mode::CBC, vector.data());
    // PKCS7 always adds at least one byte, so a 20-byte request takes 32 bytes and a 32-byte one
    // takes 48. The size depends on the request's length and not on the key, so it still holds
    // after ResetKey.
    const int cryptedSize = aes.CryptedSize(static_cast<int>(request.size()));

    const std::array<uint8_t, 16> offer = AddHalves(nonce, key.data(), static_cast<uint32_t>(cryptedSize));
    if (!SendAll(s, offer.data(), offer.size()) || !SendWord(s, static_cast<uint32_t>(cryptedSize))) {
        return std::nullopt;
    }
    uint8_t reply[16];
    if (!ReceiveExactly(s, reply, sizeof(reply))) {
        return std::nullopt;
    }
    // Both sides contribute to this key: the server's reply plus the nonce sent inside the offer.
    // It has to be set before Crypt, and the answer is decrypted with it as well.
    const std::array<uint8_t, 16> sessionKey = AddHalves(reply, nonce, 0);
    aes.ResetKey(sessionKey.data());

    std::vector<uint8_t> crypted(static_cast<size_t>(cryptedSize));
    aes.Crypt(request.data(), 0, static_cast<int>(request.size()), crypted.data(), 0);
    if (!SendAll(s, crypted.data(), crypted.size())) {
        return std::nullopt;
    }
    uint8_t lengthWord[4];
    if (!ReceiveExactly(s, lengthWord, sizeof(lengthWord))) {
        return std::nullopt;
    }
    const uint32_t length = plat::LoadU32(lengthWord);
    // CBC output consists of whole 16-byte blocks and padding makes at least one, so 0 or 40
    // cannot be a valid length. The upper bound is checked before the buffer is allocated.
    if (length == 0 || length > IndexAnswer::MaxAnswerLength || length % 16 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> answer(length);
    if (!ReceiveExactly(s, answer.data(), answer.size())) {
        return std::nullopt;
    }
    try {
        // Decrypts in place, then shrinks the buffer to the returned length.
        answer.resize(static_cast<size_t>(aes.Decrypt(answer.data(), 0, static_cast<int>(length), answer.data(), 0)));
    } catch (const std::exception&) {
        return std::nullopt; // not padded as agreed: not an answer
    }
    return answer;
}

// Waits up to kReadTimeoutMs for data, in short slices.
bool WaitReadable(SOCKET s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{s, POLLIN, 0};
        const int r = ::poll(&p, 1, kWaitSliceMs);
        // Errors and hang-ups make poll return a positive count too; the recv that follows tells
        // them apart.
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
    return false;
}

std::optional<std::vector<uint8_t>> PlainExchange(SOCKET s, std::span<const uint8_t> request) {
    if (!SendAll(s, request.data(), request.size())) {
        return std::nullopt;
    }
    std::vector<uint8_t> answer;
    size_t expected = 0;
    bool closed = false;
    uint8_t chunk[kChunk];
    // The 40 seconds start anew for each part, so a slow answer may take longer in total.
    while (WaitReadable(s)) {
        const ssize_t n = ::recv(s, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n == 0) {
            closed = true;
            break;
        }
        if (n < 0) {
            // poll may announce data that recv then does not find, or a signal may interrupt the
            // call; neither ends the answer.
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            break;
        }
        answer.insert(answer.end(), chunk, chunk + n);
        if (answer.size() > IndexAnswer::MaxAnswerLength) {
            return std::nullopt;
        }
        // A failure answer announces its length; a success answer ends with the connection.
        if (expected == 0 && answer.size() >= kFailureHead && answer[0] == 0) {
            // A text length of 10 makes 15 bytes expected in all, so the loop can stop without
            // waiting for the server to close.
            expected = kFailureHead + plat::LoadU32(answer.data() + 1);
        }
        if (expected != 0 && answer.size() >= expected) {
            break;
        }
    }
    // A close ends any non-empty answer. Without one, only a failure answer of exactly the
    // expected size counts, so a success answer cut off by a timeout is not returned as complete.
    if (!answer.empty() && (closed || (expected != 0 && answer.size() == expected))) {
        return answer;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<uint8_t>> IndexTransaction(const IPEndPoint& server, int32_t serviceWord, bool encrypted,
                                                     std::span<const uint8_t> request, const NodaraBase& log) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const SOCKET s = Uninetwork::createTCPSocket();
        if (s == INVALID_SOCKET) {
            continue;
        }
        std::optional<std::vector<uint8_t>> answer;
        if (!ConnectWithin(s, server, kConnectTimeoutMs)) {
            log.WriteLogEntry("Index service " + server.ToString() + " could not be reached");
        } else if (SendWord(s, static_cast<uint32_t>(serviceWord))) {
            // The encrypted way gets its time limit as a socket option, while the plain way does
            // its own waiting in WaitReadable on a non-blocking socket.
            if (encrypted) {
                Uninetwork::setSocketReceiveTimeout(s, kReadTimeoutMs);
                answer = EncryptedExchange(s, request);
            } else {
                Uninetwork::setSocketBlockingMode(s, false);
                answer = PlainExchange(s, request);
                // Pauses only if another attempt follows, so the last failure returns at once.
                if (!answer && attempt + 1 < kAttempts) {
                    SleepMs(kPlainRetryPauseMs);
                }
            }
        }
        // Runs after success and failure alike, before the return, so no attempt leaves its socket
        // open.
        Uninetwork::SocketClose(s);
        if (answer) {
            return answer;
        }
    }
    return std::nullopt;
}

} // namespace nodaralib::detail
