/*
 * Lets a test choose what the full-screen code is told and see what it asked for: the fake
 * services answer queries from public fields, record some commands in lists and ignore others.
 * Desk registers the fakes and a row of camera windows through process-wide setters, then clears
 * them again when it is destroyed. Two Desks must not overlap, since the second replaces the
 * first's registrations and whichever goes first clears them for both.
 */
#pragma once

// Test doubles of the main view for the full-screen windows, the tiles and
// the view manager.

#include "client/video/FullScreenServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"
#include "client/video/tests/ViewServicesDouble.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fstest {

using vwndtest::FakeViewServices;

class FakeFullScreenServices : public IFullScreenServices {
public:
    FullScreenSettings GetSettings() const override {
        std::lock_guard lock(m_lock);
        return settings;
    }
    bool IsDeskLocked() const override { return false; }
    bool IsAcceleratedMode() const override { return accelerated; }
    int32_t GetPlayState() const override { return playState; }
    plat::SYSTEMTIME GetPlayTime() const override { return {}; }
    bool CanControlCamera(int) const override { return canControl; }
    // Gives every monitor its own camera numbers, so a mixed-up monitor or tile shows in the
    // result: monitor 0 maps to 1..64, and tile 5 of monitor 2 to 206. With 64 tiles and steps of
    // 100, the ranges never meet.
    std::array<int32_t, 64> GetMonitorCameraMap(int monitorIndex) const override {
        std::array<int32_t, 64> map{};
        for (int i = 0; i < 64; ++i) {
            map[static_cast<size_t>(i)] = 100 * monitorIndex + i + 1;
        }
        return map;
    }
    std::string GetString(uint32_t id) const override {
        switch (id) {
        case 363: return "REC";
        case 461: return "Not Recorded";
        case 462: return "Camera Off";
        case 463: return "ACCELERATED";
        case 395: return "Playback Manager";
        default: return {};
        }
    }
    std::shared_ptr<CViewManager> GetViewManager() const override { return viewManager; }
    int GetCopiedCamera() const override { return copied; }
    void SetCopiedCamera(int camera) override { copied = camera; }
    std::vector<SavedView> GetSavedViews() const override { return savedViews; }
    std::vector<SavedView> savedViews;
    void SetAcceleratedMode(bool on) override { accelerated = on; }
    void SendCameraSettings(int camera) override { settingsSent.push_back(camera); }
    void CameraWindowCommand(int, int) override {}
    void AddSnapshot(int) override {}
    void ShowCameraSearch(int) override {}
    void TriggerDigitalOutput(int output) override { triggeredOutputs.push_back(output); }
    std::vector<int> triggeredOutputs;
    bool HasPlaybackDialog() const override { return false; }
    bool IsPlaybackDialogShown() const override { return false; }
    void ShowPlaybackDialog(bool) override {}

    // Use this instead of writing the public field once another thread may call GetSettings; a
    // direct write bypasses the lock.
    void Set(const FullScreenSettings& s) {
        std::lock_guard lock(m_lock);
        settings = s;
    }

    // Guards settings alone, and is mutable so the const getter can lock it. The flags and numbers
    // below are atomics; the vectors and viewManager have no guard, so touch them only while no
    // other thread does.
    mutable std::mutex m_lock;
    FullScreenSettings settings;
    std::atomic<bool> accelerated{false};
    std::atomic<int> playState{0};
    std::atomic<bool> canControl{false};
    std::atomic<int> copied{-1};
    std::vector<int> settingsSent;
    std::shared_ptr<CViewManager> viewManager;
};

// Installs the doubles and 64 camera windows; undoes it all when it goes.
struct Desk {
    std::shared_ptr<FakeViewServices> view = std::make_shared<FakeViewServices>();
    std::shared_ptr<FakeFullScreenServices> fullScreen = std::make_shared<FakeFullScreenServices>();
    std::vector<std::shared_ptr<CVWnd>> windows;

    // Camera windows cost a megabyte per picture each: make only those used.
    explicit Desk(int windowCount = 20) {
        SetVWndServices(view);
        SetFullScreenServices(fullScreen);
        for (int i = 0; i < windowCount; ++i) {
            windows.push_back(std::make_shared<CVWnd>(i));
            SetVWnd(i, windows.back());
        }
    }
    ~Desk() {
        // Covers all 64 slots whatever windowCount was, so a window the test registered itself
        // goes too. The services are removed last and stay available while slots are emptied.
        for (int i = 0; i < 64; ++i) {
            SetVWnd(i, nullptr);
        }
        SetFullScreenServices(nullptr);
        SetVWndServices(nullptr);
    }
    // The camera window shows a camera of a host.
    void Assign(int window, const std::string& name = "Gate") {
        // The index is unchecked and must be below windowCount: 19 is the last one by default.
        windows[static_cast<size_t>(window)]->ModifyState([&](VWndCameraState& s) {
            s.bAssigned = 1;
            s.strCameraName = name;
        });
    }
};

} // namespace fstest
