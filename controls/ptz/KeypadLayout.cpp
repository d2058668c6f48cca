/*
 * Builds one flat table of the controls on the keypad's pages and answers questions about it: what
 * sort of control a part is, what its array is called, which tabs a page has and which opens
 * first. The table is filled once, on the first request, and shared from then on. A control's
 * position in it matters, because the widget derives control ids from it and takes the first match
 * when it searches. The tab list and the table test the same conditions and must change together.
 */
#include "controls/ptz/KeypadLayout.h"

#include "controls/ptz/CameraTypes.h"

#include <map>

namespace kxptz {

Kind KindOf(Part part) {
    switch (part) {
    case Part::Picture: return Kind::Picture;
    case Part::Tour:
    case Part::Preset: return Kind::Combo;
    case Part::PanSpeed:
    case Part::TiltSpeed:
    case Part::Speed: return Kind::Slider;
    // A part that isn't named above counts as a button, so a new list or slider part needs its own
    // case here.
    default: return Kind::Button;
    }
}

std::string_view NameOf(Part part) {
    switch (part) {
    case Part::Picture: return "PictureMain";
    case Part::Left: return "btnLeft";
    case Part::Right: return "btnRight";
    case Part::Up: return "btnUp";
    case Part::Down: return "btnDown";
    case Part::Home: return "btnHome";
    case Part::ZoomIn: return "btnZoomIn";
    case Part::ZoomOut: return "btnZoomOut";
    case Part::FocusNear: return "btnFocusNear";
    case Part::FocusFar: return "btnFocusFar";
    case Part::IrisOpen: return "btnIrisOpen";
    case Part::IrisClose: return "btnIrisClose";
    case Part::AutoFocus: return "btnAutoFocus";
    case Part::AutoIris: return "btnAutoIris";
    case Part::AutoIris2: return "btnAutoIris2";
    case Part::DayNight: return "btnDayNight";
    case Part::Setup: return "btnSetup";
    case Part::TrackOn: return "btnTrackOn";
    case Part::TrackOff: return "btnTrackOff";
    case Part::Tour: return "cmbTour";
    case Part::Run: return "btnRun";
    case Part::Preset: return "cmbPreset";
    case Part::Go: return "btnGo";
    case Part::Pan: return "btnPan";
    case Part::PanSpeed: return "SldPanSpeed";
    case Part::TiltSpeed: return "SldTiltSpeed";
    case Part::Speed: return "sldSpeed";
    }
    return "";
}

namespace {

std::vector<Element> BuildElements() {
    std::vector<Element> all;
    // Arrays without a page-numbered index count their elements in order.
    std::map<Part, int> next;
    // A negative index takes the part's next number in order; an explicit one leaves that counter
    // alone. Up is counted: page 0 gets 0, page 1 gets 1, and a second Up on page 1 would get 2.
    // Left is given its page number instead.
    const auto add = [&](Part part, int page, Tab tab, std::string tag, int index = -1, bool enabled = true) {
        if (index < 0) {
            index = next[part]++;
        }
        all.push_back(Element{part, index, page, tab, std::move(tag), enabled});
    };

    // The position page.
    const std::string zero = "0";
    add(Part::Picture, 0, Tab::None, zero, 0);
    add(Part::Up, 0, Tab::None, zero);
    add(Part::Left, 0, Tab::None, zero, 0);
    add(Part::Home, 0, Tab::None, zero, 0);
    add(Part::Right, 0, Tab::None, zero, 0);
    add(Part::Down, 0, Tab::None, zero);
    add(Part::Tour, 0, Tab::None, zero, 0);
    add(Part::Run, 0, Tab::None, zero, 0, false);
    add(Part::Preset, 0, Tab::None, zero, 0);
    add(Part::Go, 0, Tab::None, zero, 0, false);

    for (int k = 1; k < kCameraTypeCount; ++k) {
        const std::string tag = std::to_string(k);
        const std::optional<SliderPair> pair = SpeedSlidersOf(k);
        const bool fishEye = k == kFishEyeType;

        add(Part::Left, k, Tab::Manual, tag, k);
        add(Part::Right, k, Tab::Manual, tag, k);
        add(Part::Up, k, Tab::Manual, tag);
        add(Part::Down, k, Tab::Manual, tag);
        // The first match wins, so the speed slider pair is used only by types that are neither of
        // the two named before it.
        if (k == kSensormaticType) {
            add(Part::Speed, k, Tab::Manual, tag, 0);
        } else if (k == kIpCameraType) {
            add(Part::Home, k, Tab::Manual, tag, k);
            add(Part::AutoFocus, k, Tab::Manual, "");
            add(Part::AutoIris, k, Tab::Manual, "");
        } else if (pair) {
            // Pan and tilt may share an index because each part is its own array.
            add(Part::PanSpeed, k, Tab::Manual, tag, pair->first);
            add(Part::TiltSpeed, k, Tab::Manual, tag, pair->first);
        }

        add(Part::Tour, k, Tab::TourPreset, tag, k);
        add(Part::Run, k, Tab::TourPreset, tag, k, !fishEye);
        add(Part::Preset, k, Tab::TourPreset, tag, k);
        add(Part::Go, k, Tab::TourPreset, tag, k, !fishEye);

        if (HasAutoPanTab(k)) {
            // The page now has a second Up and Down, so a search by part and page alone finds the
            // Manual ones.
            add(Part::Up, k, Tab::AutoPan, tag);
            add(Part::Down, k, Tab::AutoPan, tag);
            if (k == kSensormaticType) {
                add(Part::Speed, k, Tab::AutoPan, tag, 1);
            } else if (pair && pair->second >= 0) {
                add(Part::PanSpeed, k, Tab::AutoPan, tag, pair->second);
                add(Part::TiltSpeed, k, Tab::AutoPan, tag, pair->second);
            }
            add(Part::Pan, k, Tab::AutoPan, tag, k, !fishEye);
        }
        if (k == kUltrakType) {
            add(Part::AutoIris, k, Tab::Auto, "");
            add(Part::AutoIris2, k, Tab::Auto, "");
            add(Part::DayNight, k, Tab::Auto, "");
            add(Part::Setup, k, Tab::Auto, "");
            add(Part::AutoFocus, k, Tab::Auto, "");
        }
        if (k == 4) {
            add(Part::TrackOn, k, Tab::Track, "");
            add(Part::TrackOff, k, Tab::Track, "");
        }

        const std::string blank = " ";
        add(Part::ZoomIn, k, Tab::Lens, blank);
        add(Part::ZoomOut, k, Tab::Lens, blank);
        // On the fish-eye page focus and iris start disabled, like Run, Go and Pan above, while
        // zoom and the arrows start enabled.
        add(Part::FocusNear, k, Tab::Lens, blank, -1, !fishEye);
        add(Part::FocusFar, k, Tab::Lens, blank, -1, !fishEye);
        add(Part::IrisOpen, k, Tab::Lens, blank, -1, !fishEye);
        add(Part::IrisClose, k, Tab::Lens, blank, -1, !fishEye);
    }
    return all;
}

} // namespace

const std::vector<Element>& KeypadElements() {
    static const std::vector<Element> elements = BuildElements();
    return elements;
}

// Page 0 and numbers out of range give an empty list. Lens is left out because its buttons sit
// below the tabs, not in one.
std::vector<Tab> TabsOf(int page) {
    if (page <= 0 || page >= kCameraTypeCount) {
        return {};
    }
    std::vector<Tab> tabs{Tab::Manual, Tab::TourPreset};
    if (HasAutoPanTab(page)) {
        tabs.push_back(Tab::AutoPan);
    }
    if (page == kUltrakType) {
        tabs.push_back(Tab::Auto);
    }
    if (page == 4) {
        tabs.push_back(Tab::Track);
    }
    return tabs;
}

// The result isn't checked against TabsOf, so a caller has to look it up there.
Tab FirstTabOf(int page) {
    if (page == 10) {
        return Tab::AutoPan;
    }
    if (page == 12) {
        return Tab::TourPreset;
    }
    return page == 0 ? Tab::None : Tab::Manual;
}

} // namespace kxptz
