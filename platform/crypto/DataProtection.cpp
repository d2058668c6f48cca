/*
 * Turns short texts into authenticated hexadecimal values and back, using AES-256-GCM from nettle.
 * Protect gets the key through ReadOrMakeKey, while Unprotect uses ReadKey and so leaves the disk
 * unchanged. Both read the key file anew on each call; the object itself holds just the path. The
 * byte layout that Protect writes is the one Unprotect and LooksProtected measure against, so the
 * three must change together.
 */
#include "platform/crypto/DataProtection.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/gcm.h>

#include "platform/crypto/RandomBytes.h"
#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/file/Path.h"

namespace plat {

namespace {

// Written as the first byte and compared on reading. Changing it makes values already stored stop
// opening.
constexpr uint8_t kFormat = 1;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = GCM_DIGEST_SIZE;
// Settings hold short texts; anything longer is not one of ours.
constexpr size_t kMaxPlainBytes = 64 * 1024;

using Key = std::array<uint8_t, kKeyBytes>;

// Succeeds for a file of exactly 32 bytes. On false, key may be partly filled and must not be
// used.
bool ReadKey(const std::string& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < key.size()) {
        const ssize_t n = ::read(fd, key.data() + done, key.size() - done);
        // A signal can interrupt the read before any byte arrives; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    uint8_t extra = 0;
    // One more read must hit the end of the file. A file of 33 bytes fails here, a file of 31
    // already at the count.
    const bool exact = done == key.size() && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    return exact;
}

// Makes the key file once; a second process racing us loses O_EXCL and reads
// the winner's key.
bool ReadOrMakeKey(const std::string& path, Key& key) {
    if (ReadKey(path, key)) {
        return true;
    }
    CreateDirectories(FolderOfAnySep(path));
    Key fresh{};
    if (!RandomBytes(fresh)) {
        return false;
    }
    // A temp file left by an interrupted run would make O_EXCL fail below, so it is removed first.
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
    // fsync stands before && so that it runs even after a short write; either failure keeps the
    // file from being linked.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // link() fails when another writer made the key first: theirs stands.
    if (written) {
        ::link(temp.c_str(), path.c_str());
    }
    ::unlink(temp.c_str());
    // Reads the key back instead of returning fresh, so the key used is the one stored under path,
    // whoever made it. If no key could be stored, this read fails too.
    return ReadKey(path, key);
}

// v must be 0 to 15; 11 gives 'b'.
char HexDigit(uint8_t v) {
    return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Empty text gives an empty vector, not nullopt; callers turn it away by their minimum size. "3f"
// becomes 3 << 4 | 15 = 63.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

} // namespace

DataProtection::DataProtection(std::string keyPath) : m_keyPath(std::move(keyPath)) {}

std::optional<std::string> DataProtection::Protect(std::string_view plain) const {
    if (plain.size() > kMaxPlainBytes) {
        return std::nullopt;
    }
    Key key{};
    if (!ReadOrMakeKey(m_keyPath, key)) {
        return std::nullopt;
    }
    // Format byte, nonce, cipher text, tag. A text of 5 bytes takes 1 + 12 + 5 + 16 = 34 bytes, or
    // 68 digits.
    std::vector<uint8_t> out(1 + kNonceBytes + plain.size() + kTagBytes);
    out[0] = kFormat;
    uint8_t* nonce = out.data() + 1;
    // A new nonce for each call: repeating one under the same key breaks GCM. It also makes equal
    // texts give different values.
    if (!RandomBytes(std::span(nonce, kNonceBytes))) {
        return std::nullopt;
    }
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, key.data());
    gcm_aes256_set_iv(&ctx, kNonceBytes, nonce);
    // The format byte stays readable but is covered by the tag. GCM needs such data before the
    // first encrypted byte.
    gcm_aes256_update(&ctx, 1, out.data());
    uint8_t* body = nonce + kNonceBytes;
    gcm_aes256_encrypt(&ctx, plain.size(), body, reinterpret_cast<const uint8_t*>(plain.data()));
    gcm_aes256_digest(&ctx, kTagBytes, body + plain.size());
    std::string hex;
    hex.reserve(out.size() * 2);
    for (uint8_t b : out) {
        hex.push_back(HexDigit(b >> 4));
        hex.push_back(HexDigit(b & 0x0F));
    }
    return hex;
}

std::optional<std::string> DataProtection::Unprotect(std::string_view protectedHex) const {
    // Checked before decoding, so an oversized text costs no allocation.
    if (protectedHex.size() > 2 * (1 + kNonceBytes + kMaxPlainBytes + kTagBytes)) {
        return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> bytes = FromHex(protectedHex);
    // The least size is 29 bytes, which is a protected empty text. It also keeps the subtraction
    // for bodyBytes from wrapping.
    if (!bytes || bytes->size() < 1 + kNonceBytes + kTagBytes || (*bytes)[0] != kFormat) {
        return std::nullopt;
    }
    Key key{};
    if (!ReadKey(m_keyPath, key)) {
        return std::nullopt;
    }
    const uint8_t* nonce = bytes->data() + 1;
    const uint8_t* body = nonce + kNonceBytes;
    const size_t bodyBytes = bytes->size() - 1 - kNonceBytes - kTagBytes;
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, key.data());
    gcm_aes256_set_iv(&ctx, kNonceBytes, nonce);
    // Must feed the same byte as Protect did, or the tags will not match.
    gcm_aes256_update(&ctx, 1, bytes->data());
    std::string plain(bodyBytes, '\0');
    gcm_aes256_decrypt(&ctx, bodyBytes, reinterpret_cast<uint8_t*>(plain.data()), body);
    std::array<uint8_t, kTagBytes> tag{};
    gcm_aes256_digest(&ctx, kTagBytes, tag.data());
    // Constant-time compare of the tag.
    uint8_t diff = 0;
    // Each differing bit stays set in diff, and the loop runs through all tag bytes. The decrypted
    // text leaves this method only when diff is 0.
    for (size_t i = 0; i < kTagBytes; ++i) {
        diff |= static_cast<uint8_t>(tag[i] ^ body[bodyBytes + i]);
    }
    if (diff != 0) {
        return std::nullopt;
    }
    return plain;
}

// Applies the tests Unprotect makes before it needs the key, and touches no file. A plain text of
// 58 hexadecimal digits starting with 01 passes as well.
bool LooksProtected(std::string_view text) {
    if (text.size() > 2 * (1 + kNonceBytes + kMaxPlainBytes + kTagBytes)) {
        return false;
    }
    const std::optional<std::vector<uint8_t>> bytes = FromHex(text);
    return bytes && bytes->size() >= 1 + kNonceBytes + kTagBytes && (*bytes)[0] == kFormat;
}

std::string DefaultDataProtectionKeyPath() {
    return PathJoin(UserConfigFolder(), "userdata.key");
}

// A protected value that does not open comes back as its own hexadecimal text; LooksProtected can
// tell that case from plain text.
std::string UnprotectStored(const DataProtection& protection, std::string_view stored) {
    if (std::optional<std::string> plain = protection.Unprotect(stored)) {
        return *plain;
    }
    return std::string(stored);
}

} // namespace plat
