#pragma once

#include <cstdint>
#include <string>

// The control's texts by id: its own table, then "KXSnapshotRC.tsv" from the
// program folder (when there) replacing texts by id.
namespace kxsnap {

// Loads the texts once (later calls do nothing).
void LoadSnapshotStrings();
std::string Text(uint32_t id);

// Ids of the texts (besides the command ids' "prompt\ntip" texts).
inline constexpr uint32_t IDS_CONTROL_NAME = 1;
inline constexpr uint32_t IDS_HISTOCONTRAST = 3;
inline constexpr uint32_t IDS_AMOUNT = 4;
inline constexpr uint32_t IDS_ZOOM = 5;
inline constexpr uint32_t IDS_PERCENT = 6;
inline constexpr uint32_t IDS_SHARPEN = 7;
inline constexpr uint32_t IDS_8BIT = 8;
inline constexpr uint32_t IDS_16BIT = 9;
inline constexpr uint32_t IDS_24BIT = 10;
// Window captions by template id.
inline constexpr uint32_t IDS_MANAGER_CAPTION = 201;
inline constexpr uint32_t IDS_EDITOR_CAPTION = 206;
inline constexpr uint32_t IDS_BRCONGAM_CAPTION = 207;
inline constexpr uint32_t IDS_COLORRES_CAPTION = 208;
inline constexpr uint32_t IDS_RANGE_CAPTION = 209;
inline constexpr uint32_t IDS_SATURHUE_CAPTION = 211;
// The manager's tool bar captions: IDS_MANAGER_BUTTON + i for command 5000 + i.
inline constexpr uint32_t IDS_MANAGER_BUTTON = 40000;
// The editor's tool bar captions, in button order (Save ... Close).
inline constexpr uint32_t IDS_EDITOR_BUTTON = 40100;
// Menu titles (File, Edit, Zoom, Image, Color, Histogram).
inline constexpr uint32_t IDS_MENU_TITLE = 40200;
// Dialog labels and buttons.
inline constexpr uint32_t IDS_BRIGHTNESS = 40300;
inline constexpr uint32_t IDS_CONTRAST = 40301;
inline constexpr uint32_t IDS_GAMMA = 40302;
inline constexpr uint32_t IDS_SATURATION = 40303;
inline constexpr uint32_t IDS_HUE = 40304;
inline constexpr uint32_t IDS_APPLY = 40305;
inline constexpr uint32_t IDS_CANCEL = 40306;
// Save-file filters and messages to the operator.
inline constexpr uint32_t IDS_SAVE_FILTER = 40400;
inline constexpr uint32_t IDS_EXPORT_UNSUPPORTED = 40401;
inline constexpr uint32_t IDS_EXPORT_FAILED = 40402;
inline constexpr uint32_t IDS_SNAPSHOT_UNREADABLE = 40403;
inline constexpr uint32_t IDS_SAVEAS_FAILED = 40404;
inline constexpr uint32_t IDS_PATH_TOO_LONG = 40405;

} // namespace kxsnap
