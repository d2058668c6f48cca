/*
 * Lets the operator pick a camera from a two-column list, by typing a name or by selecting a row,
 * and choose a position number. The constructor builds the controls, AddCamera fills the list, and
 * OnInitDialog sorts it and sets the focus. Typing moves the list selection, and OnOK copies the
 * chosen row and position into members for the caller to read afterwards.
 */
#include "client/view/gui/CameraSearchDlg.h"

#include "client/view/gui/ListCtrlEx.h"
#include "ui/ControlNotify.h"
#include "ui/Edit.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/SpinCtrl.h"
#include "ui/StringTable.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kCameraNameChars = 63;

} // namespace

// The limit is raised to at least 1 so that the range from 1 to the limit is never inverted; a
// limit of 0 becomes 1.
CCameraSearchDlg::CCameraSearchDlg(int position, int positionLimit, bool focusOnPosition, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_nPosition(position), m_nPositionLimit(std::max(positionLimit, 1)),
      m_bFocusOnPosition(focusOnPosition) {
    SetWindowText("Camera Pick-List");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->Add(AddStatic(0, "Camera Position or Active Monitor"));
    column->Add(AddSpin(kPosition, 1, m_nPositionLimit), 0, ui::Align::Left);
    column->Add(AddStatic(0, "Enter Camera Name"));
    column->Add(AddEdit(kName, kCameraNameChars));
    ui::ListCtrl* list = AddListCtrl(kList);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumSize(230, 180);
    list->InsertColumn(0, ui::Strings().GetFormat(kColumnCamera, "Camera Name"), ui::LVCFMT_LEFT, 110);
    list->InsertColumn(1, ui::Strings().GetFormat(kColumnServers, "Servers"), ui::LVCFMT_LEFT, 100);
    column->Add(list, 1);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "Connect")}, true));
    ui::FixSizeToLayout(this);
    list->OnColumnClick([this](int clicked) { SortByColumn(clicked); });
}

ui::ListCtrl* CCameraSearchDlg::List() const {
    return Control<ui::ListCtrl>(kList);
}

void CCameraSearchDlg::AddCamera(const std::string& cameraName, const std::string& hostName, int itemData) {
    ui::ListCtrl* list = List();
    // The other columns use the row that InsertItem returns, not the count passed in.
    const int row = list->InsertItem(list->GetItemCount(), cameraName);
    list->SetItemText(row, 1, hostName);
    // Going through uint32_t stops sign extension: -1 is stored as 0xFFFFFFFF, and OnOK casts it
    // back to -1.
    list->SetItemData(row, static_cast<uint64_t>(static_cast<uint32_t>(itemData)));
}

bool CCameraSearchDlg::OnInitDialog() {
    auto* spin = Control<ui::SpinCtrl>(kPosition);
    spin->SetRange(1, m_nPositionLimit);
    spin->SetPos(camera_search::ClampPosition(m_nPosition, m_nPositionLimit));
    // Sorts what was added before the dialog opened; cameras added later go to the end of the
    // list.
    SortByColumn(0);
    GotoDlgCtrl(m_bFocusOnPosition ? kPosition : kName);
    return false;
}

void CCameraSearchDlg::SortByColumn(int column) {
    if (column < 0 || column > 1) {
        return;
    }
    // Next comes after the range check, so an invalid column leaves the remembered sort state
    // alone.
    const bool ascending = m_sort.Next(column);
    CSortClass sort(*List(), column);
    sort.Sort(ascending, kSortText);
}

void CCameraSearchDlg::OnNotify(int id, int code) {
    if (id == kName && code == ui::EN_CHANGE) {
        OnNameChanged();
    } else if (id == kList && code == ui::NM_DBLCLK) {
        // A double-click on the list accepts the dialog directly.
        OnOK();
    } else if (id == kPosition) {
        auto* spin = Control<ui::SpinCtrl>(kPosition);
        // With a limit of 4, an entry of 9 is set back to 4. Only the upper end is handled here;
        // OnOK clamps the position again.
        if (spin->GetPos() > m_nPositionLimit) {
            spin->SetPos(m_nPositionLimit);
        }
    }
}

void CCameraSearchDlg::OnNameChanged() {
    auto* edit = Control<ui::Edit>(kName);
    const std::string typed = edit->GetWindowText();
    const std::string upper = camera_search::UpperAscii(typed);
    // Rewriting only when the text differs also ends any repeat: if the rewrite raises another
    // change notice, the text is already upper case.
    if (upper != typed) {
        int start = 0;
        int end = 0;
        // Read before the text is replaced, so that the caret can be put back where the operator
        // was typing.
        edit->GetSel(start, end);
        edit->SetWindowText(upper);
        edit->SetSel(start, end);
    }
    ui::ListCtrl* list = List();
    std::vector<std::string> names;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        names.push_back(list->GetItemText(row, 0));
    }
    // The names are gathered in row order, so the returned indexes are list rows. No result leaves
    // the selection as it is, while an empty set of rows clears it.
    const auto rows = camera_search::RowsToSelect(names, upper);
    if (!rows) {
        return;
    }
    // The list allows several selected rows, so old ones would remain if they were not cleared
    // first.
    list->clearSelection();
    for (int row : *rows) {
        list->SetItemSelected(row, true);
    }
    // Scrolls only for a single match.
    if (rows->size() == 1) {
        list->scrollToItem(list->topLevelItem(rows->front()));
    }
}

// With no row selected the result members keep their earlier values, yet the dialog still ends
// with IDOK.
void CCameraSearchDlg::OnOK() {
    ui::ListCtrl* list = List();
    const int row = list->GetSelectedItem();
    if (row >= 0) {
        m_strResultCamera = list->GetItemText(row, 0);
        m_strResultHost = list->GetItemText(row, 1);
        m_nResultItemData = static_cast<int>(static_cast<uint32_t>(list->GetItemData(row)));
    }
    m_nPosition = camera_search::ClampPosition(Control<ui::SpinCtrl>(kPosition)->GetPos(), m_nPositionLimit);
    EndDialog(ui::IDOK);
}
