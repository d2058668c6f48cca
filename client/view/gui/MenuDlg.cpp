/*
 * Runs the menu panel that lies over a full-screen window as its child. The constructor builds the
 * folders from a table, and the lists among them report open menus, drags and questions through
 * SetBusy. Clicks on plain items become host commands, drops on the window go to the camera tree,
 * and UpdateLists passes changes to the list concerned. A periodic timer hides the panel,
 * depending on the setting, the pointer's position and the busy count.
 */
#include "client/view/gui/MenuDlg.h"

#include "client/view/MenuPanelHost.h"
#include "client/view/MenuPanelRules.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/MenuCameraList.h"
#include "client/view/gui/MenuConnectionList.h"
#include "client/view/gui/MenuViewList.h"
#include "ui/DragDrop.h"
#include "client/view/gui/MenuPanelIcons.h"
#include "ui/ControlMap.h"
#include "ui/Layout.h"
#include "ui/FolderBar.h"
#include "ui/StringTable.h"

#include <QCursor>
#include <QPointer>

#include <mutex>

namespace {

constexpr int kPanelIconPx = 48;

std::mutex g_cursorLock;
std::function<QPoint()> g_cursorSource;

QPoint CursorPosition() {
    std::function<QPoint()> source;
    {
        std::lock_guard lock(g_cursorLock);
        // The function is copied under the lock but called after its release, so a source that
        // itself calls SetCursorSource does not deadlock. An empty source falls back to the real
        // pointer.
        source = g_cursorSource;
    }
    return source ? source() : QCursor::pos();
}

} // namespace

void CMenuDlg::SetCursorSource(std::function<QPoint()> source) {
    std::lock_guard lock(g_cursorLock);
    g_cursorSource = std::move(source);
}

CMenuDlg::CMenuDlg(bool primary, CFullScreen& window, IMenuPanelHost& host)
    : QWidget(&window), m_bPrimary(primary), m_window(window), m_host(host) {
    setObjectName(primary ? QStringLiteral("menuPanelPrimary") : QStringLiteral("menuPanel"));
    setAutoFillBackground(true);
    hide();

    m_bar = new ui::FolderBar(this);
    ui::SetControlId(m_bar, menupanel::kFolderBarId);
    std::vector<QIcon> icons;
    for (const uint32_t id : menupanel::kPanelIcons) {
        icons.push_back(MenuPanelIcon(id, kPanelIconPx));
    }
    m_bar->SetImageList(std::move(icons), kPanelIconPx);
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->Add(m_bar);

    // The table decides which lists exist. One that it does not name leaves its pointer null,
    // which is why the other methods test the pointers before use.
    for (const menupanel::Folder& folder : menupanel::Folders(primary)) {
        const std::string title = ui::LoadString(folder.titleId);
        switch (folder.content) {
        case menupanel::FolderContent::ConnectionList:
            m_connectionList = new CMenuConnectionList(m_host, [this](bool busy) { SetBusy(busy); }, nullptr);
            m_bar->AddFolder(title, m_connectionList);
            break;
        case menupanel::FolderContent::CameraTree:
            m_cameraList = new CMenuCameraList(m_host, [this](bool busy) { SetBusy(busy); });
            m_bar->AddFolder(title, m_cameraList);
            break;
        case menupanel::FolderContent::ViewList:
            m_viewList = new CMenuViewList(primary, [this](bool busy) { SetBusy(busy); });
            m_bar->AddFolder(title, m_viewList);
            break;
        case menupanel::FolderContent::TaskItems:
        case menupanel::FolderContent::ToolItems: {
            const int index = m_bar->AddItemFolder(title);
            for (const menupanel::FolderItem& item : folder.items) {
                m_bar->AddItem(index, ui::LoadString(item.textId), item.image, item.data);
            }
            break;
        }
        }
    }
    m_bar->SetSelFolder(0);
    m_bar->OnItemClick([this](int, int item) { OnOutBarNotify(menupanel::kNotifyItemClick, item); });

    if (m_connectionList != nullptr) {
        // Registration comes before Start, so the host already knows the list when Start fills it.
        m_host.RegisterConnectionList(m_connectionList->Rules());
        m_connectionList->Start();
    }
    // Cameras dragged from the tree land on this panel's window.
    ui::AcceptDrops(&m_window, cameratree::kDragFormat,
                    [panel = QPointer<CMenuDlg>(this)](const QByteArray& data, QPoint point) {
                        // The handler belongs to the window, which can outlive the panel; the
                        // QPointer turns null when the panel goes. OnDrop expects a screen point,
                        // hence the mapping from window coordinates.
                        if (panel && panel->m_cameraList != nullptr) {
                            panel->m_cameraList->OnDrop(panel->m_window, data, panel->m_window.mapToGlobal(point));
                        }
                    });
    PositionWindow();
    SetTimer(menupanel::kAutoHideTimer, menupanel::kAutoHidePeriodMs);
}

CMenuDlg::~CMenuDlg() {
    KillTimer(menupanel::kAutoHideTimer);
    // The list is still alive here, because child widgets are deleted only after this body, in the
    // QWidget destructor.
    if (m_connectionList != nullptr) {
        m_host.UnregisterConnectionList(m_connectionList->Rules().get());
    }
}

void CMenuDlg::UpdateLists(uint32_t kind, uint64_t clientId) {
    // Kind 1 refreshes the views, 3 adds a host and 4 removes one; clientId matters for the last
    // two only. Other kinds are ignored.
    if (kind == 1 && m_viewList != nullptr) {
        m_viewList->Refresh();
    } else if (kind == 3 && m_cameraList != nullptr) {
        m_cameraList->AddHost(clientId);
    } else if (kind == 4 && m_cameraList != nullptr) {
        m_cameraList->RemoveHost(clientId);
    }
}

void CMenuDlg::SetBusy(bool busy) {
    // A count and not a flag, because busy spans can overlap: with two open, the first to end
    // leaves 1 and the panel stays busy. The floor at 0 keeps an unmatched false from cancelling
    // the next true.
    m_busyCount += busy ? 1 : -1;
    if (m_busyCount < 0) {
        m_busyCount = 0;
    }
}

int CMenuDlg::PanelWidth() const {
    return menupanel::kPanelWidth;
}

void CMenuDlg::ShowPanel(bool show) {
    setVisible(show);
    if (show) {
        raise();
    }
}

void CMenuDlg::PositionWindow() {
    const QPoint origin = m_window.mapToGlobal(QPoint(0, 0));
    // Place works in screen coordinates, and the origin is taken off again afterwards: for a
    // window at x = 1920, a result of 1920 becomes 0 inside it. A missing toolbar counts as height
    // 0.
    const menupanel::Rect windowRect{origin.x(), origin.y(), m_window.width(), m_window.height()};
    const IFullScreenPanel* toolbar = m_window.GetToolbar();
    const menupanel::Rect r =
        menupanel::Place(windowRect, m_host.Settings().Get(&ViewSettingsValues::AutoHideToolbar),
                         toolbar != nullptr ? toolbar->PanelHeight() : 0);
    // A child of the full-screen window: its own coordinates.
    setGeometry(r.left - origin.x(), r.top - origin.y(), r.width, r.height);
}

ui::LRESULT CMenuDlg::OnOutBarNotify(int code, int param) {
    if (code == menupanel::kNotifyItemClick) {
        // The item number is looked up in the selected folder, so the click must come from that
        // one. A command of 0 means the item has none.
        const uint64_t data = m_bar->GetItemData(m_bar->GetSelFolder(), param);
        if (const int command = menupanel::CommandOfItem(data); command != 0) {
            m_host.RunCommand(command);
        }
        return 0;
    }
    return menupanel::AnswerNotification(code);
}

void CMenuDlg::OnTimer(ui::UINT timerId) {
    if (timerId != menupanel::kAutoHideTimer || !isVisible()) {
        return;
    }
    // Built in screen coordinates, because CursorPosition gives a screen point.
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (menupanel::ShouldHide(m_host.Settings().Get(&ViewSettingsValues::AutoHideManagerBar),
                              screenRect.contains(CursorPosition()), IsBusy())) {
        hide();
    }
}
