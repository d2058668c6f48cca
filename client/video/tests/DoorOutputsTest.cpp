/*
 * Writes one INI profile per case into a scratch folder, loads it through LoadDoorOutputs and
 * compares each returned button with the expected one at the same index: door 1, door 2, elevator.
 */
#include "client/video/DoorOutputs.h"

#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Want {
    std::string name;
    int output;
    bool enabled;
};

// Catches names not cut to 127 characters, a button enabled without a name, outputs not defaulting per
// section, and buttons bound to the wrong section.
TEST(DoorOutputsTest, ProfileSetsCaptionsOutputsAndEnabledButtons) {
    plat::test::ScratchDir folder;
    const std::string path = folder.Path() + "/DORemote.ini";
    // One character over the limit, so the shortest name that shows the cut: 128 go in, 127 are
    // expected back.
    const std::string long128(128, 'n');
    struct Case {
        const char* what;
        std::string profile;
        Want door1, door2, elevator;
    };
    // Without an AccessCode the outputs are 0, 1 and 2 by position; DOOR2 with code 9 but no name
    // keeps output 9 yet stays disabled.
    const Case cases[] = {
        {"no file", "", {"", 0, false}, {"", 1, false}, {"", 2, false}},
        {"only DOOR2 Gate", "[DOOR2]\nName=Gate\n", {"", 0, false}, {"Gate", 1, true}, {"", 2, false}},
        {"codes and a long name",
         "[DOOR1]\nName=" + long128 +
             "\nAccessCode=7\n[ELEVATOR]\nName=Lift\nAccessCode=4\n[DOOR2]\nAccessCode=9\n",
         {long128.substr(0, 127), 7, true},
         {"", 9, false},
         {"Lift", 4, true}},
    };
    for (const Case& c : cases) {
        // All cases share this path, so a leftover profile would defeat a case that expects no
        // file.
        std::remove(path.c_str());
        if (!c.profile.empty()) {
            // The temporary stream closes at the semicolon, so the text is on disk before the
            // load.
            std::ofstream(path) << c.profile;
        }
        const auto doors = LoadDoorOutputs(path);
        const Want wants[] = {c.door1, c.door2, c.elevator};
        const int ids[] = {kDoor1Button, kDoor2Button, kElevatorButton};
        for (size_t i = 0; i < doors.size(); ++i) {
            EXPECT_EQ(doors[i].controlId, ids[i]) << c.what;
            EXPECT_EQ(doors[i].name, wants[i].name) << c.what << " button " << i;
            EXPECT_EQ(doors[i].output, wants[i].output) << c.what << " button " << i;
            EXPECT_EQ(doors[i].enabled, wants[i].enabled) << c.what << " button " << i;
        }
    }
}

} // namespace
