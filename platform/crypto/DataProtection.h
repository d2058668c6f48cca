#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Per-user protection of small secrets kept in settings and profile files
// (access codes, stored passwords): AES-256-GCM under a random key that lives
// in a file only this user can read (0600). A protected value is hexadecimal
// text: a format byte, the 12-byte nonce, the cipher text and the 16-byte tag.
//
// The key file is made on the first Protect. Unprotect never makes it: a
// value that does not open (no key, foreign key, damaged or plain text) gives
// nothing, and callers then take the stored text as it is.
class DataProtection {
public:
    // keyPath: the user's key file; its folder is created when missing.
    explicit DataProtection(std::string keyPath);

    // Nothing when the key file cannot be read or made.
    std::optional<std::string> Protect(std::string_view plain) const;
    std::optional<std::string> Unprotect(std::string_view protectedHex) const;

    const std::string& KeyPath() const { return m_keyPath; }

private:
    std::string m_keyPath;
};

// The current user's key file: <user configuration folder>/userdata.key.
std::string DefaultDataProtectionKeyPath();

// A stored value read back: unprotected when it opens, else as it is.
std::string UnprotectStored(const DataProtection& protection, std::string_view stored);

// True when text has the form of a protected value (hexadecimal, the format
// byte, room for the nonce and the tag), whether or not this user's key opens
// it. A value of this form that does not open is someone's secret, not plain
// text: it must be kept as it is, never shown or protected a second time.
bool LooksProtected(std::string_view text);

} // namespace plat
