/*
 * Shows a modal hint on how to paste a snapshot, then runs the copy. ShowClipboardHelpThenCopy is
 * the entry point and ignores how the hint was closed, so Cancel does not stop the copy. The
 * dialog works on the caller's own flag, so the opt-out counts at once as well as in the registry.
 */
#include "player/dialogs/ClipboardHelpDlg.h"

#include "player/dialogs/ViewerDisplaySettings.h"
#include "ui/Layout.h"

namespace kxviewer {

// Keeps a reference to showClipboardHelp, so that variable must outlive the dialog.
CClipboardHelpDlg::CClipboardHelpDlg(bool& showClipboardHelp, std::string settingsKey, QWidget* parent)
    : ui::Dialog(kTemplateId, parent), m_bShowClipboardHelp(showClipboardHelp),
      m_settingsKey(std::move(settingsKey)) {
    SetWindowText("Snapshot");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* message = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    message->Add(AddStatic(kIconId, ""), 0, ui::Align::Top);
    ui::Static* text = AddStatic(0, "To edit the snapshot run any Image editing software, such as  MS Paint, "
                                    "and select Edit then Paste.");
    text->SetWordWrap(true);
    message->Add(text, 1);
    column->AddLayout(message);
    column->Add(AddCheckBox(kDontShowId, "Do not display this message in the future"));
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
}

bool CClipboardHelpDlg::OnInitDialog() {
    Control<ui::Static>(kIconId)->SetIcon(ui::Static::Icon::Information);
    return true;
}

void CClipboardHelpDlg::OnOK() {
    if (display_settings::IsChecked(IsDlgButtonChecked(kDontShowId))) {
        // Clears the caller's variable through the reference, so the next snapshot skips the hint
        // without a registry read.
        m_bShowClipboardHelp = false;
        display_settings::StoreShowClipboardHelp(m_settingsKey, false);
    }
    EndDialog(ui::kIdOk);
}

void ShowClipboardHelpThenCopy(bool& showClipboardHelp, const std::string& settingsKey, QWidget* parent,
                               const std::function<void()>& copy) {
    if (showClipboardHelp) {
        CClipboardHelpDlg dialog(showClipboardHelp, settingsKey, parent);
        dialog.DoModal();
    }
    // Calling an empty std::function throws, so an empty copy is skipped.
    if (copy) {
        copy();
    }
}

} // namespace kxviewer
