#pragma once

#include "client/audio/SoundDeviceTable.h"
#include "client/audio/SoundFormats.h"
#include "platform/registry/Registry.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A registry of the test's own (both hives) under a settings key of its own.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxviewXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        setenv("KX_REGISTRY_DIR", m_root.c_str(), 1);
        plat::RegistryResetForTests();
    }
    void TearDown() override {
        plat::RegistryResetForTests();
        std::filesystem::remove_all(m_root);
    }

    const std::string key = "Software\\KxViewTest\\";

private:
    std::string m_root;
};

// Device tables as the sound manager fills them, from in-memory devices.
struct SoundDeviceTables {
    SoundDeviceTables(std::vector<std::string> inputNames, std::vector<std::string> outputNames) {
        plat::MemorySoundBackend::Options options;
        options.waveInDevices = std::move(inputNames);
        options.waveOutDevices = std::move(outputNames);
        plat::ScopedSoundBackend scope(std::make_shared<plat::MemorySoundBackend>(std::move(options)));
        CSoundFormats formats;
        inputs.FillInputs(formats.Pcm16());
        outputs.FillOutputs(formats.Pcm8());
    }
    CSoundDeviceTable inputs;
    CSoundDeviceTable outputs;
};
