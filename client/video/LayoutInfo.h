#pragma once

#include <cstdint>
#include <string>

// Translates between a layout type (0..16), the number of tiles it shows and its
// display name. Stateless; create one wherever a translation is needed.
class CLayoutInfo {
public:
    // The main view's current camera count, which layout type 0 stands for.
    using CameraCountSource = int32_t (*)();
    // The program's string table: text of a string id.
    using StringSource = std::string (*)(uint32_t id);

    // Installed once at start-up by the main view and the program's string
    // table; a null source gives 0 cameras and empty names.
    static void SetCameraCountSource(CameraCountSource source);
    static void SetStringSource(StringSource source);

    int32_t GetWindowCount(int32_t layoutType) const;
    // The layout type to use for that many cameras; unlisted counts give type 9.
    int32_t GetLayoutType(int32_t windowCount) const;
    // The name from the string table, so that a language file can replace it.
    std::string GetLayoutName(int32_t layoutType) const;
    static uint32_t GetLayoutNameId(int32_t layoutType);
};
