#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "client/core/Settings.h"

// The string cipher of stored host credentials and of the login fields sent
// to hosts: RC4 keyed by the MD5 of the program's pass phrase (40 bits of it,
// as hosts and old stored data expect). It hides the values from a casual
// look; it is not protection, since the key is the same for every value.
// Plain values are never logged.
class CCryptString {
public:
    // Algorithm identifiers that Decrypt's callers pass.
    static constexpr uint32_t kHashMd5 = 0x8003;
    static constexpr uint32_t kCipherRc4 = 0x6801;

    CCryptString();
    virtual ~CCryptString() = default;

    // True when the cipher can be used.
    static bool CheckKeyContainer();

    // Enciphers the text's characters (no NUL) into out, which must hold
    // strlen(text) bytes and is not terminated. False (out untouched) when
    // not ready.
    bool Encrypt(const char* text, uint8_t* out, const char* passPhrase) const;

    // Deciphers cipherLength bytes and writes the text up to its first NUL,
    // terminated, into out, which must hold cipherLength + 1 bytes. Any
    // length is accepted. False when not ready or for other algorithms.
    bool Decrypt(const uint8_t* cipher, char* out, const char* passPhrase, uint32_t cipherLength,
                 uint32_t hashAlgorithm = kHashMd5, uint32_t keyAlgorithm = kCipherRc4) const;

    // The same, into a text.
    bool Decrypt(std::span<const uint8_t> cipher, std::string& out, const char* passPhrase) const;

    bool IsReady() const { return m_bReady; }

private:
    bool m_bReady;
};

// The program's pass phrase: the setting, or its default.
std::string GetCipherPassPhrase();

// Reads an enciphered REG_BINARY value (user root, then machine root) and
// returns its plain text; the default when neither root has the value, an
// empty text when it cannot be deciphered.
std::string RegGetCryptString(const std::string& keyPath, const char* valueName, const char* defaultText);
std::string RegGetCryptStringEx(plat::RegRoot first, RegSecondRoot second, const std::string& keyPath,
                                const char* valueName, const char* defaultText);
