#pragma once

#include <functional>
#include <optional>
#include <string>

// The connection-list access code is kept protected for the current user, as
// hexadecimal text. The service that protects and unprotects it is set here
// by whoever provides it; a stored value that it cannot unprotect (or any
// value while no service is set) is taken as plain text.
using AccessCodeUnprotect = std::function<std::optional<std::string>(const std::string& storedText)>;

void SetAccessCodeUnprotect(AccessCodeUnprotect unprotect);

// The access code from the setting "CLAccessCode" (empty by default).
std::string ReadConnectionListAccessCode();
