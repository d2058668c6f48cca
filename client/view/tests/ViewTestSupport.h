#pragma once

#include "client/audio/SoundDeviceTable.h"
#include "client/audio/SoundFormats.h"
#include "platform/registry/tests/RegistryFixture.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A registry of the test's own (both hives) under a settings key of its own.
class RegistryTest : public plat::test::RegistryTest {
protected:
    const std::string key = "Software\\KxViewTest\\";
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
