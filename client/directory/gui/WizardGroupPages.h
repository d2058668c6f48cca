#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/directory/ConnectionWizardModel.h"
#include "client/directory/gui/ConnectionFullWnd.h"
#include "ui/PropertyPage.h"
#include "ui/TreeCtrl.h"

class CConnectionWizard;
class QToolButton;

namespace ui {
class ListCtrl;
class ToolBar;
}

// Page 3: the group's name and its hosts (TCP/IP hosts only).
class CConnectionPage4 : public ui::PropertyPage {
public:
    static constexpr int kName = 2074;
    static constexpr int kAvailable = 2070;
    static constexpr int kChosen = 2071;
    static constexpr int kAdd = 2066;
    static constexpr int kAddAll = 2067;
    static constexpr int kRemove = 2068;
    static constexpr int kRemoveAll = 2069;
    explicit CConnectionPage4(CConnectionWizard& sheet);

    const wizard::GroupHostLists& Lists() const { return m_lists; }
    // Moves the rows selected in one list to the other (also the drop of a
    // drag between the lists).
    void MoveSelectedHosts(bool toChosen, bool all = false);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnCommand(int id) override;

private:
    void TakeSelection();
    void ShowLists();

    CConnectionWizard& m_sheet;
    wizard::GroupHostLists m_lists;
};

// Page 4: connects every chosen host and waits for each one's answer.
class CConnectionPage5 : public ui::PropertyPage {
public:
    static constexpr int kProgress = 2075;
    static constexpr int kStatus = 2070;
    static constexpr ui::UINT kStartTimer = 345;
    explicit CConnectionPage5(CConnectionWizard& sheet);

    void UpdateHostStatus(const wizard::HostAnswerRow& row);
    void ShowDone(bool anySuccess);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    void OnReset() override;
    void OnTimer(ui::UINT timerId) override;

private:
    CConnectionWizard& m_sheet;
};

// Page 5: cameras of the hosts that answered, placed into a layout preview.
class CConnectionPage6 : public ui::PropertyPage, public IConnectionPreviewOwner {
public:
    static constexpr int kName = 2074;
    static constexpr int kLayout = 2073;
    static constexpr int kTree = 2072;
    static constexpr int kToolBar = 2064;
    // Images of the camera tree.
    static constexpr int kImageCamera = 0;
    static constexpr int kImageHost = 1;
    static constexpr int kImagePlaced = 2;
    explicit CConnectionPage6(CConnectionWizard& sheet);
    ~CConnectionPage6() override;

    CConnectionFullWnd& Preview() { return *m_preview; }
    ui::TreeCtrl& Tree();
    void SelectLayoutByCount(int32_t cellCount);
    // The layout list's selected type.
    int32_t SelectedLayoutType() const;
    // The tree node of a camera (host name, record position), or null.
    ui::HTREEITEM FindCameraNode(const std::string& hostName, int32_t id) const;
    // Drops the camera of a tree node at a point of the preview, as the end
    // of a drag from the tree does.
    bool DropNodeAt(ui::HTREEITEM node, QPoint previewPoint);

    // IConnectionPreviewOwner
    void AssignSelectedCamera() override;
    void RefreshCameraMarks() override;
    std::string GetCameraName(const std::string& hostName, int32_t id) override;

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;
    void OnNotify(int id, int code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillCameraTree();
    void LoadGroupIntoPreview();
    bool CameraOfNode(ui::HTREEITEM node, tagCAMERAENTRY& camera) const;

    CConnectionWizard& m_sheet;
    std::unique_ptr<CConnectionFullWnd> m_preview;
    ui::ToolBar* m_toolBar = nullptr;
    std::vector<wizard::HostNode> m_tree;
    QPoint m_pressAt;
    ui::HTREEITEM m_pressed = nullptr;
};
