/*
 * Sets up the tests' store: constructor and destructor clear the cache while KX_REGISTRY_DIR
 * points at a scratch folder, and the helpers name the files, create keys and build value bytes.
 */
#pragma once

#include "platform/file/tests/TestSupport.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace plat::test {

// Every test gets its own registry folder and an empty cache.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : m_env("KX_REGISTRY_DIR", m_dir.Path()) { RegistryResetForTests(); }
    ~RegistryTest() override { RegistryResetForTests(); }

    const ScratchDir& Dir() const { return m_dir; }
    std::string UserFile() const { return m_dir / "HKEY_CURRENT_USER.reg"; }
    std::string MachineFile() const { return m_dir / "HKEY_LOCAL_MACHINE.reg"; }

    static RegKey Create(RegRoot root, const char* path) {
        RegKey key;
        EXPECT_EQ(RegCreateKeyEx(root, path, key), ERROR_SUCCESS) << path;
        return key;
    }
    static std::vector<uint8_t> Bytes(std::string_view text, bool withNul) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        if (withNul) {
            bytes.push_back(0);
        }
        return bytes;
    }

private:
    // Must stay before m_env, which is built from its path; destruction runs the other way, so
    // m_env is gone before the folder is.
    ScratchDir m_dir;
    ScopedEnv m_env;
};

} // namespace plat::test
