#pragma once

#include "client/view/ConnectionListRules.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace ui {
class ListCtrl;
class ToolBar;
} // namespace ui

// The "Connections" folder of the primary monitor's menu panel: the tool bar
// (Add, Edit, Del) over the list of the directory's hosts and groups. A thin
// window over CConnectionListRules, which the status window reads as its
// connection list. User-interface thread only.
class CMenuConnectionList : public QWidget, public ui::Window, private IConnectionListUi {
public:
    static constexpr int kListId = 5005;
    static constexpr int kToolBarId = 156;
    static constexpr int kCommandAdd = 3097;
    static constexpr int kCommandEdit = 3098;
    static constexpr int kCommandDelete = 3099;
    static constexpr ui::UINT kFirstRunTimer = 1000;
    static constexpr uint32_t kFirstRunDelayMs = 2000;

    // setBusy marks the panel that holds the list while a question or a
    // wizard of the list is open.
    CMenuConnectionList(IConnectionListHost& host, std::function<void(bool)> setBusy, QWidget* parent);
    ~CMenuConnectionList() override;

    const std::shared_ptr<CConnectionListRules>& Rules() const { return m_rules; }
    // Fills the list and starts the first-run timer (after the list is registered).
    void Start();

    ui::ListCtrl& List() const { return *m_list; }
    ui::ToolBar& Tools() const { return *m_tools; }

protected:
    void OnTimer(ui::UINT timerId) override;
    // Shown: the list takes the keyboard.
    void showEvent(QShowEvent* event) override;

private:
    // --- IConnectionListUi ---
    void Refresh() override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    std::string LoadString(uint32_t id) override;
    void SetBusy(bool busy) override;

    void OnToolCommand(int commandId);

    std::shared_ptr<CConnectionListRules> m_rules;
    std::function<void(bool)> m_setBusy;
    ui::ToolBar* m_tools = nullptr;
    ui::ListCtrl* m_list = nullptr;
    bool m_refreshing = false;
};
