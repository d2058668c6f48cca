/*
 * Drives the group part of the connection wizard in three pages: pick the hosts, check that they
 * answer, and place their cameras in a layout. The first page keeps its two host lists as data and
 * redraws the controls from them; the later pages read the chosen hosts through the sheet. The
 * second page starts the host check from a timer and shows results through UpdateHostStatus and
 * ShowDone. The third fills a camera tree beside a preview, whose model tells which cameras are
 * still free, and on Finish hands that model to FinishGroup, which may refuse it.
 */
#include "client/directory/gui/WizardGroupPages.h"

#include <QApplication>
#include "ui/Layout.h"
#include "ui/Static.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/gui/ConnectionWizard.h"
#include "client/directory/gui/ControlValues.h"
#include "ui/ComboBox.h"
#include "ui/Edit.h"
#include "ui/SliderCtrl.h"
#include "ui/SpinCtrl.h"
#include "client/directory/gui/ListPairDrag.h"
#include "client/video/LayoutInfo.h"
#include "ui/ControlNotify.h"
#include "ui/DragDrop.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

using namespace wizard;

namespace {

constexpr int kListWidth = 150;

QIcon StandardIcon(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which);
}

// A small camera picture for the tree and the tool bar, drawn so that it
// needs no resource file.
QIcon CameraIcon(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // The body covers x from 1 to 11 and the lens widens from there to x = 15, so the picture
    // stays inside the 16 by 16 pixmap.
    p.setBrush(colour);
    p.drawRect(1, 4, 10, 8);
    p.drawPolygon(QPolygon({QPoint(11, 7), QPoint(15, 4), QPoint(15, 12), QPoint(11, 9)}));
    return QIcon(pixmap);
}

} // namespace

// --- Page 3 ---

CConnectionPage4::CConnectionPage4(CConnectionWizard& sheet)
    : ui::PropertyPage(2051, "Multiple Host Connection - Step 1 of 3"), m_sheet(sheet) {
    SetHeader("Connection Information", "Select (drag and drop) locations for this camera monitoring group.");
    auto* layout = new ui::GridLayout(this);
    layout->Add(new ui::Static("Group name", this), 0, 0);
    layout->Add(AddEdit(kName, static_cast<int>(kMaxName)), 0, 1, 1, 2);
    layout->Add(AddListCtrl(kAvailable), 1, 0, 1, 1);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    buttons->AddStretch(1);
    buttons->Add(AddButton(kAdd, "Add >"));
    buttons->Add(AddButton(kAddAll, "Add All >>"));
    buttons->Add(AddButton(kRemove, "< Remove"));
    buttons->Add(AddButton(kRemoveAll, "<<Remove All"));
    buttons->AddStretch(1);
    layout->AddLayout(buttons, 1, 1);
    layout->Add(AddListCtrl(kChosen), 1, 2, 1, 1);
    layout->SetRowStretch(1, 1);
    for (const auto& [id, heading] : {std::pair{kAvailable, "Available Hosts"}, std::pair{kChosen, "Selected Hosts"}}) {
        dirgui::SetUpReportList(*this, id, true);
        auto* list = Control<ui::ListCtrl>(id);
        list->InsertColumn(0, heading, ui::LVCFMT_LEFT, kListWidth);
        // All rows are hosts, so one picture is enough and ShowLists passes image 0 for each of
        // them.
        list->SetImageList({StandardIcon(QStyle::SP_ComputerIcon)});
    }
    // Rows dragged from one list onto the other are added or removed.
    new ListPairDrag(*Control<ui::ListCtrl>(kAvailable), *Control<ui::ListCtrl>(kChosen),
                     "application/x-kx-group-hosts", [this](bool toChosen) { MoveSelectedHosts(toChosen); }, this);
}

bool CConnectionPage4::OnInitDialog() {
    m_lists = LoadGroupHostLists(m_sheet.Directory(), m_sheet.State());
    ShowLists();
    if (m_sheet.State().edit) {
        // The name identifies the group being edited, so it is shown but cannot be changed.
        SetDlgItemText(kName, m_sheet.State().entryName);
        Control<ui::Edit>(kName)->SetReadOnly(true);
    }
    return true;
}

void CConnectionPage4::ShowLists() {
    for (const auto& [id, rows] : {std::pair{kAvailable, &m_lists.available}, std::pair{kChosen, &m_lists.chosen}}) {
        auto* list = Control<ui::ListCtrl>(id);
        // Row i shows element i of its vector after this rebuild, and TakeSelection depends on
        // that match. The selection is lost with the old rows and comes back from the selected
        // flags.
        list->DeleteAllItems();
        for (size_t i = 0; i < rows->size(); ++i) {
            list->InsertItem(static_cast<int>(i), (*rows)[i].name, 0);
            dirgui::SetRowSelected(*this, id, static_cast<int>(i), (*rows)[i].selected);
        }
    }
}

void CConnectionPage4::TakeSelection() {
    for (const auto& [id, rows] : {std::pair{kAvailable, &m_lists.available}, std::pair{kChosen, &m_lists.chosen}}) {
        auto* list = Control<ui::ListCtrl>(id);
        // Old flags are cleared before the current selection is copied; otherwise a host
        // deselected since the last move would be moved too.
        for (HostRow& row : *rows) {
            row.selected = false;
        }
        for (int index : list->GetSelectedItems()) {
            if (index >= 0 && index < static_cast<int>(rows->size())) {
                (*rows)[static_cast<size_t>(index)].selected = true;
            }
        }
    }
}

void CConnectionPage4::MoveSelectedHosts(bool toChosen, bool all) {
    // Has to come first: the user's selection exists only in the controls until it is copied, and
    // ShowLists empties them.
    TakeSelection();
    if (toChosen) {
        // The namespace has to be written out, because inside the class the member of the same
        // name hides the free function.
        wizard::MoveSelectedHosts(m_lists.available, m_lists.chosen, all);
    } else {
        wizard::MoveSelectedHosts(m_lists.chosen, m_lists.available, all);
    }
    ShowLists();
    auto* target = Control<ui::ListCtrl>(toChosen ? kChosen : kAvailable);
    target->scrollToTop();
    target->setFocus();
}

bool CConnectionPage4::OnCommand(int id) {
    switch (id) {
    case kAdd:
        MoveSelectedHosts(true);
        return true;
    case kAddAll:
        MoveSelectedHosts(true, true);
        return true;
    case kRemove:
        MoveSelectedHosts(false);
        return true;
    case kRemoveAll:
        MoveSelectedHosts(false, true);
        return true;
    default:
        return ui::PropertyPage::OnCommand(id);
    }
}

bool CConnectionPage4::OnSetActive() {
    // An edit offers no way back from this step; a new group can go back to the page that
    // OnWizardBack names.
    m_sheet.SetWizardButtons(m_sheet.State().edit ? ui::PSWIZB_NEXT : ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    // Set at each activation, so the shared state is in group mode whatever an earlier page left
    // there.
    m_sheet.State().singleMode = false;
    return true;
}

int CConnectionPage4::OnWizardNext() {
    // Returning -1 after a message keeps the wizard on this page, and 0 lets it go on to the next,
    // so it moves on only once the name and the hosts pass the check.
    switch (CheckGroupPage(m_sheet.State(), GetDlgItemText(kName), m_lists, m_sheet.Directory())) {
    case GroupCheck::NoName:
        ui::MessageBox(this, "Please enter Group Name.", g_strProductName, ui::MB_ICONEXCLAMATION);
        return -1;
    case GroupCheck::NameUsed:
        ui::MessageBox(this, ui::FormatText("%s already exists.", {m_sheet.State().entryName}), {}, ui::MB_OK);
        return -1;
    case GroupCheck::NoHosts:
        ui::MessageBox(this, "Please select at least one destination host !", "Select", ui::MB_ICONEXCLAMATION);
        return -1;
    case GroupCheck::Ok:
        break;
    }
    return 0;
}

int CConnectionPage4::OnWizardBack() {
    return 2054;
}

// --- Page 4 ---

CConnectionPage5::CConnectionPage5(CConnectionWizard& sheet)
    : ui::PropertyPage(2052, "Multiple Host Connection - Step 2 of 3"), m_sheet(sheet) {
    SetHeader("Connection Information", "Host locations currently availbale to user and online.");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->Add(AddStatic(kProgress, "Retrieving Host connection Information...."));
    layout->Add(new ui::Static("Retrieving online status", this));
    layout->Add(AddListCtrl(kStatus), 1);
    dirgui::SetUpReportList(*this, kStatus, false);
    auto* list = Control<ui::ListCtrl>(kStatus);
    list->InsertColumn(0, "Hosts Locations", ui::LVCFMT_LEFT, kListWidth);
    list->InsertColumn(1, "Status", ui::LVCFMT_LEFT, kListWidth);
    list->InsertColumn(2, "Reason", ui::LVCFMT_LEFT, kListWidth);
    // Image 0 marks a host that answered and image 1 one that failed, the order UpdateHostStatus
    // uses.
    list->SetImageList({StandardIcon(QStyle::SP_DialogApplyButton), StandardIcon(QStyle::SP_DialogCancelButton)});
}

bool CConnectionPage5::OnInitDialog() {
    return true;
}

bool CConnectionPage5::OnSetActive() {
    SetDlgItemText(kProgress, "Retrieving Host information....");
    // Each visit starts a new check, so the rows of the last one are removed first.
    Control<ui::ListCtrl>(kStatus)->DeleteAllItems();
    // Neither Back nor Next is offered until ShowDone sets the buttons again.
    m_sheet.SetWizardButtons(0);
    // Let the page show itself before the connections start.
    SetOneShotTimer(kStartTimer, 300);
    return true;
}

void CConnectionPage5::OnTimer(ui::UINT timerId) {
    if (timerId != kStartTimer) {
        return;
    }
    // One activation starts one check.
    KillTimer(kStartTimer);
    const std::vector<std::string> names = ChosenHostNames(m_sheet.Page4().Lists());
    // The progress record gets the names before the check starts, so an answer that arrives at
    // once already belongs to a known host.
    m_sheet.Progress().Start(names);
    m_sheet.HostCheck().StartHostCheck(names);
}

void CConnectionPage5::UpdateHostStatus(const HostAnswerRow& row) {
    SetDlgItemText(kProgress, ui::FormatText(row.success ? "Succesfully retrieved information from Host Location %s"
                                                         : "Failed to retrieve information from Host Location %s",
                                             {row.hostName}));
    auto* list = Control<ui::ListCtrl>(kStatus);
    // Rows are added in the order in which the answers arrive, not the order in which the hosts
    // were chosen; the returned index is used to fill the status column of the same row.
    const int index = list->InsertItem(list->GetItemCount(), row.hostName, row.success ? 0 : 1);
    list->SetItemText(index, 1, row.success ? "Success" : "Failed");
}

void CConnectionPage5::ShowDone(bool anySuccess) {
    // If no host answered, Next stays off and the user can only go back and change the selection.
    m_sheet.SetWizardButtons(anySuccess ? ui::PSWIZB_BACK | ui::PSWIZB_NEXT : ui::PSWIZB_BACK);
    SetDlgItemText(kProgress, "Press Next to continue...");
}

int CConnectionPage5::OnWizardBack() {
    // The timer is stopped before the check is ended; a timer that fired later would start a check
    // for a page the user has left.
    KillTimer(kStartTimer);
    m_sheet.EndHostCheck();
    return 0;
}

int CConnectionPage5::OnWizardNext() {
    m_sheet.EndHostCheck();
    return 0;
}

void CConnectionPage5::OnReset() {
    // Cancel can come before the timer has fired or while answers are still outstanding, so both
    // the timer and the check are stopped.
    KillTimer(kStartTimer);
    m_sheet.EndHostCheck();
}

// --- Page 5 ---

CConnectionPage6::CConnectionPage6(CConnectionWizard& sheet)
    : ui::PropertyPage(2053, "Multiple Host Connection - Step 3 of 3"), m_sheet(sheet) {
    SetHeader("Connection Information",
              "Drag cameras to be monitored to desired screen location.\nCamera Right Click Menu available.");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Row, this);
    auto* left = new ui::GridLayout;
    left->Add(new ui::Static("Group name", this), 0, 0);
    left->Add(AddEdit(kName, static_cast<int>(kMaxName)), 0, 1);
    left->Add(new ui::Static("View", this), 1, 0);
    left->Add(AddCombo(kLayout), 1, 1);
    left->Add(AddTree(kTree), 2, 0, 1, 2);
    left->SetRowStretch(2, 1);
    layout->AddLayout(left, 1);

    auto* right = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    m_toolBar = new ui::ToolBar(this);
    ui::SetControlId(m_toolBar, kToolBar);
    m_toolBar->AddButton(CConnectionFullWnd::kCmdAssign, CameraIcon(Qt::green), "Assign camera");
    m_toolBar->AddButton(CConnectionFullWnd::kCmdClearSelected, StandardIcon(QStyle::SP_DialogCancelButton),
                         "Clear selected camera");
    m_toolBar->AddButton(CConnectionFullWnd::kCmdClearAll, StandardIcon(QStyle::SP_TrashIcon), "Clear all cameras");
    // The lambda looks up m_preview only when a command arrives, so the tool bar can be connected
    // before the preview is created below.
    m_toolBar->OnCommand([this](int command) { m_preview->OnCellCommand(command); });
    right->Add(m_toolBar);
    // The preview keeps the size its cells were designed for: 290 x 260.
    m_preview = std::make_unique<CConnectionFullWnd>(*this, this, palette().color(QPalette::Window));
    m_preview->setFixedSize(290, 260);
    // The preview has a Qt parent as well as a unique_ptr. The member is destroyed before the base
    // class deletes its children, and a deleted widget leaves its parent's list, so it is deleted
    // only once.
    right->Add(m_preview.get());
    right->AddStretch(1);
    layout->AddLayout(right);

    // The positions must match the kImage constants: a grey camera for a free one, the computer
    // for a host, a green camera for a placed one.
    Tree().SetImageList({CameraIcon(QColor(200, 200, 200)), StandardIcon(QStyle::SP_ComputerIcon),
                         CameraIcon(Qt::green)});
    Tree().setHeaderHidden(true);
    Tree().viewport()->installEventFilter(this);
}

CConnectionPage6::~CConnectionPage6() {
    // Done while the page and its tree are still whole, so that events sent to the viewport during
    // the teardown do not reach eventFilter, which looks the tree up again.
    Tree().viewport()->removeEventFilter(this);
}

ui::TreeCtrl& CConnectionPage6::Tree() {
    return *Control<ui::TreeCtrl>(kTree);
}

bool CConnectionPage6::OnInitDialog() {
    m_preview->SetLayout(1);
    // Each item carries its layout type as data, so SelectedLayoutType does not depend on how the
    // items are ordered.
    for (int32_t type : LayoutListTypes()) {
        Control<ui::ComboBox>(kLayout)->AddString(ui::LoadString(CLayoutInfo::GetLayoutNameId(type)),
                             static_cast<uint64_t>(type));
    }
    Control<ui::ComboBox>(kLayout)->SetCurSel(0);
    // Comes after the combo box is filled, because loading a group selects one of its items.
    if (m_sheet.State().edit) {
        LoadGroupIntoPreview();
    }
    SetDlgItemText(kName, m_sheet.State().entryName);
    Control<ui::Edit>(kName)->SetReadOnly(true);
    return true;
}

void CConnectionPage6::LoadGroupIntoPreview() {
    // The layout is set before any camera is placed, so the cameras go into the cells of the
    // group's own layout.
    SelectLayoutByCount(m_sheet.State().workingGroup.CameraView);
    for (const auto& cell : m_sheet.State().workingGroup.Cells) {
        // An entry that is absent or has the index -1 stands for no placed camera and is skipped.
        if (cell && cell->Index != -1) {
            m_preview->PlaceCamera(*cell);
        }
    }
    RefreshCameraMarks();
}

void CConnectionPage6::SelectLayoutByCount(int32_t cellCount) {
    Control<ui::ComboBox>(kLayout)->SetCurSel(LayoutItemForCount(cellCount));
    // The preview is set directly here, without relying on a change notice from the combo box.
    m_preview->SetLayout(SelectedLayoutType());
}

int32_t CConnectionPage6::SelectedLayoutType() const {
    const int item = Control<ui::ComboBox>(kLayout)->GetCurSel();
    // A negative item means that nothing is selected; layout type 1 is used then, the one the
    // preview starts with.
    return item < 0 ? 1 : static_cast<int32_t>(Control<ui::ComboBox>(kLayout)->GetItemData(item));
}

void CConnectionPage6::OnNotify(int id, int code) {
    if (id == kLayout && code == ui::CBN_SELCHANGE) {
        m_preview->SetLayout(SelectedLayoutType());
        // Another layout may change which cameras are placed, so the marks in the tree are worked
        // out again.
        RefreshCameraMarks();
    }
}

bool CConnectionPage6::OnSetActive() {
    m_sheet.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    // Set again at each visit, because the name of a new group can change on the first page after
    // OnInitDialog has run.
    SetDlgItemText(kName, m_sheet.State().entryName);
    // Rebuilds m_tree, which GetCameraName reads, so it has to run before the cell names are
    // refreshed.
    FillCameraTree();
    m_preview->RefreshCellNames();
    RefreshCameraMarks();
    return true;
}

void CConnectionPage6::FillCameraTree() {
    ui::TreeCtrl& tree = Tree();
    tree.DeleteAllItems();
    m_tree = BuildCameraTree(m_sheet.Directory(), ChosenHostNames(m_sheet.Page4().Lists()));
    ui::HTREEITEM first = nullptr;
    for (const HostNode& host : m_tree) {
        ui::HTREEITEM hostNode = tree.InsertItem(host.name, kImageHost, kImageHost);
        for (const CameraNode& camera : host.cameras) {
            ui::HTREEITEM node = tree.InsertItem(camera.name, kImageCamera, kImageCamera, hostNode);
            tree.SetItemData(node, static_cast<uint64_t>(camera.id));
            // Remembers the first camera under whichever host has one. If host A has none and host
            // B has cameras 1 and 2, camera 1 of B gets selected below.
            if (!first) {
                first = node;
            }
        }
        tree.Expand(hostNode, true);
    }
    if (first) {
        tree.SelectItem(first);
    }
    tree.setFocus();
    RefreshCameraMarks();
    // A new group gets the 16-cell layout whenever the tree is filled; an edited one keeps the
    // layout already selected.
    if (!m_sheet.State().edit) {
        SelectLayoutByCount(16);
    }
}

bool CConnectionPage6::CameraOfNode(ui::HTREEITEM node, tagCAMERAENTRY& camera) const {
    ui::TreeCtrl& tree = *Control<ui::TreeCtrl>(kTree);
    // A camera is a node with a parent and no children. The parent test is needed too, since a
    // host without cameras has no children either and would otherwise pass for a camera.
    if (!node || tree.GetChildItem(node) || !tree.GetParentItem(node)) {
        return false;
    }
    // Not in a cell yet; LoadGroupIntoPreview skips the same value.
    camera.Index = -1;
    camera.HostName = tree.GetItemText(tree.GetParentItem(node));
    camera.ID = static_cast<int32_t>(tree.GetItemData(node));
    camera.CameraName = tree.GetItemText(node);
    return true;
}

ui::HTREEITEM CConnectionPage6::FindCameraNode(const std::string& hostName, int32_t id) const {
    ui::TreeCtrl& tree = *Control<ui::TreeCtrl>(kTree);
    for (int h = 0; h < tree.topLevelItemCount(); ++h) {
        ui::HTREEITEM host = tree.topLevelItem(h);
        // The id is compared only below a host of the right name, because two hosts can have
        // cameras with the same id. With camera 3 on both A and B, a search for B and 3 passes
        // over A's branch; null means there is no such camera.
        if (tree.GetItemText(host) != hostName) {
            continue;
        }
        for (ui::HTREEITEM node = tree.GetChildItem(host); node; node = tree.GetNextSiblingItem(node)) {
            if (static_cast<int32_t>(tree.GetItemData(node)) == id) {
                return node;
            }
        }
    }
    return nullptr;
}

void CConnectionPage6::RefreshCameraMarks() {
    ui::TreeCtrl& tree = Tree();
    for (int h = 0; h < tree.topLevelItemCount(); ++h) {
        ui::HTREEITEM host = tree.topLevelItem(h);
        for (ui::HTREEITEM node = tree.GetChildItem(host); node; node = tree.GetNextSiblingItem(node)) {
            // The mark is worked out from the preview's model each time and not tracked
            // separately, so it is enough to call this method after anything that may place or
            // clear a camera.
            const bool free =
                m_preview->Model().IsCameraFree(tree.GetItemText(host), static_cast<int32_t>(tree.GetItemData(node)));
            const int image = free ? kImageCamera : kImagePlaced;
            tree.SetItemImage(node, image, image);
            node->setData(0, Qt::UserRole + 7, image);
        }
    }
}

// Answers from m_tree and not from the tree control, so a name is as recent as the last
// FillCameraTree.
std::string CConnectionPage6::GetCameraName(const std::string& hostName, int32_t id) {
    return CameraNameIn(m_tree, hostName, id);
}

void CConnectionPage6::AssignSelectedCamera() {
    tagCAMERAENTRY camera;
    ui::HTREEITEM node = Tree().GetSelectedItem();
    // A host node, an empty selection or a camera already placed does nothing. There is no drop
    // position here, so 0, 0 is passed with true as the last argument, while DropNodeAt passes a
    // real point and false.
    if (CameraOfNode(node, camera) && m_preview->Model().IsCameraFree(camera.HostName, camera.ID)) {
        m_preview->DropCamera(0, 0, camera, true);
    }
    RefreshCameraMarks();
}

bool CConnectionPage6::DropNodeAt(ui::HTREEITEM node, QPoint previewPoint) {
    tagCAMERAENTRY camera;
    // A host node or a placed camera is refused before the preview is touched; otherwise the
    // result is DropCamera's own answer.
    if (!CameraOfNode(node, camera) || !m_preview->Model().IsCameraFree(camera.HostName, camera.ID)) {
        return false;
    }
    const bool placed = m_preview->DropCamera(previewPoint.x(), previewPoint.y(), camera, false);
    RefreshCameraMarks();
    return placed;
}

bool CConnectionPage6::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Tree().viewport()) {
        return ui::PropertyPage::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressAt = mouse->position().toPoint();
        // Null on empty space, and the moves that follow then start no drag.
        m_pressed = Tree().itemAt(m_pressAt);
    } else if (event->type() == QEvent::MouseMove && m_pressed) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance adds both axes, so with a drag distance of 10 a move of 6 across and 4 down
        // starts a drag, while the small shift of an ordinary click does not.
        if ((mouse->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            ui::HTREEITEM node = m_pressed;
            // Cleared before the drag, so one press starts at most one, and no old node is kept if
            // the release does not reach this filter.
            m_pressed = nullptr;
            tagCAMERAENTRY camera;
            // A camera that is placed already cannot be dragged again.
            if (CameraOfNode(node, camera) && m_preview->Model().IsCameraFree(camera.HostName, camera.ID)) {
                ui::DragRequest request;
                request.format = CConnectionFullWnd::kCameraFormat;
                request.data = CConnectionFullWnd::EncodeCamera(camera);
                request.dragImage = Tree().viewport()->grab(Tree().visualItemRect(node)).toImage();
                ui::StartDrag(Tree().viewport(), request);
                // The drop may have placed the camera, so its mark is brought up to date.
                RefreshCameraMarks();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed = nullptr;
    }
    return ui::PropertyPage::eventFilter(watched, event);
}

int CConnectionPage6::OnWizardBack() {
    // This is the id of CConnectionPage4, so Back skips the status page and returns to the choice
    // of hosts; Next from there runs the host check again.
    return 2051;
}

bool CConnectionPage6::OnWizardFinish() {
    // Either refusal returns false, which keeps the wizard open with the cameras as they were
    // placed.
    switch (FinishGroup(m_sheet.State(), m_preview->Model(), SelectedLayoutType(), m_sheet.DisplayCount(),
                        m_sheet.Directory())) {
    case LayoutCheck::NoCamera:
        ui::MessageBox(this, "Please assign at least one camera", {}, ui::MB_OK);
        return false;
    case LayoutCheck::GroupGone:
        // Nothing is saved over a group that is no longer there; the
        // operator learns why Finish did nothing.
        ui::MessageBox(this,
                       "The group \"" + m_sheet.State().entryName +
                           "\" no longer exists: it was deleted while this wizard was open. Nothing was saved.",
                       {}, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    case LayoutCheck::Ok:
        break;
    }
    return true;
}
