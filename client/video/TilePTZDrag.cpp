/*
 * Turns mouse, wheel and key events on a tile into lists of effects, such as camera commands,
 * cursor changes and mouse capture, which the caller carries out in order. LeftDown arms a drag,
 * Move starts and steers it once a delay and a dead zone are passed, and LeftUp ends it and clears
 * the state. Fisheye cameras get view steps that Timer repeats, while other cameras get speed,
 * direction and stop commands, sent mostly when something changes.
 */
#include "client/video/TilePTZDrag.h"

#include "client/video/FisheyeDrag.h"

#include <algorithm>
#include <cstdlib>

using Kind = CTilePTZDrag::Effect::Kind;

void CTilePTZDrag::Send(Effects& out, int code, std::string text) const {
    out.push_back({Kind::SendPTZ, code, 0, std::move(text)});
}

CTilePTZDrag::Effects CTilePTZDrag::LeftDown(int x, int y, uint64_t tick, bool ptzCapable, bool touchScreen) {
    Effects out;
    if (ptzCapable && !touchScreen) {
        m_startX = x;
        m_startY = y;
        m_startTick = tick;
        m_bButtonHeld = true;
        out.push_back({Kind::SetCursor, 0, fisheye::kCursorNeutral, {}});
    }
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::Move(int x, int y, uint64_t tick, bool onlyLeft, const Camera& camera,
                                         const Settings& settings, int clientWidth, int clientHeight) {
    Effects out;
    // An empty start tick means that no press armed the drag. The delay keeps a short click from
    // moving the camera.
    if (!onlyLeft || !camera.ptzCapable || !m_startTick || tick <= *m_startTick + kArmDelayMs) {
        return out;
    }
    const int dx = m_startX - x;
    const int dy = m_startY - y;
    // Leaving the dead zone on one axis is enough. The size check also protects the divisions by
    // width and height further down.
    if ((std::abs(dx) < kDeadZone && std::abs(dy) < kDeadZone) || clientWidth <= 0 || clientHeight <= 0) {
        return out;
    }
    // Done once per drag, at the first move that counts, so a plain click takes no capture and
    // sends no status command.
    if (!m_bStarted) {
        out.push_back({Kind::Capture, 0, 1, {}});
        if (camera.fisheye) {
            out.push_back({Kind::FisheyeTimer, 0, 1, {}});
            m_bFisheyeTimer = true;
        } else {
            Send(out, kSetDeviceStatus, "0");
        }
        m_bStarted = true;
    }
    if (camera.fisheye) {
        // The view follows the pointer: the opposite sign of the PTZ drag.
        const fisheye::Step step = fisheye::DragStep(-dx, -dy, clientWidth, clientHeight);
        // Kept so that Timer can repeat the step while the pointer rests and no more moves arrive.
        m_nFisheyeCommand = step.command;
        m_nFisheyeSpeed = step.speed;
        out.push_back({Kind::SetCursor, 0, step.cursor, {}});
        out.push_back({Kind::SendFisheye, step.command, step.speed, {}});
        return out;
    }
    // For this protocol the direction is sent again at every move, even when neither speed nor
    // direction changed.
    bool changed = camera.protocol == kRepeatingProtocol;
    const auto speedOf = [&](int distance, int size) {
        // Speed grows with the distance as a share of the tile: 80 pixels of 320 at a maximum of
        // 64 give 16. The upper limit is never below the lower one, as std::clamp requires.
        const long long raw = static_cast<long long>(distance) * camera.maxSpeed / size;
        return static_cast<int>(std::clamp<long long>(raw, camera.minSpeed, std::max(camera.minSpeed, camera.maxSpeed)));
    };
    int bits = 0;
    // Only the longer axis steers, so the camera never gets pan and tilt together; equal distances
    // count as tilt.
    if (std::abs(dy) < std::abs(dx)) {
        bits = dx > 0 ? 1 : 2;
        const int speed = speedOf(std::abs(dx), clientWidth);
        if (speed != m_nLastPanSpeed) {
            Send(out, kSetPanSpeed, std::to_string(speed));
            m_nLastPanSpeed = speed;
            changed = true;
        }
        // The other axis is stopped before this one is steered. The axis is 0 at the start of a
        // drag, so the stops go out then too.
        if (m_nAxis != 1) {
            Send(out, kStopTiltUp);
            Send(out, kStopTiltDown);
            m_nAxis = 1;
        }
        if (bits != m_nLastPanBits || changed) {
            // dx is start minus current, so a pointer moved left gives a positive dx: that pans
            // right, or left with reversePan set.
            const bool left = (dx > 0) == settings.reversePan;
            Send(out, left ? kPanLeft : kPanRight);
            m_nLastPanBits = bits;
        }
    } else {
        bits = dy > 0 ? 4 : 8;
        const int speed = speedOf(std::abs(dy), clientHeight);
        if (speed != m_nLastTiltSpeed) {
            Send(out, kSetTiltSpeed, std::to_string(speed));
            m_nLastTiltSpeed = speed;
            changed = true;
        }
        if (m_nAxis != 2) {
            Send(out, kStopPanRight);
            Send(out, kStopPanLeft);
            m_nAxis = 2;
        }
        if (bits != m_nLastTiltBits || changed) {
            // A pointer moved up gives a positive dy: that tilts up, or down with reverseTilt set.
            const bool up = (dy > 0) != settings.reverseTilt;
            Send(out, up ? kTiltUp : kTiltDown);
            m_nLastTiltBits = bits;
        }
    }
    out.push_back({Kind::SetCursor, 0, fisheye::CursorOfBits(bits), {}});
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::LeftUp() {
    Effects out;
    out.push_back({Kind::SetCursor, 0, 0, {}});
    out.push_back({Kind::Capture, 0, 0, {}});
    if (m_bFisheyeTimer) {
        m_nFisheyeSpeed = 0;
        m_nFisheyeCommand = fisheye::kStop;
        m_bFisheyeTimer = false;
        out.push_back({Kind::FisheyeTimer, 0, 0, {}});
    }
    // Apart from the drag, because Key can start a zoom while the button is held without the
    // pointer having moved.
    if (m_bButtonHeld) {
        m_bButtonHeld = false;
        Send(out, kStopZoomIn);
        Send(out, kStopZoomOut);
    }
    if (m_bStarted) {
        // Both axes are stopped, whichever steered last. Clearing the remembered speeds and
        // directions makes the next drag send them afresh.
        for (int code : {kStopPanLeft, kStopPanRight, kStopTiltUp, kStopTiltDown, kStopZoomIn, kStopZoomOut}) {
            Send(out, code);
        }
        m_nAxis = 0;
        m_nLastPanBits = 0;
        m_nLastTiltBits = 0;
        m_nLastPanSpeed = 0;
        m_nLastTiltSpeed = 0;
        m_bStarted = false;
    }
    // A press that never became a drag is disarmed too: a later move with
    // the left button held (pressed elsewhere) must not steer.
    m_startTick.reset();
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::Timer(bool omniActive) {
    Effects out;
    if (m_bFisheyeTimer && omniActive) {
        out.push_back({Kind::SendFisheye, m_nFisheyeCommand, m_nFisheyeSpeed, {}});
    }
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::Wheel(int delta, const Camera& camera, bool fromOwner) {
    Effects out;
    if (camera.fisheye) {
        // The same wheel turn has opposite senses: a positive delta zooms a fisheye view in but
        // sends kZoomOut to a PTZ camera.
        out.push_back({Kind::SendFisheye, delta > 0 ? fisheye::kZoomIn : fisheye::kZoomOut, fisheye::kWheelSpeed, {}});
    } else if (camera.ptzCapable && (!fromOwner || m_bMiddleSteering)) {
        Send(out, delta > 0 ? kZoomOut : kZoomIn);
    }
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::MiddleDown(bool ptzCapable) {
    m_bMiddleSteering = ptzCapable;
    return {};
}

CTilePTZDrag::Effects CTilePTZDrag::MiddleUp(bool ptzCapable) {
    Effects out;
    if (ptzCapable) {
        Send(out, kStopZoomIn);
        Send(out, kStopZoomOut);
        m_bMiddleSteering = false;
    }
    return out;
}

CTilePTZDrag::Effects CTilePTZDrag::Key(bool down, int virtualKey) {
    Effects out;
    // The zoom keys work only during a left press that LeftDown accepted; LeftUp sends the zoom
    // stops, so a key released later leaves no zoom running.
    if (!m_bButtonHeld) {
        return out;
    }
    if (virtualKey == kKeyX) {
        Send(out, down ? kZoomOut : kStopZoomOut);
    } else if (virtualKey == kKeyZ) {
        Send(out, down ? kZoomIn : kStopZoomIn);
    }
    return out;
}
