#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the keypad's pages hold: one page per camera type, each control an
// element of a control array shared by all pages, with the Tag by which
// controls are enabled and disabled. No Qt: the widget builds itself from
// this table and the rules work on it.
namespace kxptz {

// The control arrays.
enum class Part {
    Picture, // the position picture (page 0)
    Left,
    Right,
    Up,
    Down,
    Home,
    ZoomIn,
    ZoomOut,
    FocusNear,
    FocusFar,
    IrisOpen,
    IrisClose,
    AutoFocus,
    AutoIris,
    AutoIris2,
    DayNight,
    Setup,
    TrackOn,
    TrackOff,
    Tour,
    Run,
    Preset,
    Go,
    Pan,
    PanSpeed,
    TiltSpeed,
    Speed, // the Sensormatic page's single speed slider
};

enum class Kind { Button, Picture, Combo, Slider };

// Where on its page an element sits.
enum class Tab { None, Manual, TourPreset, AutoPan, Auto, Track, Lens };

struct Element {
    Part part;
    int index; // element index within its control array
    int page;
    Tab tab;
    std::string tag; // page number as text, " " for lens buttons, empty for none
    bool startsEnabled = true;
};

Kind KindOf(Part part);
// The control array's name ("btnLeft", "SldPanSpeed").
std::string_view NameOf(Part part);

// Every element of every page, page by page in the order the pages show them.
const std::vector<Element>& KeypadElements();

// The tabs of a page in order (none for page 0) and the one shown first.
std::vector<Tab> TabsOf(int page);
Tab FirstTabOf(int page);

// Left of a page in twips: in view, or moved out of the control's area.
inline constexpr int kPageInView = 0;
inline constexpr int kPageOutOfView = 10000;
inline constexpr int kTwipsPerPixel = 15;
// The keypad's window, in pixels (4590 x 2415 twips).
inline constexpr int kKeypadWidth = 306;
inline constexpr int kKeypadHeight = 161;

} // namespace kxptz
