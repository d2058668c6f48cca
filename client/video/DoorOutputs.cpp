/*
 * Turns the ini file into three button records, with one table pairing each section with its
 * control id and default output.
 */
#include "client/video/DoorOutputs.h"

#include "client/core/ModulePath.h"
#include "platform/ini/PrivateProfile.h"

std::string DoorOutputsPath() {
    return GetModuleFolder() + "/DORemote.ini";
}

std::array<DoorOutput, 3> LoadDoorOutputs(const std::string& path) {
    struct Source {
        const char* section;
        int controlId;
        int defaultOutput;
    };
    // Row order is the order of the result, and the loop runs to the array's size, so table and
    // array must keep equal lengths.
    static constexpr Source kSources[] = {
        {"DOOR1", kDoor1Button, 0},
        {"DOOR2", kDoor2Button, 1},
        {"ELEVATOR", kElevatorButton, 2},
    };
    std::array<DoorOutput, 3> doors;
    for (size_t i = 0; i < doors.size(); ++i) {
        const Source& source = kSources[i];
        DoorOutput& door = doors[i];
        door.controlId = source.controlId;
        door.name = plat::GetPrivateProfileString(source.section, "Name", "", path);
        if (door.name.size() > kMaxDoorNameChars) {
            door.name.resize(kMaxDoorNameChars);
        }
        door.output = static_cast<int>(
            plat::GetPrivateProfileInt(source.section, "AccessCode", source.defaultOutput, path));
        // A missing Name reads as the empty default, so its button is disabled though its output
        // is still filled in.
        door.enabled = !door.name.empty();
    }
    return doors;
}
