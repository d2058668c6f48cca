/*
 * Turns button presses, list choices, slider moves and picture clicks into PTZ commands, and
 * applies host reports to the state the widget shows. ShowControl picks the camera and its page
 * and asks the host for status, lists and speeds; the answers come in through NewCommand, which
 * accepts them for the shown camera alone. User actions end in Raise, which stamps the current
 * camera id on the command and hands it to the sink at once. The tour and auto pan flags are
 * shared by both directions, and UpdateRunButtons derives captions and enabled elements from them.
 * Changes to displayed state raise the revision counter.
 */
#include "controls/ptz/Keypad.h"

#include "client/hostcomm/PTZCommandCode.h"
#include "controls/ptz/DataText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>

namespace kxptz {

namespace {

constexpr int32_t Code(PTZCommandCode code) {
    return static_cast<int32_t>(code);
}

// Codes the command-name table has no name for.
constexpr int32_t kAutoIris2Code = 39;
constexpr int32_t kTrackOnCode = 130;
constexpr int32_t kTrackOffCode = 131;
constexpr int32_t kDayNightCode = 133;
constexpr int32_t kMenuCode = 134;

// Step, continuous (LAN) and stop codes of a direction or lens button.
struct MoveCodes {
    PTZCommandCode step;
    PTZCommandCode lan;
    PTZCommandCode stop;
};

// Doubles as the test for a move button. DirectionButton and LensButton dereference the result
// unchecked, so they rely on OnMoveButton having filtered the part first.
std::optional<MoveCodes> CodesOf(Part part) {
    using C = PTZCommandCode;
    switch (part) {
    case Part::Left: return MoveCodes{C::PANLEFT, C::PANLEFTLAN, C::STOPPANLEFT};
    case Part::Right: return MoveCodes{C::PANRIGHT, C::PANRIGHTLAN, C::STOPPANRIGHT};
    case Part::Up: return MoveCodes{C::TILTUP, C::TILTUPLAN, C::STOPTILTUP};
    case Part::Down: return MoveCodes{C::TILTDOWN, C::TILTDOWNLAN, C::STOPTILTDOWN};
    case Part::ZoomIn: return MoveCodes{C::ZOOMIN, C::ZOOMINLAN, C::STOPZOOMIN};
    case Part::ZoomOut: return MoveCodes{C::ZOOMOUT, C::ZOOMOUTLAN, C::STOPZOOMOUT};
    case Part::FocusNear: return MoveCodes{C::FOCUSNEAR, C::FOCUSNEARLAN, C::STOPFOCUSNEAR};
    case Part::FocusFar: return MoveCodes{C::FOCUSFAR, C::FOCUSFARLAN, C::STOPFOCUSFAR};
    case Part::IrisOpen: return MoveCodes{C::IRISOPEN, C::IRISOPENLAN, C::STOPIRISOPEN};
    case Part::IrisClose: return MoveCodes{C::IRISCLOSE, C::IRISCLOSELAN, C::STOPIRISCLOSE};
    default: return std::nullopt;
    }
}

bool IsDirection(Part part) {
    return part == Part::Left || part == Part::Right || part == Part::Up || part == Part::Down;
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one less:
    // -100 / 9 gives -11, and the floor is -12.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A Tag read as a number: the whole Tag must be a decimal number.
std::optional<int> TagNumber(std::string_view tag) {
    int value = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), value);
    // The end check refuses trailing text such as "9a"; from_chars itself refuses a leading blank
    // or plus sign.
    if (tag.empty() || error != std::errc() || end != tag.data() + tag.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool IsMoveButton(Part part) {
    return CodesOf(part).has_value();
}

std::string NameList::SelectedText() const {
    // An index outside the list reads as an empty name, so callers need no check of their own.
    return selected >= 0 && static_cast<size_t>(selected) < items.size() ? items[static_cast<size_t>(selected)]
                                                                        : std::string();
}

Keypad::Keypad(std::function<void(const Command&)> sink, std::function<void(std::chrono::milliseconds)> pause)
    : sink_(std::move(sink)), pause_(std::move(pause)) {
    if (!pause_) {
        // The default pause sleeps on the calling thread, so the user interface waits with it.
        pause_ = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    }
    const std::vector<Element>& elements = KeypadElements();
    enabled_.reserve(elements.size());
    for (const Element& e : elements) {
        // enabled_ runs parallel to KeypadElements(): the same index means the same element in
        // both, and Find returns that index.
        enabled_.push_back(e.startsEnabled);
    }
    // Until a camera is shown the last page lies in the control's area.
    pageLeft_.fill(kPageOutOfView);
    pageLeft_[kCameraTypeCount - 1] = kPageInView;
    runCaption_.fill(RunCaption::Run);
    panCaption_.fill(PanCaption::StartPan);
    panSpeed_.fill(50);
    tiltSpeed_.fill(50);
    sensormaticSpeed_.fill(0);
}

// --- Host calls ---

void Keypad::SetRealTimeControlMode(int32_t value) {
    realTime_ = value >= 1;
}

void Keypad::ShowControl(int32_t cameraId, int32_t devType) {
    // A refused id or type leaves the shown camera, its page and the run flags as they were.
    if (cameraId < 0 || cameraId > 64 || !IsCameraType(devType)) {
        return;
    }
    cameraType_ = devType;
    tourRunning_ = false;
    autoPanRunning_ = false;
    ShowPage(devType);
    // Showing the same camera again sends no queries and keeps its lists. The id starts at -1, so
    // the first accepted camera counts as new.
    if (cameraId != cameraId_) {
        // The id is set before the queries because Raise puts it in each command, and because a
        // sink that answers at once through NewCommand must already match it.
        cameraId_ = cameraId;
        // Only the lists of the new camera's page are emptied; the other pages keep theirs.
        tours_[static_cast<size_t>(devType)] = {};
        presets_[static_cast<size_t>(devType)] = {};
        ++revision_;
        using C = PTZCommandCode;
        for (const C query : {C::GETDEVICESTATUS, C::GETTOURLIST, C::GETPRESETLIST, C::GETTILTSPEED,
                              C::GETPANSPEED, C::GETSPEED, C::GETTOURNAME}) {
            Raise(Code(query));
        }
    }
    // The bare grid stays until a position is reported, stepped or clicked.
    if (devType == kPositionPageType) {
        DrawPositionGrid();
    }
}

void Keypad::NewCommand(int32_t cmd, int32_t id, std::string_view data) {
    // The type test also guards the page index below. Before a camera is shown the stored id is
    // -1, so a report for id -1 would pass the id test alone and index the arrays with -1.
    if (id != cameraId_ || cameraType_ == kNoCameraType || cmd < 50 || cmd >= 82) {
        return;
    }
    const size_t page = static_cast<size_t>(cameraType_);
    // A number that does not fit ends the report quietly.
    const auto number = [&] { return NumberInData(data); };
    using C = PTZCommandCode;
    switch (static_cast<C>(cmd)) {
    case C::MOVEPAN:
    case C::MOVETILT: {
        // The reported position is stored without limiting it to 0 to 100, which PositionStep has
        // to allow for.
        const std::optional<int32_t> value = number();
        if (!value) {
            return;
        }
        (cmd == Code(C::MOVEPAN) ? picture_.pan : picture_.tilt) = *value;
        DrawPosition();
        break;
    }
    case C::SETSPEED:
        // A number outside the slider range of 0 to 3 is refused by SetSlider, and both sliders
        // keep their values.
        if (const std::optional<int32_t> value = number()) {
            SetSensormaticSliders(*value);
        }
        break;
    case C::GETTOURLIST:
        FillList(tours_[page], data);
        break;
    case C::GETPRESETLIST:
        FillList(presets_[page], data);
        break;
    case C::GETTOURNAME:
    case C::SETTOURNAME:
        // "None" leaves the selected tour as it is; it does not clear the selection.
        if (data != "None") {
            SelectTour(data);
        }
        break;
    case C::SETPANSPEED:
    case C::SETTILTSPEED:
        // The report carries a speed in the camera's own units; SetSpeedSliders turns it into the
        // percentage the sliders hold.
        if (const std::optional<int32_t> value = number()) {
            SetSpeedSliders(cmd == Code(C::SETPANSPEED) ? Axis::Pan : Axis::Tilt, *value);
        }
        break;
    case C::SETDEVICESTATUS:
        if (const std::optional<int32_t> value = number()) {
            ApplyDeviceStatus(*value);
        }
        break;
    default:
        break;
    }
}

// --- Buttons ---

void Keypad::OnMoveButton(Part part, Press press) {
    if (IsDirection(part)) {
        DirectionButton(part, press);
    } else if (CodesOf(part)) {
        LensButton(part, press);
    }
}

void Keypad::DirectionButton(Part part, Press press) {
    const MoveCodes codes = *CodesOf(part);
    const int32_t t = cameraType_;
    if (t == kNoCameraType) {
        return;
    }
    if (t == kFishEyeType) {
        // Either mode: hold to move at the Manual tab's speed, release to stop.
        if (press == Press::Down) {
            const bool pan = part == Part::Left || part == Part::Right;
            // The pair is dereferenced unchecked, so the fish eye page must keep its entry in
            // SpeedSlidersOf. The first slider is enough because releasing either one copies its
            // value to the other.
            const int fishEyeSlider = SpeedSlidersOf(kFishEyeType)->first;
            const int speed = pan ? panSpeed_[static_cast<size_t>(fishEyeSlider)]
                                  : tiltSpeed_[static_cast<size_t>(fishEyeSlider)];
            // Pan and tilt have separate speeds, and the one for the pressed direction goes along
            // as text with a sign blank: 50 is sent as " 50".
            Raise(Code(codes.lan), WithSignBlank(speed));
        } else if (press == Press::Up) {
            Raise(Code(codes.stop));
        }
        return;
    }
    // One press arrives as down, up, click. In real-time mode down starts the movement, up stops
    // it and the click is ignored; otherwise the click alone counts, so one press gives one step.
    const bool steps = press == (realTime_ ? Press::Down : Press::Click);
    const bool stops = realTime_ && press == Press::Up;
    if (t == kIpCameraType) {
        if (steps) {
            // This type gets the kind of movement as the argument as well as in the code: "1" for
            // continuous, "0" for a step, and "2" with its single stop.
            Raise(Code(realTime_ ? codes.lan : codes.step), realTime_ ? "1" : "0");
        } else if (stops) {
            Raise(Code(codes.stop), "2");
        }
        return;
    }
    if (t == kPositionPageType) {
        if (steps) {
            // The position page sends a new absolute position in both modes, one unit per press,
            // in place of the step or continuous code.
            PositionStep(part);
        } else if (stops) {
            RaiseTwice(Code(codes.stop));
        }
        return;
    }
    if (steps) {
        Raise(Code(realTime_ ? codes.lan : codes.step));
    } else if (stops) {
        RaiseTwice(Code(codes.stop));
    }
}

void Keypad::LensButton(Part part, Press press) {
    const MoveCodes codes = *CodesOf(part);
    const bool zoom = part == Part::ZoomIn || part == Part::ZoomOut;
    switch (press) {
    case Press::Click:
        if (!realTime_) {
            Raise(Code(codes.step));
        }
        break;
    case Press::Down:
        // Fish eye zoom runs while the button is held in either mode; the other lens buttons do so
        // in real-time mode only.
        if (zoom && cameraType_ == kFishEyeType) {
            Raise(Code(codes.lan), "3");
        } else if (realTime_) {
            Raise(Code(codes.lan));
        }
        break;
    case Press::Up:
        if (zoom && cameraType_ == kFishEyeType) {
            Raise(Code(codes.stop), "0");
        } else if (realTime_) {
            // As with the direction buttons, the IP type gets one stop with "2" and the other
            // types get the stop twice.
            if (cameraType_ == kIpCameraType) {
                Raise(Code(codes.stop), "2");
            } else {
                RaiseTwice(Code(codes.stop));
            }
        }
        break;
    }
}

// Moves the stored position by one and sends the result. Left raises pan and Down raises tilt,
// matching OnPictureClick, where the left edge is pan 100 and the bottom edge is tilt 100.
void Keypad::PositionStep(Part part) {
    int32_t& pan = picture_.pan;
    int32_t& tilt = picture_.tilt;
    switch (part) {
    case Part::Left:
        // The test against the largest integer prevents signed overflow, since a report can set
        // any 32-bit value.
        if (pan != 100 && pan != std::numeric_limits<int32_t>::max()) {
            ++pan;
        }
        break;
    case Part::Right:
        if (pan != 0 && pan != std::numeric_limits<int32_t>::min()) {
            --pan;
        }
        break;
    case Part::Down:
        if (tilt != 100 && tilt != std::numeric_limits<int32_t>::max()) {
            ++tilt;
        }
        break;
    case Part::Up:
        if (tilt != 0 && tilt != std::numeric_limits<int32_t>::min()) {
            --tilt;
        }
        break;
    default:
        return;
    }
    const bool panMove = part == Part::Left || part == Part::Right;
    // The command goes out even when the value stayed at its end: Left at pan 100 sends "100"
    // again.
    Raise(Code(panMove ? PTZCommandCode::MOVEPAN : PTZCommandCode::MOVETILT), std::to_string(panMove ? pan : tilt));
    DrawPosition();
}

void Keypad::OnHome(std::string_view tag) {
    // This Home button has no code of its own: it sets the stored position to the middle and sends
    // both axes as ordinary moves. Tag "9" leaves the stored position alone and sends a home
    // command.
    if (tag == "0") {
        picture_.pan = 50;
        picture_.tilt = 50;
        DrawPosition();
        Raise(Code(PTZCommandCode::MOVEPAN), "50");
        Raise(Code(PTZCommandCode::MOVETILT), "50");
    } else if (tag == "9") {
        Raise(Code(PTZCommandCode::FINDHOME));
    }
}

void Keypad::OnAuxButton(Part part) {
    const int32_t t = cameraType_;
    // These buttons are checked against the shown camera's type, so a press for another type
    // raises nothing. Track On and Track Off have no such check.
    const bool ultrakOrIp = t == kUltrakType || t == kIpCameraType;
    switch (part) {
    case Part::AutoFocus:
        if (ultrakOrIp) {
            Raise(Code(PTZCommandCode::AUTOFOCUS));
        }
        break;
    case Part::AutoIris:
        if (ultrakOrIp) {
            Raise(Code(PTZCommandCode::AUTOIRIS));
        }
        break;
    case Part::AutoIris2:
    case Part::DayNight:
    case Part::Setup:
        if (t == kUltrakType) {
            Raise(part == Part::AutoIris2 ? kAutoIris2Code : part == Part::DayNight ? kDayNightCode : kMenuCode);
        }
        break;
    case Part::TrackOn:
        Raise(kTrackOnCode);
        break;
    case Part::TrackOff:
        Raise(kTrackOffCode);
        break;
    default:
        break;
    }
}

// --- Presets, tours, auto pan ---

void Keypad::OnGo(int page) {
    // The page indexes the preset lists, so it is checked first. With no preset selected the
    // command still goes out, with empty data.
    if (!IsCameraType(page)) {
        return;
    }
    Raise(Code(PTZCommandCode::FINDPRESET), TrimBlanks(presets_[static_cast<size_t>(page)].SelectedText()));
}

void Keypad::OnRun(int page) {
    if (!IsCameraType(page)) {
        return;
    }
    const NameList& tours = tours_[static_cast<size_t>(page)];
    // Leaving before the flag is flipped keeps the tour state unchanged when there is no tour to
    // name.
    if (tours.selected < 0) {
        return;
    }
    tourRunning_ = !tourRunning_;
    // Raise calls the sink directly, and a report delivered from there could change the flag; the
    // copy keeps the second command true to this press.
    const bool running = tourRunning_;
    // The tour name goes out before the status that starts or stops it.
    Raise(Code(PTZCommandCode::SETTOURNAME), TrimBlanks(tours.SelectedText()));
    Raise(Code(PTZCommandCode::SETDEVICESTATUS), running ? "1" : "0");
    UpdateRunButtons(cameraType_);
}

void Keypad::OnPan() {
    if (!HasAutoPanTab(cameraType_)) {
        return;
    }
    autoPanRunning_ = !autoPanRunning_;
    // The same numbers as ApplyDeviceStatus reads: "2" for auto pan running, "0" for nothing
    // running.
    Raise(Code(PTZCommandCode::SETDEVICESTATUS), autoPanRunning_ ? "2" : "0");
    UpdateRunButtons(cameraType_);
}

void Keypad::OnListSelected(Part part, int page, int item) {
    if (!IsCameraType(page) || (part != Part::Tour && part != Part::Preset)) {
        return;
    }
    NameList& list = (part == Part::Tour ? tours_ : presets_)[static_cast<size_t>(page)];
    // An item of -1 is allowed and clears the selection; the upper limit keeps the index inside
    // the list. No command is raised until Go or Run is pressed.
    if (item >= -1 && item < static_cast<int>(list.items.size())) {
        list.selected = item;
        ++revision_;
    }
}

void Keypad::FillList(NameList& list, std::string_view data) {
    list = {};
    ++revision_;
    if (data.empty()) {
        return;
    }
    list.items = SplitList(data);
    if (!list.items.empty()) {
        // The first name becomes the selection, so Go and Run have a name to send without the user
        // choosing one. Text without any semicolon gives no items and the selection stays -1.
        list.selected = 0;
    }
    // Needed after the list is filled because Go and Run are enabled according to whether their
    // lists hold items.
    UpdateRunButtons(cameraType_);
}

void Keypad::SelectTour(std::string_view name) {
    NameList& tours = tours_[static_cast<size_t>(cameraType_)];
    for (size_t i = 0; i < tours.items.size(); ++i) {
        // The comparison is exact, blanks included. With duplicate names the last one wins, and an
        // unknown name keeps the present selection.
        if (tours.items[i] == name) {
            tours.selected = static_cast<int>(i);
        }
    }
    ++revision_;
}

void Keypad::ApplyDeviceStatus(int32_t status) {
    switch (status) {
    case 0:
        tourRunning_ = false;
        autoPanRunning_ = false;
        break;
    case 1:
        tourRunning_ = true;
        autoPanRunning_ = false;
        break;
    case 2:
        tourRunning_ = false;
        autoPanRunning_ = true;
        break;
    // An unknown status keeps both flags, but the buttons are still refreshed from them.
    default:
        break;
    }
    UpdateRunButtons(cameraType_);
}

// Callers pass the shown camera's type, and they must: EnablePageControls works on cameraType_,
// not on this argument. In each branch it runs first, because it sets the whole page and would
// undo the exceptions made after it.
void Keypad::UpdateRunButtons(int32_t type) {
    if (!IsCameraType(type)) {
        return;
    }
    const size_t page = static_cast<size_t>(type);
    const bool autoPanTab = HasAutoPanTab(type);
    if (tourRunning_) {
        EnablePageControls(false);
        // Run is switched back on under its Stop caption, or the user could not end the tour from
        // the keypad.
        SetEnabled(Part::Run, type, true);
        runCaption_[page] = RunCaption::Stop;
        if (autoPanTab) {
            panCaption_[page] = PanCaption::StartPan;
            SetEnabled(Part::Pan, type, false);
        }
    } else if (!autoPanRunning_) {
        EnablePageControls(true);
        runCaption_[page] = RunCaption::Run;
        if (autoPanTab) {
            panCaption_[page] = PanCaption::StartPan;
        }
    } else {
        EnablePageControls(true);
        // During auto pan the page stays usable except for the buttons that pan sideways, start a
        // tour or go to a preset. Pan itself stays enabled so that it can stop the movement.
        for (const Part part : {Part::Right, Part::Left, Part::Run, Part::Go}) {
            SetEnabled(part, type, false);
        }
        runCaption_[page] = RunCaption::Run;
        if (autoPanTab) {
            panCaption_[page] = PanCaption::StopPan;
            SetEnabled(Part::Pan, type, true);
        }
    }
    ++revision_;
}

void Keypad::EnablePageControls(bool enable) {
    const std::vector<Element>& elements = KeypadElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::optional<int> tag = TagNumber(elements[i].tag);
        // Elements belong to the page by their Tag, not their index. Those without a numeric Tag
        // keep their state.
        if (tag && *tag == cameraType_) {
            enabled_[i] = enable;
        }
    }
    // Enabling the whole page also enabled Go and Run, so they are switched off again here when
    // their lists are empty. A camera type must be set, since it indexes both lists.
    if (enable) {
        const size_t page = static_cast<size_t>(cameraType_);
        SetEnabled(Part::Go, cameraType_, !presets_[page].items.empty());
        SetEnabled(Part::Run, cameraType_, !tours_[page].items.empty());
    }
}

void Keypad::SetEnabled(Part part, int index, bool enable) {
    const int element = Find(part, index);
    // A page may lack the part asked for; the request is then ignored.
    if (element >= 0) {
        enabled_[static_cast<size_t>(element)] = enable;
    }
}

int Keypad::Find(Part part, int index) const {
    const std::vector<Element>& elements = KeypadElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        // The first match wins, so part and index together should name one element.
        if (elements[i].part == part && elements[i].index == index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Keypad::IsEnabled(Part part, int index) const {
    const int element = Find(part, index);
    // An element that does not exist reads as disabled.
    return element >= 0 && enabled_[static_cast<size_t>(element)];
}

// --- Pages and sliders ---

void Keypad::ShowPage(int32_t type) {
    for (int i = 0; i < kCameraTypeCount; ++i) {
        pageLeft_[static_cast<size_t>(i)] = i == type ? kPageInView : kPageOutOfView;
    }
    ++revision_;
}

std::pair<int, int> Keypad::SliderRange(Part part) {
    // Pan and tilt sliders start at 1, so a value of 0 percent is refused by SetSlider.
    return part == Part::Speed ? std::pair{0, 3} : std::pair{1, 100};
}

int Keypad::SliderValue(Part part, int element) const {
    if (part == Part::Speed) {
        return element >= 0 && element < 2 ? sensormaticSpeed_[static_cast<size_t>(element)] : 0;
    }
    if (element < 0 || element >= kSpeedSliderCount) {
        return 0;
    }
    return (part == Part::PanSpeed ? panSpeed_ : tiltSpeed_)[static_cast<size_t>(element)];
}

bool Keypad::SetSlider(Part part, int element, int value) {
    const auto [low, high] = SliderRange(part);
    // Values outside the range are refused, not clamped, and the slider keeps its old value.
    if (value < low || value > high) {
        return false;
    }
    if (part == Part::Speed) {
        if (element < 0 || element >= 2) {
            return false;
        }
        sensormaticSpeed_[static_cast<size_t>(element)] = value;
    } else {
        if (element < 0 || element >= kSpeedSliderCount) {
            return false;
        }
        (part == Part::PanSpeed ? panSpeed_ : tiltSpeed_)[static_cast<size_t>(element)] = value;
    }
    ++revision_;
    return true;
}

bool Keypad::SetSpeedSliders(Axis axis, int32_t speed) {
    const std::optional<SliderPair> pair = SpeedSlidersOf(cameraType_);
    // A page without speed sliders has nothing to set, which counts as success.
    if (!pair) {
        return true;
    }
    const Part part = axis == Axis::Pan ? Part::PanSpeed : Part::TiltSpeed;
    const int percent = SpeedToPercent(cameraType_, speed);
    // A speed of 0 converts to 0 percent, below the lowest slider value, so neither slider moves.
    if (!SetSlider(part, pair->first, percent)) {
        return false;
    }
    // The slider on the Auto Pan tab gets the same percentage, so both tabs show one speed.
    return pair->second < 0 || SetSlider(part, pair->second, percent);
}

bool Keypad::SetSensormaticSliders(int32_t value) {
    return SetSlider(Part::Speed, 0, value) && SetSlider(Part::Speed, 1, value);
}

void Keypad::OnSliderMoved(Part part, int element, int value) {
    SetSlider(part, element, value);
}

void Keypad::OnSliderReleased(Part part, int element, int value) {
    if (!SetSlider(part, element, value)) {
        return;
    }
    if (part == Part::Speed) {
        // SetSlider has already limited the element to 0 or 1, so this names the other slider of
        // the two.
        SetSlider(Part::Speed, 1 - element, value);
        Raise(Code(PTZCommandCode::SETSPEED), std::to_string(value));
        return;
    }
    if (part != Part::PanSpeed && part != Part::TiltSpeed) {
        return;
    }
    // The partner is looked up by the slider's own page, while the speed further down uses the
    // shown camera's type.
    const int32_t page = PageOfSpeedSlider(element);
    const std::optional<SliderPair> pair = SpeedSlidersOf(page);
    if (!pair) {
        return;
    }
    // On a page with one slider the partner is -1 and the copy is skipped.
    const int other = pair->first == element ? pair->second : pair->first;
    if (other >= 0) {
        SetSlider(part, other, value);
    }
    // Nothing is raised before a camera is shown, for pages without a speed
    // range, or for the fish eye (its speed travels with each move).
    const int32_t t = cameraType_;
    if (t == kNoCameraType || t == kFishEyeType || !SpeedSlidersOf(t)) {
        return;
    }
    // The slider keeps the percentage and the command carries the camera's units: if max - min
    // were 64, 50 percent would be sent as 32.
    const int32_t speed = PercentToSpeed(t, value);
    Raise(Code(part == Part::PanSpeed ? PTZCommandCode::SETPANSPEED : PTZCommandCode::SETTILTSPEED),
          std::to_string(speed));
}

// --- Position picture ---

void Keypad::OnPictureDown(double x, double y) {
    const auto whole = [](double v) {
        const double r = std::nearbyint(v);
        // The limit keeps the conversion to an integer defined for huge coordinates, and leaves
        // OnPictureClick results that fit in 32 bits: 1e9 x 10 / 9 is about 1.11e9.
        return static_cast<int32_t>(std::clamp(r, -1.0e9, 1.0e9));
    };
    lastPointerX_ = whole(x);
    lastPointerY_ = whole(y);
}

// Uses the point stored by OnPictureDown, so that call must come first; without it the point is
// (0, 0), which gives pan 100 and tilt 0. The factor 100 / 180 is reduced to 5 / 9: x = 45 gives
// 135 x 5 / 9 = 75. A point right of the picture gives a negative pan: x = 200 gives -12.
void Keypad::OnPictureClick() {
    // floor((1 - x / 180) x 100) and floor(y / 90 x 100), in exact arithmetic.
    picture_.pan = static_cast<int32_t>(FloorDiv((180 - int64_t{lastPointerX_}) * 5, 9));
    // 100 / 90 is reduced to 10 / 9, so y = 45 gives 50.
    picture_.tilt = static_cast<int32_t>(FloorDiv(int64_t{lastPointerY_} * 10, 9));
    Raise(Code(PTZCommandCode::MOVETILT), std::to_string(picture_.tilt));
    Raise(Code(PTZCommandCode::MOVEPAN), std::to_string(picture_.pan));
    DrawPosition();
}

void Keypad::DrawPositionGrid() {
    picture_.showsPosition = false;
    // The counter goes up even when the grid was already showing, so a view that compares it will
    // paint again.
    ++picture_.drawings;
    ++revision_;
}

void Keypad::DrawPosition() {
    picture_.showsPosition = true;
    ++picture_.drawings;
    ++revision_;
}

// --- Events ---

void Keypad::Raise(int32_t code, std::string data) {
    // Without a sink commands are dropped, while the keypad's own state still changes.
    if (sink_) {
        sink_(Command{code, cameraId_, std::move(data)});
    }
}

void Keypad::RaiseTwice(int32_t code) {
    Raise(code);
    // The calling thread is held for the 25 milliseconds between the two stops, so both are out
    // before the button handler returns.
    pause_(kTwiceWait);
    Raise(code);
}

} // namespace kxptz
