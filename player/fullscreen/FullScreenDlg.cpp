/*
 * Turns clicks and keys on the small control window into layout and playback requests to the
 * view's host. A left or right click opens a menu ticked for the owner's current mode, and the
 * chosen id runs through OnCommand; the function keys and Escape go straight to the host's
 * OnViewCommand. The mode is read from the owner at each use and not kept here. The window has two
 * sizes: the size hint recorded in OnInitDialog, which ID_DLG_RESTORE brings back, and the small
 * square that Shrink sets.
 */
#include "player/fullscreen/FullScreenDlg.h"

#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenRules.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "ui/Layout.h"
#include "ui/ListBox.h"
#include "ui/PopupMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

namespace kxviewer {

using namespace fullscreen_rules;

CFullScreenDlg::CFullScreenDlg(CFullScreen& owner) : ui::Dialog(kTemplateId, &owner), m_owner(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    setModal(false);
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->Add(AddStatic(kStaticId, ""));
    layout->Add(AddListBox(kListId), 1);
    layout->Add(AddButton(kShrinkButtonId, "<"));
    // The window shrinks below what its controls ask for: the layout must not
    // grow it back (off the monitor's corner) when it is shown.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

// Asks the style rather than measuring the real frame, so the height is available before the
// window has been shown.
int CFullScreenDlg::CaptionHeight() const {
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
}

bool CFullScreenDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The size its controls ask for, before it shrinks into the corner.
    m_createdSize = sizeHint();
    PlaceInCorner();
    return true;
}

void CFullScreenDlg::PlaceInCorner() {
    const QRect area = m_owner.Host().GetMonitorArea();
    const ControlPlace place =
        ControlWindowPlace({area.left(), area.top(), area.width(), area.height()}, CaptionHeight());
    Shrink();
    // move() places the frame's corner, not the client area's, which is why the computed y leaves
    // room for the caption above the square.
    move(place.x, place.y);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void CFullScreenDlg::Shrink() {
    // The caption is the frame's; the rest of the 45 x (caption + 45) is ours.
    setMinimumSize(0, 0);
    // resize() is held to the minimum size, so the minimum has to be lifted first.
    resize(kControlSize, kControlSize);
}

void CFullScreenDlg::ShowMenu(QPoint screenPoint) {
    IFullScreenViewHost& host = m_owner.Host();
    ui::PopupMenu menu;
    for (const MenuItemState& item :
         ControlMenuItems(m_owner.Mode(), host.HasPlaybackDialog(), host.IsPlaybackDialogShown())) {
        if (item.id == 0) {
            menu.AddSeparator();
            continue;
        }
        menu.Add(item.id, item.text);
        menu.Check(item.id, item.checked);
        menu.Enable(item.id, item.enabled);
    }
    // A result of 0 runs nothing, and separators use id 0 as well, so no real item may have that
    // id.
    const int chosen = menu.Track(this, screenPoint);
    if (chosen != 0) {
        OnCommand(chosen);
    }
}

bool CFullScreenDlg::OnCommand(int id) {
    IFullScreenViewHost& host = m_owner.Host();
    const int mode = m_owner.Mode();
    switch (id) {
    case ID_VIEW_SINGLE:
    case ID_VIEW_MULTI:
    case ID_VIEW_QUAD: {
        const int wanted = id == ID_VIEW_SINGLE ? 1 : id == ID_VIEW_MULTI ? 0 : 2;
        // Picking the layout already shown does nothing, so the tiles are not rebuilt for it.
        if (wanted != mode) {
            host.SetLayout(wanted, true);
        }
        return true;
    }
    case ID_VIEW_FULL_SCREEN:
        // Leaves full screen but keeps the layout: from quad view the host gets SetLayout(2,
        // false).
        host.SetLayout(mode, false);
        return true;
    case ID_FS_PLAYBACK:
        if (host.HasPlaybackDialog()) {
            host.ShowPlaybackDialog(!host.IsPlaybackDialogShown());
        }
        return true;
    case ID_DLG_RESTORE:
        // The size stays invalid until OnInitDialog has run; a restore before that is ignored.
        if (m_createdSize.isValid()) {
            // Grown from the corner: the window stays on the monitor.
            const QRect area = m_owner.Host().GetMonitorArea();
            const QRect frame = frameGeometry();
            const int extraWidth = frame.width() - width();
            const int extraHeight = frame.height() - height();
            resize(m_createdSize);
            // QRect::right() is left + width - 1, hence the + 1. With an area 1920 wide from 0, a
            // frame at 1875, a created width of 200 and no borders, x becomes min(1875, 1720) =
            // 1720.
            const int x = std::min(frame.left(), area.right() + 1 - m_createdSize.width() - extraWidth);
            const int y = std::min(frame.top(), area.bottom() + 1 - m_createdSize.height() - extraHeight);
            // The area's left and top win last, so a window larger than the area keeps its
            // top-left corner on the monitor.
            move(std::max(area.left(), x), std::max(area.top(), y));
        }
        return true;
    // Only the size changes: after a restore the window shrinks where it stands and does not
    // return to the corner.
    case kShrinkButtonId:
        Shrink();
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

void CFullScreenDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        ShowMenu(event->globalPosition().toPoint());
        return;
    }
    ui::Dialog::mousePressEvent(event);
}

void CFullScreenDlg::keyPressEvent(QKeyEvent* event) {
    static constexpr struct {
        int key;
        int command;
    } kKeys[] = {
        {Qt::Key_F2, ID_VIEW_MULTI},
        {Qt::Key_F3, ID_VIEW_QUAD},
        {Qt::Key_F4, ID_VIEW_SINGLE},
        {Qt::Key_F5, ID_VIEW_FULL_SCREEN},
        // Escape leaves full screen: as a dialog's Escape it would only hide
        // this window and leave the full-screen window without its keys.
        {Qt::Key_Escape, ID_VIEW_FULL_SCREEN},
    };
    for (const auto& entry : kKeys) {
        if (event->key() == entry.key) {
            // The host gets the command even for the current mode, since the test in OnCommand is
            // not passed on this way.
            m_owner.Host().OnViewCommand(entry.command);
            return;
        }
    }
    ui::Dialog::keyPressEvent(event);
}

} // namespace kxviewer
