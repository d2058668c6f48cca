#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// PTZ command codes the joystick sends (the PTZ command table's numbers).
enum JoystickPtzCode : int32_t {
    PTZ_SETPANSPEED = 66,
    PTZ_SETTILTSPEED = 67,
    PTZ_PANLEFTLAN = 70,
    PTZ_PANRIGHTLAN = 71,
    PTZ_TILTUPLAN = 72,
    PTZ_TILTDOWNLAN = 73,
    PTZ_ZOOMINLAN = 74,
    PTZ_ZOOMOUTLAN = 75,
    PTZ_SETDEVICESTATUS = 81,
    PTZ_STOPPANLEFT = 101,
    PTZ_STOPPANRIGHT = 102,
    PTZ_STOPTILTUP = 103,
    PTZ_STOPTILTDOWN = 104,
    PTZ_STOPZOOMIN = 105,
    PTZ_STOPZOOMOUT = 106,
};

// The slowest and the top speed of a PTZ protocol (by its number), shared by
// every way of steering a camera.
void GetPTZSpeedRange(int protocol, int& minSpeed, int& topSpeed);

struct PtzCommand {
    int32_t code = 0;
    std::string text;
    bool operator==(const PtzCommand&) const = default;
};

// What the joystick last sent to one camera window.
struct JoystickAxisState {
    int lastPan = 0;  // signed speed, 0 stopped
    int lastTilt = 0; // signed speed, 0 stopped
    int lastZoom = 0; // -1 out, 0 stopped, +1 in
    int minSpeed = 0;
    int topSpeed = 0;
};

struct JoystickOptions {
    int protocol = 0;
    bool reversePan = false;  // "ReverseOnScreenPanDirection"
    bool reverseTilt = false; // "ReverseOnScreenTiltDirection"
};

// One axis event (each axis -1000..1000; values beyond are clamped) for a
// camera in `state`: the PTZ commands to send, in order. Only changes are
// sent; the axis with the largest deflection comes last.
std::vector<PtzCommand> SteerJoystick(JoystickAxisState& state, const JoystickOptions& options, int32_t x,
                                      int32_t y, int32_t z);

// The joystick steering of the status window: each axis event steers the
// camera of the big window through the PTZ page. The per-window states are
// cleared on every connection request. Events arrive on the user-interface
// thread; the lock guards the states alone and is not held while sending.
class CJoystickSteering {
public:
    struct Target {
        int window = -1;
        JoystickOptions options;
    };
    // The camera window to steer now; none when the big window shows no
    // camera that can be steered.
    using TargetSource = std::function<std::optional<Target>()>;
    using Sender = std::function<void(int32_t code, int window, const std::string& text)>;

    CJoystickSteering(TargetSource target, Sender send);

    void OnJoystickMove(int32_t x, int32_t y, int32_t z);
    void ClearAll();
    JoystickAxisState State(int window) const;

    static constexpr int kWindows = 64;

private:
    TargetSource m_target;
    Sender m_send;
    mutable std::mutex m_lock;
    std::array<JoystickAxisState, kWindows> m_states{};
};
