#pragma once

#include <cstdint>
#include <string>

// Mixer lines and controls in the shape the product code walks them: a mixer has
// destination lines, each destination has source lines connected to it, and each
// line has controls found by type.
namespace plat {

// Line component types.
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x1000;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LAST = 0x100A;

// Control types: class in the top nibble, units in the next byte.
constexpr uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
constexpr uint32_t MIXERCONTROL_CT_CLASS_SWITCH = 0x20000000;
constexpr uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_MASK = 0x00FF0000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_CUSTOM = 0x00000000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_BOOLEAN = 0x00010000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_SIGNED = 0x00020000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_UNSIGNED = 0x00030000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_DECIBELS = 0x00040000;
constexpr uint32_t MIXERCONTROL_CT_UNITS_PERCENT = 0x00050000;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;

// Control flags.
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;

struct MIXERCAPS {
    std::string szPname;
    uint32_t cDestinations = 0;
};

struct MIXERLINE {
    uint32_t dwDestination = 0;
    uint32_t dwSource = 0;
    uint32_t dwLineID = 0;
    uint32_t dwComponentType = 0;
    uint32_t cChannels = 0;
    uint32_t cConnections = 0;
    uint32_t cControls = 0;
    std::string szShortName;
    std::string szName;
};

struct MIXERCONTROL {
    uint32_t dwControlID = 0;
    uint32_t dwControlType = 0;
    uint32_t fdwControl = 0;
    uint32_t cMultipleItems = 0;
    std::string szShortName;
    std::string szName;
    int32_t lMinimum = 0;
    int32_t lMaximum = 1;
};

} // namespace plat
