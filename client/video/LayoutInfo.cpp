/*
 * Answers layout questions from a table indexed by layout type, and from a separate switch for the
 * way back from a camera count. Two process-wide function pointers supply the live camera count
 * and the name texts. They are atomic, so one thread may install a source while another asks.
 */
#include "client/video/LayoutInfo.h"

#include <array>
#include <atomic>

namespace {

std::atomic<CLayoutInfo::CameraCountSource> g_cameraCountSource{nullptr};
std::atomic<CLayoutInfo::StringSource> g_stringSource{nullptr};

constexpr uint32_t kStrSingle = 416;

struct LayoutEntry {
    int32_t windows;
    uint32_t nameId;
};

// Indexed by layout type; type 0's count comes from the main view.
constexpr std::array<LayoutEntry, 17> kLayouts{{
    {0, kStrSingle}, // 0: the current camera count
    {1, kStrSingle},
    {4, 417},   // "Quad"
    {6, 418},   // "6 Cameras"
    {8, 279},   // "8 Cameras"
    {9, 420},   // "9 Cameras"
    {7, 419},   // "7 Cameras"
    {10, 421},  // "10 Cameras"
    {13, 3122}, // "13 Cameras"
    {16, 281},  // "16 Cameras"
    {25, 3123}, // "25 Cameras"
    {36, 3124}, // "36 Cameras"
    {49, 3125}, // "49 Cameras"
    {64, 3126}, // "64 Cameras"
    {20, kStrSingle},
    {28, kStrSingle},
    {40, kStrSingle},
}};

// The table is indexed only after this check; it also turns away negative types, which would
// become huge indexes once cast to size_t.
bool IsKnownType(int32_t layoutType) {
    return layoutType >= 0 && layoutType < static_cast<int32_t>(kLayouts.size());
}

} // namespace

void CLayoutInfo::SetCameraCountSource(CameraCountSource source) {
    g_cameraCountSource.store(source);
}

void CLayoutInfo::SetStringSource(StringSource source) {
    g_stringSource.store(source);
}

int32_t CLayoutInfo::GetWindowCount(int32_t layoutType) const {
    if (layoutType == 0) {
        // Loaded once, so the null test and the call use the same pointer even if the source is
        // replaced in between.
        CameraCountSource source = g_cameraCountSource.load();
        return source != nullptr ? source() : 0;
    }
    return IsKnownType(layoutType) ? kLayouts[static_cast<size_t>(layoutType)].windows : 1;
}

// Not a plain inverse of the table: some counts go up to a larger layout, so 24 gives type 10 with
// 25 tiles, and 8 gives type 5 with 9 tiles, not type 4. Type 9 has 16 tiles, so 16 itself is
// answered by the default.
int32_t CLayoutInfo::GetLayoutType(int32_t windowCount) const {
    switch (windowCount) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 6:
        return 3;
    case 7:
        return 6;
    case 8:
    case 9:
        return 5;
    case 10:
        return 7;
    case 13:
        return 8;
    case 20:
        return 14;
    case 24:
    case 25:
        return 10;
    case 28:
        return 15;
    case 32:
    case 36:
        return 11;
    case 40:
        return 16;
    case 44:
    case 48:
    case 49:
        return 12;
    case 52:
    case 56:
    case 60:
    case 64:
        return 13;
    default:
        return 9;
    }
}

uint32_t CLayoutInfo::GetLayoutNameId(int32_t layoutType) {
    return IsKnownType(layoutType) ? kLayouts[static_cast<size_t>(layoutType)].nameId : kStrSingle;
}

std::string CLayoutInfo::GetLayoutName(int32_t layoutType) const {
    StringSource source = g_stringSource.load();
    return source != nullptr ? source(GetLayoutNameId(layoutType)) : std::string{};
}
