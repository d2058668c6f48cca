#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace plat {

// RC4 stream cipher. The same call enciphers and deciphers; the key stream
// continues across calls, so one object handles one message.
class Rc4 {
public:
    // Key of 1 to 256 bytes (longer keys are cut to 256; an empty key is treated as
    // the single byte 0 so that the object is always usable).
    explicit Rc4(std::span<const std::uint8_t> key);
    ~Rc4();
    Rc4(Rc4&&) noexcept;
    Rc4& operator=(Rc4&&) noexcept;

    void Process(std::span<std::uint8_t> data);

private:
    struct State;
    std::unique_ptr<State> state_;
};

using Rc4Key128 = std::array<std::uint8_t, 16>;

// The RC4 key that the product's crypto provider derives from an MD5 hash of the
// pass phrase for an exportable key of default length: the first 5 digest bytes
// (40 bits) followed by 11 zero bytes. The pass phrase bytes are hashed as given
// (the string cipher passes the characters without a terminating NUL).
Rc4Key128 DeriveRc4Key40FromMd5(std::span<const std::uint8_t> passphraseBytes);
Rc4Key128 DeriveRc4Key40FromMd5(std::string_view passphrase);

} // namespace plat
