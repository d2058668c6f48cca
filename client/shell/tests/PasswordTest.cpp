#include "client/shell/PasswordChange.h"
#include "client/shell/StartupPassword.h"

#include <gtest/gtest.h>

// Catches a record that does not verify its own password, accepts a
// different-case one, repeats its salt, or keeps the password readable.
TEST(StartupPassword, RecordRoundTrip) {
    const std::string record = MakePasswordRecord("Secret1");
    ASSERT_TRUE(IsPasswordRecord(record));
    EXPECT_EQ(record.find("Secret1"), std::string::npos);
    EXPECT_TRUE(CheckPassword("Secret1", record));
    EXPECT_FALSE(CheckPassword("secret1", record));
    EXPECT_FALSE(CheckPassword("", record));
    EXPECT_NE(MakePasswordRecord("Secret1"), record);
    EXPECT_EQ(MakePasswordRecord(""), "");
}

// Catches the check rules for the empty store and for a plain password of an
// earlier version (exact, case-sensitive).
TEST(StartupPassword, EmptyAndPlainStoredForms) {
    EXPECT_TRUE(CheckPassword("", ""));
    EXPECT_FALSE(CheckPassword("x", ""));
    EXPECT_TRUE(CheckPassword("OldPass", "OldPass"));
    EXPECT_FALSE(CheckPassword("oldpass", "OldPass"));
    EXPECT_FALSE(CheckPassword("OldPass ", "OldPass"));
}

// Catches a damaged record that is accepted, crashes the parser, or makes the
// check run for an unbounded number of rounds.
TEST(StartupPassword, DamagedRecordsFail) {
    const std::string good = MakePasswordRecord("pw");
    const std::string marker = kPasswordRecordMarker;
    const std::string salt(32, 'a');
    const std::string digest(64, 'b');
    const std::string damaged[] = {
        marker,
        marker + "100000$" + salt,
        marker + "x$" + salt + "$" + digest,
        marker + "0$" + salt + "$" + digest,
        marker + "4000000000$" + salt + "$" + digest,
        marker + "1000$" + salt.substr(2) + "$" + digest,
        marker + "1000$" + salt + "$" + digest + "00",
        marker + "1000$" + std::string(32, 'g') + "$" + digest,
        good.substr(0, good.size() - 1),
    };
    for (const std::string& record : damaged) {
        EXPECT_FALSE(CheckPassword("pw", record)) << record;
        EXPECT_FALSE(CheckPassword("", record)) << record;
    }
}

// Catches the change rule checking the repetition before the old password,
// or accepting a wrong old password.
TEST(PasswordChange, OldFirstThenRepetition) {
    const std::string stored = MakePasswordRecord("abc");
    EXPECT_EQ(CheckPasswordChange("abd", "n", "m", stored), PasswordChangeCheck::InvalidOld);
    EXPECT_EQ(CheckPasswordChange("abc", "n", "m", stored), PasswordChangeCheck::Mismatch);
    EXPECT_EQ(CheckPasswordChange("abc", "New", "new", stored), PasswordChangeCheck::Mismatch);
    EXPECT_EQ(CheckPasswordChange("abc", "new", "new", stored), PasswordChangeCheck::Accepted);
    EXPECT_EQ(CheckPasswordChange("", "", "", ""), PasswordChangeCheck::Accepted);
    EXPECT_EQ(CheckPasswordChange("x", "", "", ""), PasswordChangeCheck::InvalidOld);
}
