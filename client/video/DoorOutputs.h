#pragma once

#include <array>
#include <string>

// The door and elevator buttons of the full-screen window, as "DORemote.ini"
// in the program folder configures them: sections DOOR1, DOOR2 and ELEVATOR,
// each with Name (the caption, at most 127 characters; empty disables the
// button) and AccessCode (the host's digital output the button triggers;
// defaults 0, 1 and 2).
struct DoorOutput {
    int controlId = 0;
    std::string name;
    int output = 0;
    bool enabled = false;
};

inline constexpr int kDoor1Button = 5027;
inline constexpr int kDoor2Button = 5028;
inline constexpr int kElevatorButton = 5026;
inline constexpr size_t kMaxDoorNameChars = 127;

// The file's path: the program folder followed by "DORemote.ini".
std::string DoorOutputsPath();
// Door 1, door 2 and the elevator, in that order, as the file sets them.
std::array<DoorOutput, 3> LoadDoorOutputs(const std::string& path);
