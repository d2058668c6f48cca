#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The rules of the camera tree of the menu panels: what its items carry and
// what a camera dropped on a tile (or double-clicked) does.
namespace cameratree {

inline constexpr int kTreeId = 2072;
inline constexpr int kCommandRefresh = 192;
inline constexpr int kCommandNewGroup = 189;
inline constexpr int kCommandDeleteGroup = 190;
inline constexpr int kCommandProperties = 191;
// The camera menu command of a full-screen window that shows a camera window
// in its selected tile.
inline constexpr int kCameraMenuCommandBase = 10000;
inline constexpr const char* kDragFormat = "application/x-kx-camera";

// A host item carries 1. A camera item carries its host's full 32-bit system
// id and its camera slot apart (a 16-bit id would find the wrong host), with a
// mark that tells it from a host item whatever the id.
inline constexpr uint64_t kHostItemData = 1;
inline constexpr uint64_t kCameraItemMark = uint64_t{1} << 48;

constexpr uint64_t CameraItemData(uint32_t systemId, int slot) {
    return kCameraItemMark | (uint64_t{systemId} << 16) | static_cast<uint16_t>(slot);
}
constexpr bool IsCameraItem(uint64_t data) {
    return (data & kCameraItemMark) != 0;
}
constexpr uint32_t SystemIdOf(uint64_t data) {
    return static_cast<uint32_t>(data >> 16);
}
constexpr int SlotOf(uint64_t data) {
    return static_cast<int>(data & 0xFFFF);
}

// What the tree lists of a connected host.
struct HostCameras {
    std::string hostName;
    uint32_t systemId = 0;
    struct Camera {
        int slot = 0;
        std::string name;
    };
    // The present cameras, by slot.
    std::vector<Camera> cameras;
};

// What a camera dropped on a tile does.
struct DropAction {
    enum class Kind {
        Nothing,
        // Another camera window shows the camera already: it moves into the tile.
        ShowExisting,
        // The tile's camera window is bound to the camera.
        AssignToTile,
    };
    Kind kind = Kind::Nothing;
    int tile = -1;
    int window = -1;
};

// tile and tileWindow: the tile under the drop point and the camera window it
// shows (-1 off every tile); sessionFound: the camera's host is connected;
// shownIn: the camera window that shows the camera already, or -1.
DropAction DecideDrop(int tile, int tileWindow, bool sessionFound, int shownIn);

} // namespace cameratree
