#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/crypto/DataProtection.h"
#include "platform/file/FileSystem.h"

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kx-protect-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

// Catches a value that does not come back as it went in, or a key file
// others may read.
TEST_F(DataProtectionTest, RoundTripsAndKeepsTheKeyPrivate) {
    const plat::DataProtection protection(folder + "/sub/user.key");
    const std::vector<std::string> plains = {"s3cret", std::string(1, '\0') + "x", std::string(300, 'a')};
    for (const std::string& plain : plains) {
        const std::optional<std::string> hex = protection.Protect(plain);
        ASSERT_TRUE(hex);
        EXPECT_EQ(hex->find("s3cret"), std::string::npos);
        EXPECT_EQ(protection.Unprotect(*hex), plain);
    }
    // A fresh nonce each time: the same value never gives the same text.
    EXPECT_NE(protection.Protect("s3cret"), protection.Protect("s3cret"));
    struct stat st{};
    ASSERT_EQ(::stat((folder + "/sub/user.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

// Catches a protected value that opens under another user's key, a tampered
// value that is accepted, or text that is not ours being taken for a secret.
TEST_F(DataProtectionTest, WhatDoesNotOpenIsTakenAsPlainText) {
    const plat::DataProtection mine(folder + "/mine.key");
    const plat::DataProtection theirs(folder + "/theirs.key");
    const std::string hex = *mine.Protect("access");
    std::string flipped = hex;
    flipped[hex.size() / 2] = flipped[hex.size() / 2] == '0' ? '1' : '0';
    struct Case {
        const plat::DataProtection& by;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {theirs, hex},          // foreign key (made on its own first Protect)
        {mine, flipped},        // tampered
        {mine, "plainText"},    // never protected
        {mine, "01ab"},         // too short
        {mine, hex.substr(1)},  // odd length
        {mine, ""},
    };
    (void)theirs.Protect("make the other key");
    for (const Case& c : cases) {
        EXPECT_FALSE(c.by.Unprotect(c.stored)) << c.stored;
        EXPECT_EQ(plat::UnprotectStored(c.by, c.stored), c.stored);
    }
    EXPECT_EQ(plat::UnprotectStored(mine, hex), "access");
}

// Catches Unprotect making a key file: reading must never create the key.
TEST_F(DataProtectionTest, UnprotectWithoutKeyMakesNoKey) {
    const plat::DataProtection protection(folder + "/none.key");
    EXPECT_FALSE(protection.Unprotect(std::string(2 * 29, 'a')));
    EXPECT_FALSE(plat::FileExists(folder + "/none.key"));
}

} // namespace
