#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "platform/registry/Registry.h"

// Gives each test its own registry, data folder, program folder and settings
// key, so tests of the directory never see each other's stores (CTest runs
// them in parallel).
class DirectoryTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxdirXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* sub : {"registry", "data", "program"}) {
            std::filesystem::create_directories(m_root + "/" + sub);
        }
        setenv("KX_REGISTRY_DIR", (m_root + "/registry").c_str(), 1);
        setenv("KX_DATA_DIR", (m_root + "/data").c_str(), 1);
        setenv("KX_PROGRAM_DIR", (m_root + "/program").c_str(), 1);
        plat::RegistryResetForTests();
        m_savedKey = g_strSettingsKey;
        g_strSettingsKey = "Software\\KxDirectoryTest\\";
        SetDisplays(1);
    }

    void TearDown() override {
        SetMonitorProvider(nullptr);
        g_strSettingsKey = m_savedKey;
        plat::RegistryResetForTests();
        std::filesystem::remove_all(m_root);
    }

    // Attached displays as the directory's monitor stores count them.
    static void SetDisplays(uint32_t count) {
        class Provider : public IMonitorProvider {
        public:
            explicit Provider(uint32_t count) : m_count(count) {}
            std::vector<MonitorInfo> EnumerateMonitors() const override { return {}; }
            uint32_t CountAttachedDisplays() const override { return m_count; }

        private:
            uint32_t m_count;
        };
        SetMonitorProvider(std::make_shared<Provider>(count));
    }

    std::string ProgramFolder() const { return m_root + "/program"; }
    std::string DataFolder() const { return m_root + "/data"; }
    std::string PathOf(const std::string& name) const { return m_root + "/" + name; }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void WriteText(const std::string& path, const std::string& text) {
        WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_root;
    std::string m_savedKey;
};
