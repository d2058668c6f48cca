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

// A scratch folder for one test, removed with everything in it.
using TempDir = plat::test::ScratchDir;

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
