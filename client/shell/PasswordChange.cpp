/*
 * Tests a password change in a fixed order and reports only the first failure; storing the new
 * text is left to the caller.
 */
#include "client/shell/PasswordChange.h"

#include "client/shell/StartupPassword.h"

PasswordChangeCheck CheckPasswordChange(const std::string& oldText, const std::string& newText,
                                        const std::string& repeatedText, const std::string& stored) {
    if (!CheckPassword(oldText, stored)) {
        return PasswordChangeCheck::InvalidOld;
    }
    // Two empty texts count as equal.
    if (newText != repeatedText) {
        return PasswordChangeCheck::Mismatch;
    }
    return PasswordChangeCheck::Accepted;
}
