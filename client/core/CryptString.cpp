/*
 * Turns text into RC4 cipher bytes and back, and reads such values from the settings.
 * RegGetCryptString looks for the bytes under the user root and then the machine root, takes the
 * pass phrase from GetCipherPassPhrase and hands both to Decrypt. RC4 combines data with a key
 * stream, so ApplyKeyStream serves both directions, and both sides must use the same pass phrase.
 */
#include "client/core/CryptString.h"

#include <cstring>
#include <vector>

#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "platform/crypto/Rc4.h"

namespace {

// The key stream has no random part: the same pass phrase gives the same
// stream on every machine, which is what hosts rely on.
void ApplyKeyStream(std::span<uint8_t> data, const char* passPhrase) {
    // A new cipher for each call starts the stream at its first byte; one kept between calls would
    // carry on where the last text ended.
    const plat::Rc4Key128 key = plat::DeriveRc4Key40FromMd5(std::string_view(passPhrase));
    plat::Rc4 cipher(key);
    cipher.Process(data);
}

} // namespace

CCryptString::CCryptString() : m_bReady(CheckKeyContainer()) {}

bool CCryptString::CheckKeyContainer() {
    // The cipher is built in; there is no key container to prepare.
    return true;
}

bool CCryptString::Encrypt(const char* text, uint8_t* out, const char* passPhrase) const {
    if (!m_bReady || text == nullptr || passPhrase == nullptr) {
        return false;
    }
    const size_t length = strlen(text);
    // With nothing to write, even a null out is accepted.
    if (length == 0) {
        return true;
    }
    if (out == nullptr) {
        return false;
    }
    std::vector<uint8_t> work(text, text + length);
    ApplyKeyStream(work, passPhrase);
    memcpy(out, work.data(), length);
    return true;
}

bool CCryptString::Decrypt(std::span<const uint8_t> cipher, std::string& out, const char* passPhrase) const {
    if (!m_bReady || passPhrase == nullptr) {
        return false;
    }
    // The work buffer is as long as the input: a long cipher text must not
    // run past it.
    std::vector<uint8_t> work(cipher.begin(), cipher.end());
    ApplyKeyStream(work, passPhrase);
    size_t length = 0;
    // Nothing in the cipher bytes tells whether the pass phrase fits: a wrong one still gives
    // true, with a garbled text that ends at its first zero byte.
    while (length < work.size() && work[length] != 0) {
        ++length;
    }
    out.assign(reinterpret_cast<const char*>(work.data()), length);
    return true;
}

bool CCryptString::Decrypt(const uint8_t* cipher, char* out, const char* passPhrase, uint32_t cipherLength,
                           uint32_t hashAlgorithm, uint32_t keyAlgorithm) const {
    if (hashAlgorithm != kHashMd5 || keyAlgorithm != kCipherRc4 || out == nullptr ||
        (cipher == nullptr && cipherLength != 0)) {
        return false;
    }
    std::string text;
    if (!Decrypt(std::span<const uint8_t>(cipher, cipherLength), text, passPhrase)) {
        return false;
    }
    // The text is never longer than cipherLength, so with its NUL it fits the cipherLength + 1
    // bytes the caller provides.
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

std::string GetCipherPassPhrase() {
    return RegGetString(g_strSettingsKey, kSettingCipherPassPhrase, kDefaultCipherPassPhrase);
}

std::string RegGetCryptStringEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                                const char* valueName, const char* defaultText) {
    const std::optional<std::vector<uint8_t>> bytes = RegGetBytesEx(first, second, keyPath, valueName);
    // A value that exists but is empty does not count as missing: it gives an empty text, not the
    // default.
    if (!bytes) {
        return defaultText != nullptr ? std::string(defaultText) : std::string();
    }
    std::string text;
    if (!CCryptString().Decrypt(*bytes, text, GetCipherPassPhrase().c_str())) {
        text.clear();
    }
    return text;
}

std::string RegGetCryptString(const std::string& keyPath, const char* valueName, const char* defaultText) {
    return RegGetCryptStringEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName,
                               defaultText);
}
