#include "pathfix/SearchPath.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace plat;

struct Stored {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> bytes;
};

std::optional<Stored> ReadPath() {
    RegKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, pathfix::kEnvironmentKey, key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    Stored s;
    uint32_t size = 0;
    if (RegQueryValueEx(key, pathfix::kPathValue, &s.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    s.bytes.resize(size);
    if (RegQueryValueEx(key, pathfix::kPathValue, nullptr, s.bytes.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return s;
}

std::vector<uint8_t> WithNul(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Runs the program as a process of its own on this test's registry folder.
int RunPathfix() {
    const int status = std::system(KX_PATHFIX_PROGRAM);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Catches a marker matched with case, folders appended twice or in the other
// order, a path cut or replaced when the result would not fit, a value left
// REG_SZ, and a missing value or key created from nothing.
TEST(PathfixTest, StoredPathIsExtendedOnlyWhenItFits) {
    const std::string folders(pathfix::kFolders);
    ASSERT_EQ(folders.size(), 76u);
    const std::string exactFit(2047 - 76, 'a');
    struct Case {
        const char* what;
        std::optional<std::string> stored; // nothing: no value
        std::optional<std::string> expected; // nothing: left as it was
    } cases[] = {
        {"marker in capitals", "C:\\WINDOWS;C:\\PROGRAM FILES\\COMMON FILES\\IPIX", "C:\\WINDOWS;C:\\PROGRAM FILES\\COMMON FILES\\IPIX"},
        {"no marker", "C:\\WINDOWS", "C:\\WINDOWS" + folders},
        {"empty", "", folders},
        {"exact fit", exactFit, exactFit + folders},
        {"one over", exactFit + "a", std::nullopt},
        {"2000 characters", std::string(2000, 'p'), std::nullopt},
        {"2047 characters with marker", std::string(2030, 'p') + "common files\\ipix",
         std::string(2030, 'p') + "common files\\ipix"},
        {"2048 characters", std::string(2048, 'p'), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTree(HKEY_LOCAL_MACHINE, "System");
        if (c.stored) {
            RegKey key;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, pathfix::kEnvironmentKey, key), ERROR_SUCCESS);
            ASSERT_EQ(key.SetString(pathfix::kPathValue, *c.stored), ERROR_SUCCESS);
        }
        ASSERT_EQ(RunPathfix(), 0);
        const std::optional<Stored> after = ReadPath();
        if (!c.stored) {
            EXPECT_FALSE(after);
            continue;
        }
        ASSERT_TRUE(after);
        if (c.expected) {
            EXPECT_EQ(after->type, REG_EXPAND_SZ);
            EXPECT_EQ(after->bytes, WithNul(*c.expected));
        } else {
            EXPECT_EQ(after->type, REG_SZ);
            EXPECT_EQ(after->bytes, WithNul(*c.stored));
        }
    }
}

// Catches a value stored without its NUL that fills the whole buffer being
// taken as text: it does not fit, so nothing is written.
TEST(PathfixTest, ValueFillingTheBufferWithoutNulIsLeftAlone) {
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, pathfix::kEnvironmentKey, key), ERROR_SUCCESS);
    const std::vector<uint8_t> bytes(pathfix::kPathBufferBytes, 'q');
    ASSERT_EQ(RegSetValueEx(key, pathfix::kPathValue, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size())),
              ERROR_SUCCESS);
    EXPECT_FALSE(pathfix::UpdateStoredPath());
    const std::optional<Stored> after = ReadPath();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type, REG_SZ);
    EXPECT_EQ(after->bytes, bytes);
}

} // namespace
