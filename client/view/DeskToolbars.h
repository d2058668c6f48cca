#pragma once

#include "client/view/ToolbarDlg.h"

#include <memory>

class CAmbrelView;

// The tool bars of the main view's full-screen windows: makes each window's
// bar and answers what the bars ask of the desk. Owned by the main view,
// which outlives every full-screen window. User-interface thread.
class CDeskToolbars : public IToolbarHost {
public:
    explicit CDeskToolbars(CAmbrelView& view) : m_view(view) {}

    std::unique_ptr<CToolbarDlg> MakeToolbar(CFullScreen& window, bool primary);
    // Every window's bar, as a list update reaches them.
    void ForEach(const std::function<void(CToolbarDlg&)>& use) const;
    void UpdateAll() const;
    void ShowLoginStateAll(bool loggedIn) const;

    // --- IToolbarHost ---
    bool UpdateToolbarCommand(ui::CmdUI& cmd, bool primary) override;
    void RunCommand(int commandId) override;
    std::optional<ui::PopupMenu> DropDownMenu(int commandId) override;
    ui::PopupMenu ConnectMenu() override;
    void ConnectMenuEntry(int itemId) override;
    void DisconnectAll() override;
    void AddSnapshot(int window) override;
    bool HasSessions() const override;
    int CameraCount() const override;
    bool IsAutoHide() const override;
    void ToggleAutoHide() override;
    bool IsLoggedIn() const override;
    void LogIn() override;
    void LogOut() override;

private:
    CAmbrelView& m_view;
};
