#pragma once

#include "client/shell/MainView.h"

#include <cstdint>
#include <functional>
#include <memory>

class CMainFrame;

// The recording manager as the application sees it.
class IRecManager {
public:
    virtual ~IRecManager() = default;
    // The running folder scan's progress (0 .. 100); true when no scan runs any more.
    virtual bool GetScanProgress(int& percent) = 0;
    // Waits for the manager's thread to end when it was started; false on time-out.
    virtual bool WaitForThreadEnd(uint32_t timeoutMs) = 0;
    // Starts the manager's thread (its first work is the folder scan); false
    // when it cannot start. The program starts it once its main window exists.
    virtual bool StartThread() { return false; }
    // Asks the thread to end (at shutdown, before waiting for it).
    virtual void RequestQuit() {}
};

// The sound manager: created at start, its playback thread ends when it is
// deleted. The audio subsystem's manager plugs in here through
// AppServices::createSoundMgr; until it does, the program runs without one.
class ISoundMgr {
public:
    virtual ~ISoundMgr() = default;
};

// The services of other subsystems that the application starts and stops.
struct AppServices {
    std::function<std::unique_ptr<ISoundMgr>()> createSoundMgr;
    IRecManager* recManager = nullptr;
    // Creates the main view inside the frame.
    std::function<std::unique_ptr<IMainView>(CMainFrame& frame)> createView;
};
