#pragma once

#include "client/view/PTZPageRules.h"
#include "ui/PropertyPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCallWin;
class CPTZRemote;

// The control bar's PTZ page: hosts the PTZ keypad for the camera window the
// operator steers, sends the keypad's commands for that window and passes
// what hosts send back to the keypad. It registers with the status window
// (and as the PTZ channel's command queue) while it exists.
//
// Threads: host commands are queued from session threads through the shared
// queue object; everything else, the keypad included, runs on the
// user-interface thread. The queue's lock is a leaf and the keypad is only
// called after the commands were taken out of the queue.
class CPagePTZ : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 3041;
    static constexpr int kControlRightEdge = 400;
    // Posted to the main window when the host queue turns non-empty.
    static constexpr uint32_t kFlushMessage = 0x506;

    struct Options {
        // Registration with the status window; may be null.
        CCallWin* callWin = nullptr;
        // Makes the keypad; null when it is not there. Default: by ProgID.
        std::function<std::unique_ptr<CPTZRemote>()> createControl;
        // No camera group is connected (window n is host camera n).
        std::function<bool()> isSingleHost;
        // Sends a command for a window to its host; false when the window
        // has no session.
        std::function<bool(int window, int32_t code, const std::string& text)> sendToHost;
        // A fisheye window's dewarped view steered in the large window.
        std::function<void(int window, int32_t code, const std::string& text)> steerView;
    };

    explicit CPagePTZ(Options options);
    ~CPagePTZ() override;

    void ShowForCamera(int window);
    void SetCameraWindow(int window);
    void HidePage();
    // Any thread.
    void QueueHostCommand(int32_t command, int32_t camera, const std::string& text);
    void FlushHostCommands();
    // The keypad's SendCommand event; the id is not used: the command goes
    // for the page's camera window.
    void OnSendCommand(int32_t command, int32_t id, const std::string& data);
    void SetRealTimeControlMode(bool on);

    int CameraWindow() const { return m_nWindow; }
    CPTZRemote* Control() const { return m_control.get(); }
    bool IsControlShown() const;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Sink;
    void CreatePTZControl();
    // The window's host camera number becomes its index in single-host mode.
    void TakeWindow(int window);

    Options m_options;
    std::shared_ptr<Sink> m_sink;
    std::unique_ptr<CPTZRemote> m_control;
    int m_nWindow = -1;
};
