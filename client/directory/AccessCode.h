#pragma once

#include <functional>
#include <optional>
#include <string>

// The connection-list access code is kept protected for the current user, as
// hexadecimal text. The service that protects and unprotects it is set here
// by whoever provides it (by default the platform's per-user protection); a
// stored value that it cannot unprotect is taken as plain text.
using AccessCodeUnprotect = std::function<std::optional<std::string>(const std::string& storedText)>;

// nullptr puts the platform's per-user protection back.
void SetAccessCodeUnprotect(AccessCodeUnprotect unprotect);

// The access code from the setting "CLAccessCode" (empty by default).
std::string ReadConnectionListAccessCode();

// Stores the access code protected; false (and nothing stored) when it cannot
// be protected.
bool WriteConnectionListAccessCode(const std::string& accessCode);
