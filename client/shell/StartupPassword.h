#pragma once

#include <string>

// The start-up password's stored form. A record
//   "$kxpbkdf2$<iterations>$<salt, 32 hex digits>$<digest, 64 hex digits>"
// holds a PBKDF2-HMAC-SHA-256 digest of the password with a random 16-byte
// salt; a text without the marker is a password an earlier version stored in
// plain form; the empty text means no password is set.

inline constexpr const char* kPasswordRecordMarker = "$kxpbkdf2$";
inline constexpr unsigned kPasswordIterations = 100000;

// A new record with a fresh salt; the empty text for an empty password. Empty
// too when the random source fails (the caller then stores nothing new).
std::string MakePasswordRecord(const std::string& password);
bool IsPasswordRecord(const std::string& stored);
// True when stored and typed are both empty, when stored is a record that
// typed reproduces (compared in constant time), or when stored is a plain text
// equal to typed.
bool CheckPassword(const std::string& typed, const std::string& stored);
