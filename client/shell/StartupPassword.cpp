/*
 * Makes and checks the stored form of a password. MakePasswordRecord draws a salt, derives a
 * digest and writes iterations, salt and digest as text; CheckPassword takes these three apart
 * again, derives a digest from the typed password with the record's own salt and iterations, and
 * compares. Both go through Digest, so a change there makes existing records fail.
 */
#include "client/shell/StartupPassword.h"

#include "platform/crypto/RandomBytes.h"
#include "platform/crypto/Sha256.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kDigestBytes = 32;

std::string ToHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        // High half first, as FromHex expects: 0xA7 becomes "a7".
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t bytes) {
    // The exact length also keeps the loop below within the text.
    if (text.size() != bytes * 2) {
        return std::nullopt;
    }
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        const auto [ptr, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, out[i], 16);
        // from_chars accepts "1g" as 1 and stops early; the pointer check refuses such a half-read
        // pair.
        if (ec != std::errc{} || ptr != text.data() + 2 * i + 2) {
            return std::nullopt;
        }
    }
    return out;
}

std::array<uint8_t, kDigestBytes> Digest(const std::string& password, std::span<const uint8_t> salt,
                                         unsigned rounds) {
    std::array<uint8_t, kDigestBytes> digest{};
    plat::Pbkdf2HmacSha256(std::span(reinterpret_cast<const uint8_t*>(password.data()), password.size()),
                           salt, rounds, digest);
    return digest;
}

bool EqualConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Collects the differences of all bytes instead of stopping at the first, so the time does not
    // tell where the digests differ.
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

bool IsPasswordRecord(const std::string& stored) {
    return stored.starts_with(kPasswordRecordMarker);
}

std::string MakePasswordRecord(const std::string& password) {
    if (password.empty()) {
        return {};
    }
    std::array<uint8_t, kSaltBytes> salt{};
    if (!plat::RandomBytes(salt)) {
        // CheckPassword reads an empty text as "no password set", so a caller must not store this
        // result for a non-empty password.
        return {};
    }
    const auto digest = Digest(password, salt, kPasswordIterations);
    // Carrying the iteration count lets older records still be checked after kPasswordIterations
    // changes, within the limit CheckPassword sets.
    return std::string(kPasswordRecordMarker) + std::to_string(kPasswordIterations) + "$" + ToHex(salt) +
           "$" + ToHex(digest);
}

bool CheckPassword(const std::string& typed, const std::string& stored) {
    if (stored.empty()) {
        return typed.empty();
    }
    if (!IsPasswordRecord(stored)) {
        return typed == stored;
    }
    // <iterations>$<salt>$<digest>
    const std::string_view rest =
        std::string_view(stored).substr(std::string_view(kPasswordRecordMarker).size());
    const size_t first = rest.find('$');
    // A missing first '$' makes second npos too, so one test covers both separators.
    const size_t second = first == std::string_view::npos ? first : rest.find('$', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    unsigned rounds = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + first, rounds);
    // A damaged record must not turn into an endless computation.
    if (ec != std::errc{} || ptr != rest.data() + first || rounds == 0 || rounds > 10 * kPasswordIterations) {
        return false;
    }
    // For "100000$...", first is 6 and second 39: the salt is the 32 characters from 7, the digest
    // all from 40 on. An extra '$' falls into the digest text and fails there.
    const auto salt = FromHex(rest.substr(first + 1, second - first - 1), kSaltBytes);
    const auto expected = FromHex(rest.substr(second + 1), kDigestBytes);
    if (!salt || !expected) {
        return false;
    }
    const auto digest = Digest(typed, *salt, rounds);
    return EqualConstantTime(digest, *expected);
}
