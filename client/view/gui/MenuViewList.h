#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

namespace ui {
class ListCtrl;
}

// The "Views" folder of the menu panels of the secondary monitors: the
// saved camera views of the management database, one row per view, pictured
// by its layout. Deleting a view asks first and removes its Views rows from
// the data folder's copy of the database. User-interface thread only.
class CMenuViewList : public QWidget {
public:
    static constexpr int kListId = 1005;
    static constexpr int kCommandMoveToDisplay = 206;
    static constexpr int kCommandRefresh = 207;
    static constexpr int kCommandNewView = 208;
    static constexpr int kCommandSaveView = 209;
    static constexpr int kCommandDeleteView = 210;
    static constexpr int kCommandProperties = 211;
    static constexpr uint32_t kDeleteQuestion = 400;
    static constexpr uint32_t kDeleteCaption = 675;

    CMenuViewList(bool primary, std::function<void(bool)> setBusy, QWidget* parent = nullptr);

    // Lists the saved views again.
    void Refresh();
    // Asks, then deletes the selected view's rows; nothing without a selection.
    void DeleteSelectedView();
    // The list's menu at a screen point; runs what the operator chose.
    void ShowMenu(QPoint screenPoint);
    void OnCommand(int commandId);

    ui::ListCtrl& List() const { return *m_list; }

private:
    void Busy(bool busy) const;

    const bool m_bPrimary;
    std::function<void(bool)> m_setBusy;
    ui::ListCtrl* m_list = nullptr;
};
