#pragma once

#include "client/app/MainView.h"

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;

// Stands in for the main view until the operator interface exists: an empty
// camera area and a status list that shows the status-text notices (0x518).
// It has no sessions, so closing needs no disconnecting. Not the main view.
class CStandInMainView : public QWidget, public IMainView {
public:
    explicit CStandInMainView(QWidget* parent);

    QWidget* Widget() override { return this; }
    void OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnCommand(int commandId) override;
    // Only Exit has something behind it yet.
    bool OnUpdateCommand(ui::CmdUI& cmd) override;
    void HandleHotKey(int) override {}
    void ShowLayoutMenu(int, int) override {}
    void ShowAudioMenu(int, int) override {}
    void ShowHostOptionsMenu(int, int) override {}
    void ShowConnectionMenu(int, int) override {}
    bool IsAnyConnected() const override { return false; }
    bool IsLocked() const override { return false; }
    bool IsClosing() const override { return m_closing; }
    void CloseApplication() override;
    bool IsPlaybackMode() const override { return false; }
    bool ActivateExportConList() const override { return false; }
    bool EnableControlButtons() const override { return false; }
    void OnRecordingStarted(bool, plat::LPARAM) override {}
    void OnRecordingStopped(plat::WPARAM, plat::LPARAM) override {}

    std::vector<std::string> StatusLines() const;

private:
    QListWidget* m_status = nullptr;
    bool m_closing = false;
};
