#pragma once

#include "ui/Dialog.h"

#include <functional>
#include <string>

namespace kxviewer {

// "Snapshot": how to use the copied picture, shown before a snapshot goes to
// the clipboard. OK with "Do not display this message in the future" checked
// stops it showing ("DisplayClipboardMessage" false); Cancel changes nothing.
class CClipboardHelpDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 2032;
    static constexpr int kIconId = 1223;
    static constexpr int kDontShowId = 1224;

    // showClipboardHelp is the view's field; settingsKey the player's key.
    CClipboardHelpDlg(bool& showClipboardHelp, std::string settingsKey, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool& m_bShowClipboardHelp;
    std::string m_settingsKey;
};

// The "Clipboard" command's order: the help while it is to be shown (its
// answer does not matter), then the copy.
void ShowClipboardHelpThenCopy(bool& showClipboardHelp, const std::string& settingsKey, QWidget* parent,
                               const std::function<void()>& copy);

} // namespace kxviewer
