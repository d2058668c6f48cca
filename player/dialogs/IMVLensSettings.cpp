/*
 * Edits the view type and mount of one window's panomorph lens with two groups of radio buttons.
 * The constructor loads the stored lens, OnInitDialog turns its numbers into selected buttons, and
 * OnOK turns the selection back into numbers and saves them. m_lens changes only after a
 * successful save, so Lens() does not report a choice that failed to store.
 */
#include "player/dialogs/IMVLensSettings.h"

#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/Static.h"

#include <utility>

namespace kxviewer {

// m_lens is loaded through the member m_settingsKey, since the parameter has been moved from by
// then. This relies on m_settingsKey being declared before m_lens.
CIMVLensSettings::CIMVLensSettings(std::string settingsKey, int windowNumber, QWidget* parent)
    : ui::Dialog(kTemplateId, parent), m_settingsKey(std::move(settingsKey)), m_nWindow(windowNumber),
      m_lens(LoadPanomorphLens(m_settingsKey, windowNumber)) {
    SetWindowText("Panomorph Lens Settings");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* groups = new ui::BoxLayout(ui::BoxLayout::Direction::Row);

    auto* views = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    views->Add(AddRadio(kViewSingle, "PTZ view", true));
    views->Add(AddRadio(kViewQuad, "Quad view", false));
    views->Add(AddRadio(kViewPerimeter, "Perimeter view", false));
    ui::GroupBox* viewGroup = AddGroupBox(0, "View");
    ui::SetLayoutOf(viewGroup, views);
    groups->Add(viewGroup, 1);

    auto* mounts = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    mounts->Add(AddRadio(kMountWall, "Wall", true));
    mounts->Add(AddRadio(kMountCeiling, "Ceiling", false));
    mounts->Add(AddRadio(kMountGround, "Ground", false));
    ui::GroupBox* mountGroup = AddGroupBox(0, "Mount");
    ui::SetLayoutOf(mountGroup, mounts);
    groups->Add(mountGroup, 1);

    column->AddLayout(groups);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
}

bool CIMVLensSettings::OnInitDialog() {
    // The index counts from the group's first button: 0 is kViewSingle, 1 kViewQuad, 2
    // kViewPerimeter.
    SetRadioIndex(kViewSingle, m_lens.viewType);
    SetRadioIndex(kMountWall, m_lens.mount);
    return true;
}

void CIMVLensSettings::OnOK() {
    const int view = GetRadioIndex(kViewSingle);
    const int mount = GetRadioIndex(kMountWall);
    // A group without a selection gives a negative index and keeps its loaded value. With {1, 0}
    // loaded, view -1 and mount 2 give {1, 2}.
    const PanomorphLens chosen{view < 0 ? m_lens.viewType : view, mount < 0 ? m_lens.mount : mount};
    if (!SavePanomorphLens(m_settingsKey, m_nWindow, chosen)) {
        // The dialog stays open: the lens the operator sees is not the stored one.
        ui::MessageBox(this, "The lens settings could not be saved.", "Panomorph Lens Settings",
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    m_lens = chosen;
    EndDialog(ui::kIdOk);
}

} // namespace kxviewer
