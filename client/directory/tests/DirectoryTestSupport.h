#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

    // Runs body in a forked child as an ordinary user ("nobody" when the test
    // runs as root, which reads and writes everything) and returns its exit
    // code; -1 when the child did not exit. The test's folders are handed to
    // that user first.
    int RunAsOrdinaryUser(const std::function<int()>& body) const {
        const pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0) {
                std::error_code ec;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, ec)) {
                    (void)lchown(entry.path().c_str(), 65534, 65534);
                }
                if (chown(m_root.c_str(), 65534, 65534) != 0 || setgroups(0, nullptr) != 0 ||
                    setgid(65534) != 0 || setuid(65534) != 0) {
                    _exit(120);
                }
            }
            plat::RegistryResetForTests();
            int code = 121;
            try {
                code = body();
            } catch (...) {
                code = 122;
            }
            _exit(code);
        }
        if (pid < 0) {
            return -1;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
