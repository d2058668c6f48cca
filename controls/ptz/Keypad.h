#pragma once

#include "controls/ptz/CameraTypes.h"
#include "controls/ptz/KeypadLayout.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keypad's rules without a window: the selected camera, what every
// button, list, slider and picture click raises, the reports of the DVR host,
// and the state of every element the widget shows. Single-threaded: the
// control's user-interface thread calls everything and hears every command.
namespace kxptz {

// A PTZ command as the keypad raises it: code, camera id, text argument.
struct Command {
    int32_t code;
    int32_t id;
    std::string data;
    bool operator==(const Command&) const = default;
};

enum class Press { Click, Down, Up };

// Direction and lens buttons: the ones with step, continuous and stop codes.
bool IsMoveButton(Part part);
enum class Axis { Pan, Tilt };
enum class RunCaption { Run, Stop };
enum class PanCaption { StartPan, StopPan };

// A drop-down list of names and its selected item (-1 for none).
struct NameList {
    std::vector<std::string> items;
    int selected = -1;
    std::string SelectedText() const;
};

// What the position picture shows: the bare grid, or the grid with the
// camera's position.
struct PictureState {
    bool showsPosition = false;
    int32_t pan = 50;
    int32_t tilt = 50;
    // Counts redraws, so a view knows when to paint again.
    uint64_t drawings = 0;
};

class Keypad {
public:
    // The wait between the two stops of a "twice" command.
    static constexpr std::chrono::milliseconds kTwiceWait{25};

    // sink hears every command, in order. pause blocks for the given time
    // (the real wait unless a test hands its own).
    explicit Keypad(std::function<void(const Command&)> sink,
                    std::function<void(std::chrono::milliseconds)> pause = {});

    // --- What the host calls ---
    void SetRealTimeControlMode(int32_t value);
    void ShowControl(int32_t cameraId, int32_t devType);
    void NewCommand(int32_t cmd, int32_t id, std::string_view data);

    // --- What the user does ---
    // Direction and lens buttons: press, release and click, in that order.
    void OnMoveButton(Part part, Press press);
    // Home: decided by the Tag of the button pressed.
    void OnHome(std::string_view tag);
    // Auto Focus, Auto Iris (both), Day/Night, Menu, Track On/Off.
    void OnAuxButton(Part part);
    void OnGo(int page);
    void OnRun(int page);
    void OnPan();
    void OnPictureDown(double x, double y);
    void OnPictureClick();
    // A slider moved without a release (dragging, keys): the value only.
    void OnSliderMoved(Part part, int element, int value);
    // The left button released a slider at value.
    void OnSliderReleased(Part part, int element, int value);
    void OnListSelected(Part part, int page, int item);

    // --- State ---
    int32_t CurrentCameraId() const { return cameraId_; }
    int32_t CurrentCameraType() const { return cameraType_; }
    bool RealTimeMode() const { return realTime_; }
    int32_t PanPosition() const { return picture_.pan; }
    int32_t TiltPosition() const { return picture_.tilt; }
    int32_t LastPointerX() const { return lastPointerX_; }
    int32_t LastPointerY() const { return lastPointerY_; }
    bool AutoPanRunning() const { return autoPanRunning_; }
    bool TourRunning() const { return tourRunning_; }

    // Every element of the pages (KeypadElements' order) and whether it is enabled.
    const std::vector<Element>& Elements() const { return KeypadElements(); }
    bool IsEnabled(size_t element) const { return enabled_[element]; }
    // The element of array `part` with `index`, or -1.
    int Find(Part part, int index) const;
    bool IsEnabled(Part part, int index) const;

    int PageLeft(int page) const { return pageLeft_[static_cast<size_t>(page)]; }
    const NameList& Presets(int page) const { return presets_[static_cast<size_t>(page)]; }
    const NameList& Tours(int page) const { return tours_[static_cast<size_t>(page)]; }
    RunCaption RunCaptionOf(int page) const { return runCaption_[static_cast<size_t>(page)]; }
    PanCaption PanCaptionOf(int page) const { return panCaption_[static_cast<size_t>(page)]; }
    // Slider values: SldPanSpeed / SldTiltSpeed by element (1..100), sldSpeed (0..3).
    int SliderValue(Part part, int element) const;
    static std::pair<int, int> SliderRange(Part part);
    const PictureState& Picture() const { return picture_; }
    // Counts every change of what the widget shows.
    uint64_t Revision() const { return revision_; }

private:
    void Raise(int32_t code, std::string data = {});
    void RaiseTwice(int32_t code);
    void ShowPage(int32_t type);
    void DrawPositionGrid();
    void DrawPosition();
    void PositionStep(Part part);
    void DirectionButton(Part part, Press press);
    void LensButton(Part part, Press press);
    // Sets the speed sliders; false when the value is outside their range.
    bool SetSpeedSliders(Axis axis, int32_t speed);
    bool SetSensormaticSliders(int32_t value);
    bool SetSlider(Part part, int element, int value);
    void FillList(NameList& list, std::string_view data);
    void SelectTour(std::string_view name);
    void ApplyDeviceStatus(int32_t status);
    void UpdateRunButtons(int32_t type);
    void EnablePageControls(bool enable);
    void SetEnabled(Part part, int index, bool enable);

    std::function<void(const Command&)> sink_;
    std::function<void(std::chrono::milliseconds)> pause_;

    int32_t cameraId_ = -1;
    int32_t cameraType_ = kNoCameraType;
    bool realTime_ = false;
    int32_t lastPointerX_ = 0;
    int32_t lastPointerY_ = 0;
    bool autoPanRunning_ = false;
    bool tourRunning_ = false;

    std::vector<bool> enabled_;
    std::array<int, kCameraTypeCount> pageLeft_{};
    std::array<NameList, kCameraTypeCount> presets_{};
    std::array<NameList, kCameraTypeCount> tours_{};
    std::array<RunCaption, kCameraTypeCount> runCaption_{};
    std::array<PanCaption, kCameraTypeCount> panCaption_{};
    std::array<int, kSpeedSliderCount> panSpeed_{};
    std::array<int, kSpeedSliderCount> tiltSpeed_{};
    std::array<int, 2> sensormaticSpeed_{};
    PictureState picture_;
    uint64_t revision_ = 0;
};

} // namespace kxptz
