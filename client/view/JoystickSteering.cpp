/*
 * Turns joystick axis positions into PTZ commands by comparing each event with what was last sent
 * to the same camera window. OnJoystickMove asks the target source for a window, runs
 * SteerJoystick on that window's stored state, then hands the resulting commands to the sender in
 * order. SteerJoystick limits the axes, fills in the speed range on first use and lets SteerMove
 * and SteerZoom append commands and update the state. ClearAll resets the states, so the next
 * event starts from stopped axes and looks the range up again.
 */
#include "client/view/JoystickSteering.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kAxisLimit = 1000;
constexpr int32_t kDeadZone = 100;
constexpr int32_t kSpeedSpan = 800;

int Speed(int32_t magnitude, const JoystickAxisState& s) {
    // With a top speed of 127, a deflection of 550 gives 450 * 127 / 800 = 71. The top speed is
    // reached at 900, so the last 100 units of travel are capped by the next line.
    const int speed = static_cast<int>((magnitude - kDeadZone) * s.topSpeed / kSpeedSpan);
    return std::max(std::min(speed, s.topSpeed), s.minSpeed);
}

// Pan and tilt: a speed and a direction while deflected, both stops once back.
void SteerMove(int& last, int32_t v, int32_t speedCode, int32_t positiveCode, int32_t negativeCode,
               int32_t stopA, int32_t stopB, bool reverse, const JoystickAxisState& s,
               std::vector<PtzCommand>& out) {
    const int32_t magnitude = std::abs(v);
    if (magnitude > kDeadZone) {
        const int speed = Speed(magnitude, s);
        const int signedSpeed = v < 0 ? -speed : speed;
        // The sign is part of the comparison, so a reversal at equal speed is still sent, while
        // repeated events at one speed add nothing.
        if (signedSpeed != last) {
            last = signedSpeed;
            out.push_back({speedCode, std::to_string(speed)});
            const bool positive = signedSpeed > 0;
            out.push_back({(positive != reverse) ? positiveCode : negativeCode, {}});
        }
    } else if (last != 0) {
        out.push_back({stopA, {}});
        out.push_back({stopB, {}});
        last = 0;
    }
}

void SteerZoom(int& last, int32_t v, std::vector<PtzCommand>& out) {
    if (std::abs(v) > kDeadZone) {
        const int direction = v < 0 ? -1 : 1;
        if (direction != last) {
            last = direction;
            out.push_back({direction > 0 ? PTZ_ZOOMINLAN : PTZ_ZOOMOUTLAN, {}});
        }
    } else if (last != 0) {
        out.push_back({PTZ_STOPZOOMIN, {}});
        out.push_back({PTZ_STOPZOOMOUT, {}});
        last = 0;
    }
}

} // namespace

void GetPTZSpeedRange(int protocol, int& minSpeed, int& topSpeed) {
    struct Range {
        int protocol, minSpeed, topSpeed;
    };
    static constexpr Range kRanges[] = {{1, 1, 127}, {2, 1, 31},  {3, 1, 3},  {4, 1, 63},
                                        {5, 1, 15},  {6, 1, 112}, {7, 1, 20}, {9, 0, 7}};
    minSpeed = 0;
    topSpeed = 10;
    for (const Range& r : kRanges) {
        if (r.protocol == protocol) {
            minSpeed = r.minSpeed;
            topSpeed = r.topSpeed;
        }
    }
}

std::vector<PtzCommand> SteerJoystick(JoystickAxisState& state, const JoystickOptions& options, int32_t x,
                                      int32_t y, int32_t z) {
    // Clamping first also keeps the later std::abs calls away from the smallest int32_t, which has
    // no positive counterpart.
    x = std::clamp(x, -kAxisLimit, kAxisLimit);
    y = std::clamp(y, -kAxisLimit, kAxisLimit);
    z = std::clamp(z, -kAxisLimit, kAxisLimit);
    // Both zero marks a state not used since it was cleared. The range then stays, so another
    // protocol for this window takes effect only after ClearAll.
    if (state.minSpeed == 0 && state.topSpeed == 0) {
        GetPTZSpeedRange(options.protocol, state.minSpeed, state.topSpeed);
    }
    std::vector<PtzCommand> out;
    // Must be tested before the axes are steered, since steering changes these values. It is added
    // even when the event stays inside the dead zone.
    if (state.lastPan == 0 && state.lastTilt == 0 && state.lastZoom == 0) {
        out.push_back({PTZ_SETDEVICESTATUS, "0"});
    }
    const auto pan = [&] {
        SteerMove(state.lastPan, x, PTZ_SETPANSPEED, PTZ_PANRIGHTLAN, PTZ_PANLEFTLAN, PTZ_STOPPANLEFT,
                  PTZ_STOPPANRIGHT, options.reversePan, state, out);
    };
    const auto tilt = [&] {
        SteerMove(state.lastTilt, y, PTZ_SETTILTSPEED, PTZ_TILTDOWNLAN, PTZ_TILTUPLAN, PTZ_STOPTILTUP,
                  PTZ_STOPTILTDOWN, options.reverseTilt, state, out);
    };
    const auto zoom = [&] { SteerZoom(state.lastZoom, z, out); };
    const int32_t ax = std::abs(x);
    const int32_t ay = std::abs(y);
    const int32_t az = std::abs(z);
    // Ties favour pan, then tilt: x = 500, y = 500, z = 0 runs zoom, tilt, pan.
    if (ax >= ay && ax >= az) {
        zoom();
        tilt();
        pan();
    } else if (ay >= ax && ay >= az) {
        zoom();
        pan();
        tilt();
    } else {
        pan();
        tilt();
        zoom();
    }
    return out;
}

CJoystickSteering::CJoystickSteering(TargetSource target, Sender send)
    : m_target(std::move(target)), m_send(std::move(send)) {}

void CJoystickSteering::OnJoystickMove(int32_t x, int32_t y, int32_t z) {
    const std::optional<Target> target = m_target ? m_target() : std::nullopt;
    if (!target || target->window < 0 || target->window >= kWindows) {
        return;
    }
    std::vector<PtzCommand> commands;
    {
        // The mutex is not recursive; ending its scope before sending lets a sender call State or
        // ClearAll without deadlock.
        std::lock_guard lock(m_lock);
        commands = SteerJoystick(m_states[static_cast<size_t>(target->window)], target->options, x, y, z);
    }
    if (m_send) {
        for (const PtzCommand& c : commands) {
            m_send(c.code, target->window, c.text);
        }
    }
}

void CJoystickSteering::ClearAll() {
    std::lock_guard lock(m_lock);
    m_states.fill({});
}

JoystickAxisState CJoystickSteering::State(int window) const {
    std::lock_guard lock(m_lock);
    return window >= 0 && window < kWindows ? m_states[static_cast<size_t>(window)] : JoystickAxisState{};
}
