// Feeds arbitrary host reports (any code, camera and text) mixed with host
// calls and keypad input to the keypad's rules. The host passes on what DVR
// hosts send, so the text and numbers are outside input. The state must stay
// in its ranges whatever arrives.
#include "controls/ptz/Keypad.h"

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return static_cast<int32_t>(v);
    }
    // A small number most of the time, so that the checks pass often.
    int32_t Small(int32_t low, int32_t high) {
        const uint8_t b = Byte();
        return (b & 0x80) ? Int() : low + static_cast<int32_t>(b) % (high - low + 1);
    }
    std::string Text() {
        const size_t length = Byte();
        std::string text;
        while (text.size() < length && at_ < size_) {
            text.push_back(static_cast<char>(data_[at_++]));
        }
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Check(bool ok, int line = __builtin_LINE()) {
    if (!ok) {
        std::fprintf(stderr, "keypad state check at line %d failed\n", line);
        std::abort();
    }
}

void CheckState(const kxptz::Keypad& k) {
    using namespace kxptz;
    Check(k.CurrentCameraType() >= -1 && k.CurrentCameraType() < kCameraTypeCount);
    Check(k.CurrentCameraId() >= -1 && k.CurrentCameraId() <= 64);
    int inView = 0;
    for (int page = 0; page < kCameraTypeCount; ++page) {
        Check(k.PageLeft(page) == kPageInView || k.PageLeft(page) == kPageOutOfView);
        inView += k.PageLeft(page) == kPageInView ? 1 : 0;
        for (const NameList* list : {&k.Presets(page), &k.Tours(page)}) {
            Check(list->selected >= -1 && list->selected < static_cast<int>(list->items.size()));
        }
    }
    Check(inView == 1);
    for (int s = 0; s < kSpeedSliderCount; ++s) {
        for (const Part part : {Part::PanSpeed, Part::TiltSpeed}) {
            const int v = k.SliderValue(part, s);
            Check(v >= 1 && v <= 100);
        }
    }
    for (int s = 0; s < 2; ++s) {
        const int v = k.SliderValue(Part::Speed, s);
        Check(v >= 0 && v <= 3);
    }
}

const kxptz::Part kButtons[] = {kxptz::Part::Left,      kxptz::Part::Right,    kxptz::Part::Up,
                                kxptz::Part::Down,      kxptz::Part::ZoomIn,   kxptz::Part::ZoomOut,
                                kxptz::Part::FocusNear, kxptz::Part::FocusFar, kxptz::Part::IrisOpen,
                                kxptz::Part::IrisClose};
const kxptz::Part kAux[] = {kxptz::Part::AutoFocus, kxptz::Part::AutoIris, kxptz::Part::AutoIris2,
                            kxptz::Part::DayNight,  kxptz::Part::Setup,    kxptz::Part::TrackOn,
                            kxptz::Part::TrackOff};
const kxptz::Part kSliders[] = {kxptz::Part::PanSpeed, kxptz::Part::TiltSpeed, kxptz::Part::Speed};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kxptz;
    size_t raised = 0;
    Keypad keypad([&](const Command& c) { raised += c.data.size() + 1; }, [](std::chrono::milliseconds) {});
    Reader in(data, size);
    for (int step = 0; step < 256 && !in.Empty(); ++step) {
        const uint8_t op = in.Byte();
        switch (op % 12) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Mostly reports: any code, the shown camera or another, any text.
            const int32_t cmd = in.Small(45, 85);
            const int32_t id = (in.Byte() & 1) ? keypad.CurrentCameraId() : in.Int();
            const std::string text = in.Text();
            keypad.NewCommand(cmd, id, text);
            break;
        }
        case 4:
            keypad.ShowControl(in.Small(-1, 66), in.Small(-1, 13));
            break;
        case 5:
            keypad.SetRealTimeControlMode(in.Int());
            break;
        case 6:
            keypad.OnMoveButton(kButtons[in.Byte() % std::size(kButtons)], static_cast<Press>(in.Byte() % 3));
            break;
        case 7:
            keypad.OnAuxButton(kAux[in.Byte() % std::size(kAux)]);
            keypad.OnHome(in.Text());
            break;
        case 8: {
            const int page = in.Small(-1, 13);
            switch (in.Byte() % 3) {
            case 0: keypad.OnGo(page); break;
            case 1: keypad.OnRun(page); break;
            default: keypad.OnPan(); break;
            }
            break;
        }
        case 9:
            keypad.OnPictureDown(static_cast<double>(in.Int()) / 16.0, static_cast<double>(in.Int()) / 16.0);
            keypad.OnPictureClick();
            break;
        case 10: {
            const Part part = kSliders[in.Byte() % std::size(kSliders)];
            const int element = in.Small(-1, 19);
            const int value = in.Small(-1, 101);
            if (in.Byte() & 1) {
                keypad.OnSliderReleased(part, element, value);
            } else {
                keypad.OnSliderMoved(part, element, value);
            }
            break;
        }
        default:
            keypad.OnListSelected((in.Byte() & 1) ? Part::Tour : Part::Preset, in.Small(-1, 13), in.Small(-2, 8));
            break;
        }
        CheckState(keypad);
    }
    return raised == SIZE_MAX ? 1 : 0;
}
