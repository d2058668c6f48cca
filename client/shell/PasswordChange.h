#pragma once

#include <string>

enum class PasswordChangeCheck { InvalidOld, Mismatch, Accepted };

// The change dialog's rule: the old text must pass the password check against
// the stored form, then the new text and its repetition must be equal.
PasswordChangeCheck CheckPasswordChange(const std::string& oldText, const std::string& newText,
                                        const std::string& repeatedText, const std::string& stored);
