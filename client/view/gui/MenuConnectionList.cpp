/*
 * Shows hosts and groups under a small tool bar and leaves the decisions to a shared rules object.
 * Clicks, selections and the first-run timer go to the rules; they answer through the interface
 * this class implements, to redraw the rows, ask a question, load a string or mark the panel busy.
 * The constructor connects the two sides, Start must follow to fill the list, and the destructor
 * disconnects them.
 */
#include "client/view/gui/MenuConnectionList.h"

#include "client/view/gui/MenuPanelIcons.h"
#include "ui/ControlMap.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QHeaderView>
#include <QToolButton>

namespace {
constexpr uint32_t kHostIcon = 2058;
constexpr uint32_t kGroupIcon = 2056;
constexpr int kListIconPx = 24;
} // namespace

CMenuConnectionList::CMenuConnectionList(IConnectionListHost& host, std::function<void(bool)> setBusy,
                                         QWidget* parent)
    : QWidget(parent), m_rules(std::make_shared<CConnectionListRules>(host)), m_setBusy(std::move(setBusy)) {
    setObjectName(QStringLiteral("connectionList"));
    m_tools = new ui::ToolBar(this);
    ui::SetControlId(m_tools, kToolBarId);
    // The button texts are the tool bar's own, not the string table's.
    const std::pair<int, const char*> buttons[] = {{kCommandAdd, "Add"}, {kCommandEdit, "Edit"}, {kCommandDelete, "Del"}};
    for (const auto& [id, text] : buttons) {
        // The command id doubles as the icon number, so a new button needs an icon under its own
        // id.
        m_tools->AddButton(id, MenuPanelIcon(static_cast<uint32_t>(id), 32), text);
    }
    m_tools->OnCommand([this](int id) { OnToolCommand(id); });

    m_list = new ui::ListCtrl(this);
    ui::SetControlId(m_list, kListId);
    m_list->InsertColumn(0, "");
    m_list->setHeaderHidden(true);
    // The one column takes the panel's width, so that names are not cut short.
    m_list->header()->setStretchLastSection(true);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(kListIconPx, kListIconPx));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetImageList({MenuPanelIcon(kHostIcon, kListIconPx), MenuPanelIcon(kGroupIcon, kListIconPx)});
    QObject::connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Refresh clears and sets the selection itself. Without this guard the clearing would
        // report an empty selection to the rules and overwrite the index that Refresh is about to
        // read back from them.
        if (!m_refreshing) {
            m_rules->SetSelection(m_list->GetSelectedItem());
        }
    });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // The row index is passed on as it stands, which works because Refresh keeps the list in
        // the order of Rows().
        m_rules->OnDoubleClick(m_list->indexOfTopLevelItem(item));
    });

    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->Add(m_tools);
    layout->Add(m_list, 1);

    // Comes last because Refresh, which the rules call through this pointer, uses both the list
    // and the tool bar.
    m_rules->SetUi(this);
}

CMenuConnectionList::~CMenuConnectionList() {
    KillTimer(kFirstRunTimer);
    // The rules are shared and may outlive this widget, so they must let go of the pointer before
    // it dangles.
    m_rules->SetUi(nullptr);
}

void CMenuConnectionList::Start() {
    m_rules->Initialise();
    SetOneShotTimer(kFirstRunTimer, kFirstRunDelayMs);
}

void CMenuConnectionList::OnTimer(ui::UINT timerId) {
    if (timerId == kFirstRunTimer) {
        // Stopped before the rules act, so the timer is not pending while they run.
        KillTimer(kFirstRunTimer);
        m_rules->OnFirstRunTimer();
    }
}

void CMenuConnectionList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_list->setFocus();
}

void CMenuConnectionList::OnToolCommand(int commandId) {
    switch (commandId) {
    case kCommandAdd:
        m_rules->OnAdd();
        break;
    case kCommandEdit:
        m_rules->OnEdit();
        break;
    case kCommandDelete:
        m_rules->OnDelete();
        break;
    default:
        break;
    }
}

void CMenuConnectionList::Refresh() {
    m_refreshing = true;
    const auto& rows = m_rules->Rows();
    bool same = m_list->GetItemCount() == static_cast<int>(rows.size());
    for (size_t i = 0; same && i < rows.size(); ++i) {
        const int index = static_cast<int>(i);
        // Item data holds the group flag, 1 for a group and 0 for a host, so a host replaced by a
        // group of the same name still counts as a change and gets its new icon.
        same = m_list->GetItemText(index, 0) == rows[i].name && m_list->GetItemData(index) == (rows[i].group ? 1u : 0u);
    }
    // The rows are rebuilt only when they changed: a double click's own
    // refresh must not delete the row it came from.
    if (!same) {
        m_list->DeleteAllItems();
        for (size_t i = 0; i < rows.size(); ++i) {
            const int index = static_cast<int>(i);
            m_list->InsertItem(index, rows[i].name, rows[i].group ? 1 : 0);
            m_list->SetItemData(index, rows[i].group ? 1 : 0);
        }
    }
    m_list->clearSelection();
    const int selected = m_rules->GetSelectedIndex();
    if (selected >= 0) {
        m_list->SetItemSelected(selected, true);
        // The current item is set along with the selection, so that the arrow keys go on from the
        // selected row.
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    }
    m_refreshing = false;
    const bool rowsThere = m_rules->CanEditOrDelete();
    if (QToolButton* edit = m_tools->Button(kCommandEdit)) {
        edit->setEnabled(rowsThere);
    }
    if (QToolButton* del = m_tools->Button(kCommandDelete)) {
        del->setEnabled(rowsThere);
    }
}

bool CMenuConnectionList::AskOkCancel(const std::string& text, const std::string& caption) {
    // Anything but OK, closing the box included, counts as a refusal.
    return ui::MessageBox(this, text, caption, ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION) == ui::IDOK;
}

std::string CMenuConnectionList::LoadString(uint32_t id) {
    return ui::LoadString(id);
}

void CMenuConnectionList::SetBusy(bool busy) {
    if (m_setBusy) {
        m_setBusy(busy);
    }
}
