#pragma once

#include "ui/ControlBase.h"

#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace ui {

class ToolBar;

// A status bar of parts (panes), each showing a text. The first part also shows the
// prompt of the menu item or tool-bar button under the pointer (the prompt
// half of the command's "prompt\ntip" text) and the idle text otherwise.
class StatusBar : public ControlBase<QStatusBar> {
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // One entry per part: its width in pixels, or -1 for the part that takes
    // the width left (at most one; the first part when none does). A part
    // never gets narrower than its text.
    void SetParts(const std::vector<int>& widthsPx);
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    bool SetPaneText(int part, const std::string& text);
    std::string GetPaneText(int part) const;

    // The first part's text while no prompt shows ("Ready").
    void SetIdleText(const std::string& text);
    // Shows the prompt of this command in part 0; 0 (or a command without a
    // prompt) puts the idle text back.
    void ShowPrompt(int commandId);
    // The prompts of the items of this menu (and its sub-menus), as the
    // pointer moves over them; the idle text when the menu closes.
    void TrackMenu(QMenu* menu);
    // The prompts of this tool bar's buttons while the pointer is on them.
    void TrackToolBar(ToolBar* toolBar);

    QLabel* Pane(int part) const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<QLabel*> m_parts;
    std::string m_idleText;
    bool m_prompting = false;
};

} // namespace ui
