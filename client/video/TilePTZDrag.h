#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The mouse and key handling of a full-screen tile as rules without windows:
// a left-button drag over a PTZ camera pans or tilts it with a speed that
// grows with the distance dragged, the same drag on a fisheye camera moves the
// tile's dewarped view, the wheel and the keys X and Z zoom. Each input gives
// the effects the tile window carries out, in order. Ticks are milliseconds
// of a monotonic 64-bit clock. User-interface thread only.
class CTilePTZDrag {
public:
    // PTZ command codes the tile sends.
    static constexpr int kSetPanSpeed = 66;
    static constexpr int kSetTiltSpeed = 67;
    static constexpr int kPanLeft = 70;
    static constexpr int kPanRight = 71;
    static constexpr int kTiltUp = 72;
    static constexpr int kTiltDown = 73;
    static constexpr int kZoomIn = 74;
    static constexpr int kZoomOut = 75;
    static constexpr int kSetDeviceStatus = 81;
    static constexpr int kStopPanLeft = 101;
    static constexpr int kStopPanRight = 102;
    static constexpr int kStopTiltUp = 103;
    static constexpr int kStopTiltDown = 104;
    static constexpr int kStopZoomIn = 105;
    static constexpr int kStopZoomOut = 106;
    // The protocol whose cameras take the direction again on every move.
    static constexpr int kRepeatingProtocol = 9;
    // A drag starts only this long after the press.
    static constexpr uint64_t kArmDelayMs = 100;
    static constexpr int kDeadZone = 5;
    static constexpr unsigned kFisheyeTimer = 1807;
    static constexpr uint32_t kFisheyePeriodMs = 50;
    static constexpr int kKeyX = 'X';
    static constexpr int kKeyZ = 'Z';

    struct Effect {
        enum class Kind {
            SendPTZ,      // code, text
            SendFisheye,  // code = view command, value = speed (then the tile is drawn)
            SetCursor,    // value = cursor resource, 0 the standard arrow
            Capture,      // value 1 capture the mouse, 0 release it
            FisheyeTimer, // value 1 start timer 1807 at 50 ms, 0 stop it
        };
        Kind kind;
        int code = 0;
        int value = 0;
        std::string text;
        bool operator==(const Effect&) const = default;
    };
    using Effects = std::vector<Effect>;

    // What a move needs to know of the tile's camera window.
    struct Camera {
        bool ptzCapable = false;
        // A fisheye camera steered by dewarping (nothing goes to its host).
        bool fisheye = false;
        // The omni-camera view is active (the timer repeats only for it).
        bool omniActive = false;
        int protocol = 0;
        int minSpeed = 0;
        int maxSpeed = 0;
    };
    struct Settings {
        bool reversePan = false;
        bool reverseTilt = false;
    };

    // Left button down at (x, y): arms a drag on a PTZ-capable camera unless
    // the desk runs in touch-screen mode.
    Effects LeftDown(int x, int y, uint64_t tick, bool ptzCapable, bool touchScreen);
    // A mouse move with onlyLeft = the left button alone is held.
    Effects Move(int x, int y, uint64_t tick, bool onlyLeft, const Camera& camera, const Settings& settings,
                 int clientWidth, int clientHeight);
    Effects LeftUp();
    // Timer 1807.
    Effects Timer(bool omniActive);
    // The wheel over the tile, or (fromOwner) over the owner's margins, where
    // the PTZ zoom needs the middle button held on this tile.
    Effects Wheel(int delta, const Camera& camera, bool fromOwner);
    Effects MiddleDown(bool ptzCapable);
    Effects MiddleUp(bool ptzCapable);
    // A key message (virtual key code) while the tile is selected.
    Effects Key(bool down, int virtualKey);

    bool IsArmed() const { return m_startTick.has_value(); }
    bool IsDragging() const { return m_bStarted; }
    bool IsButtonHeld() const { return m_bButtonHeld; }
    bool IsFisheyeTimerRunning() const { return m_bFisheyeTimer; }
    int Axis() const { return m_nAxis; }

private:
    void Send(Effects& out, int code, std::string text = {}) const;

    int m_startX = 0;
    int m_startY = 0;
    std::optional<uint64_t> m_startTick;
    bool m_bStarted = false;
    bool m_bButtonHeld = false;
    bool m_bMiddleSteering = false;
    int m_nAxis = 0; // 0 none, 1 pan, 2 tilt
    int m_nLastPanSpeed = 0;
    int m_nLastTiltSpeed = 0;
    int m_nLastPanBits = 0;
    int m_nLastTiltBits = 0;
    int m_nFisheyeCommand = 0;
    int m_nFisheyeSpeed = 0;
    bool m_bFisheyeTimer = false;
};
