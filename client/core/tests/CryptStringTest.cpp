#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/CryptString.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/tests/CoreTestSupport.h"

namespace {

std::vector<uint8_t> Encipher(const std::string& text, const char* passPhrase = kDefaultCipherPassPhrase) {
    std::vector<uint8_t> out(text.size() + 4, 0xCC);
    EXPECT_TRUE(CCryptString().Encrypt(text.c_str(), out.data(), passPhrase));
    // Nothing beyond the text's length is written.
    for (size_t i = text.size(); i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xCC);
    }
    out.resize(text.size());
    return out;
}

// Catches any change of the key derivation or cipher: hosts decipher exactly these bytes.
TEST(CryptString, KnownCipherTextOfTheDefaultPassPhrase) {
    EXPECT_EQ(Encipher("abc"), (std::vector<uint8_t>{0x5a, 0x8a, 0x05}));
}

// Catches a cipher text whose length differs from the text, and a
// decipher step that overflows or cuts texts of 32 characters and more.
TEST(CryptString, RoundTripKeepsLengthForShortAndLongTexts) {
    for (const size_t length : {size_t{1}, size_t{31}, size_t{32}, size_t{50}, size_t{255}, size_t{1000}}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += static_cast<char>('A' + i % 26);
        }
        const std::vector<uint8_t> cipher = Encipher(text);
        ASSERT_EQ(cipher.size(), length);
        std::vector<char> plain(length + 1, 'X');
        ASSERT_TRUE(CCryptString().Decrypt(cipher.data(), plain.data(), kDefaultCipherPassPhrase,
                                           static_cast<uint32_t>(cipher.size()), CCryptString::kHashMd5,
                                           CCryptString::kCipherRc4));
        EXPECT_EQ(std::string(plain.data()), text) << length;
    }
}

// Catches mishandling of the edge inputs: empty text, bytes that were never
// enciphered (no integrity check: some text and success), other algorithms.
TEST(CryptString, EdgeInputs) {
    uint8_t untouched[2] = {7, 7};
    EXPECT_TRUE(CCryptString().Encrypt("", untouched, kDefaultCipherPassPhrase));
    EXPECT_EQ(untouched[0], 7);

    const uint8_t random[5] = {0x10, 0x99, 0xFE, 0x31, 0x42};
    char out[6];
    EXPECT_TRUE(CCryptString().Decrypt(random, out, kDefaultCipherPassPhrase, 5));
    EXPECT_LE(strlen(out), 5u);

    // The text ends at the first NUL of the deciphered bytes.
    std::vector<uint8_t> padded = Encipher("abXcd");
    padded[2] ^= 'X'; // deciphers to a NUL there
    EXPECT_TRUE(CCryptString().Decrypt(padded.data(), out, kDefaultCipherPassPhrase, 5));
    EXPECT_STREQ(out, "ab");

    EXPECT_FALSE(
        CCryptString().Decrypt(random, out, kDefaultCipherPassPhrase, 5, 0x8004, CCryptString::kCipherRc4));
    EXPECT_NE(Encipher("abc", "another phrase"), Encipher("abc"));
}

// Catches a registry getter that does not follow user-then-machine order,
// that ignores the pass-phrase setting, or that returns the default for a
// value that exists.
TEST(CryptString, RegistryGetterDeciphersStoredValues) {
    const std::string key = coretest::UniqueKey("Crypt\\");
    const std::vector<uint8_t> cipher = Encipher("operator");
    ASSERT_TRUE(RegSetBinaryEx(plat::HKEY_LOCAL_MACHINE, key, "Login", cipher.data(),
                               static_cast<uint32_t>(cipher.size())));
    EXPECT_EQ(RegGetCryptString(key, "Login", "none"), "operator");
    EXPECT_EQ(RegGetCryptString(key, "Missing", "none"), "none");

    const std::vector<uint8_t> user = Encipher("supervisor");
    ASSERT_TRUE(RegSetBinary(key, "Login", user.data(), static_cast<uint32_t>(user.size())));
    EXPECT_EQ(RegGetCryptString(key, "Login", "none"), "supervisor");

    // The pass phrase is a setting of the settings key.
    const std::string savedKey = g_strSettingsKey;
    g_strSettingsKey = coretest::UniqueKey("Settings\\");
    ASSERT_TRUE(RegSetString(g_strSettingsKey, kSettingCipherPassPhrase, "another phrase"));
    EXPECT_EQ(GetCipherPassPhrase(), "another phrase");
    EXPECT_NE(RegGetCryptString(key, "Login", "none"), "supervisor");
    g_strSettingsKey = savedKey;
    EXPECT_EQ(GetCipherPassPhrase(), kDefaultCipherPassPhrase);
}

} // namespace
