#pragma once

#include "platform/file/tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace coretest {

// A private folder for one test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-core-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The same environment and file helpers as the platform tests use.
using plat::test::ReadText;
using plat::test::ScopedEnv;
using plat::test::WriteText;

// A key path of its own for each test, so tests running in parallel against
// the shared test registry never meet.
inline std::string UniqueKey(const std::string& leaf) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Software\\KxCoreTests\\") + info->test_suite_name() + "." + info->name() + "." +
           std::to_string(getpid()) + "\\" + leaf;
}

} // namespace coretest
