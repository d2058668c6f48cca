#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One camera cell of a layout. Index -1 marks an empty cell, which no store keeps.
struct tagCAMERAENTRY {
    int32_t Index = -1;
    std::string HostName;
    int32_t ID = -1;
    std::string CameraName;
};

using CameraCellList = std::vector<std::unique_ptr<tagCAMERAENTRY>>;

// The layout of one extra monitor of a group (MonitorID 1 is the second display).
struct tagMONITORENTRY {
    int32_t MonitorID = 0;
    int32_t CameraView = 0;
    uint8_t AdjustView = 0;
    CameraCellList Cells;
};

// A camera layout made of cameras of several hosts. Monitors[0] is monitor
// number 1, Monitors[1] monitor number 2, and so on.
struct tagGROUPENTRY {
    std::string Name;
    int32_t CameraView = 0;
    uint8_t AdjustView = 0;
    CameraCellList Cells;
    std::vector<std::unique_ptr<tagMONITORENTRY>> Monitors;
};
