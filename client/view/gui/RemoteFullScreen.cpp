/*
 * Shows the cameras of a remote playback as a grid of tiles in one window and runs the tiles'
 * camera menu. ApplyLayout creates, places or hides the tiles, and most other methods reach them
 * through GetWnd by tile index. OnPlayFrame hands incoming frames to the tiles that show the
 * frame's camera. Changes to the layout, to a tile's camera through the menu or to the maximized
 * state end in UpdateShownCameras, which tells the owner which cameras are on show. The tile array
 * is guarded by m_lock.
 */
#include "client/view/gui/RemoteFullScreen.h"

#include "client/video/FullScreenGrid.h"
#include "client/video/LayoutInfo.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/RemotePlaybackRules.h"
#include "client/view/gui/RemoteViewHost.h"
#include "client/view/gui/RemoteWnd.h"
#include "ui/StringTable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace {

struct LayoutItem {
    int command;
    const char* text;
};

// Listed in menu order. A command here must also be known to LayoutTypeOfCommand, otherwise its
// picture falls back to layout 0 and OnMenuCommand does not treat it as a layout.
constexpr LayoutItem kStandardViews[] = {
    {2393, "All Cameras"}, {140, "Single "},     {141, "Quad "},       {2419, "6 Cameras"},  {2420, "7 Cameras"},
    {2433, "8 Cameras"},   {142, "9 Cameras"},   {2421, "10 Cameras"}, {2422, "13 Cameras"}, {143, "16 Cameras"},
    {2391, "25 Cameras"},  {2392, "36 Cameras"}, {3115, "49 Cameras"}, {3116, "64 Cameras"},
};

// Month, day and two-digit year, then the time: 7 March 2024, 9:05 becomes "03/07/24 09:05:00".
QString LocalTimeText(const plat::SYSTEMTIME& t) {
    return QString::asprintf("%02u/%02u/%02u %02u:%02u:%02u", unsigned{t.wMonth}, unsigned{t.wDay},
                             unsigned{t.wYear} % 100, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
}

// A layout's menu picture: its tiles drawn in 16 x 16, as the full-screen
// windows' layout menu shows them.
QIcon LayoutPicture(int layoutType) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkBlue);
    const fullscreen::TileRects rects = fullscreen::ComputeTileRects(layoutType, CRect{0, 0, 16, 16}, false);
    // The smaller of the two counts, so the loop never reads past the computed rectangles.
    const int count = std::min<int>(CLayoutInfo().GetWindowCount(layoutType), static_cast<int>(rects.size()));
    for (int i = 0; i < count; ++i) {
        const CRect& r = rects[static_cast<size_t>(i)];
        // An outline drawn with a one-pixel pen covers one pixel more than the given size, so 15
        // fills a 16-pixel tile exactly and keeps the right and bottom edges inside the picture.
        painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    }
    return QIcon(pixmap);
}

} // namespace

CRemoteFullScreen::CRemoteFullScreen(IRemotePlaybackOwner& owner, QWidget* parent, const QRect& rect)
    : QWidget(parent), m_owner(owner) {
    setObjectName(QStringLiteral("RemoteFullScreen"));
    setWindowTitle(QStringLiteral("RemoteFullScreen"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(rect);
    show();
}

CRemoteFullScreen::~CRemoteFullScreen() {
    // Taken so that no tile is destroyed while OnPlayFrame is handing it a frame.
    std::lock_guard lock(m_lock);
    for (auto& window : m_windows) {
        window.reset();
    }
}

// Returns null for an index out of range, including the -1 of "no selection", and for a tile not
// yet created. The lock covers only the lookup. The pointer stays usable afterwards because
// ApplyLayout hides surplus tiles and does not destroy them.
CRemoteWnd* CRemoteFullScreen::GetWnd(int index) const {
    if (index < 0 || index >= kMaxWindows) {
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    return m_windows[static_cast<size_t>(index)].get();
}

// Going from 16 tiles to 4 hides tiles 15 down to 4 and places 0 to 3 again. The hidden tiles keep
// their cameras, so a return to 16 brings them back as they were. Missing tiles are created on
// first need.
void CRemoteFullScreen::ApplyLayout(int layoutType) {
    const int cameraCount = m_owner.Host().GetActiveCameraCount();
    // Kept for OnPlayFrame, which uses this stored count and does not ask the host for every
    // frame.
    m_cameraCount = cameraCount;
    const int type = rplay::ResolveLayoutType(layoutType, cameraCount, m_owner.IsSingleCameraMode());
    m_layoutType = type;
    const int count = std::clamp(CLayoutInfo().GetWindowCount(type), 1, kMaxWindows);
    const fullscreen::TileRects cells = fullscreen::ComputeTileRects(type, CRect{0, 0, width(), height()}, false);
    {
        std::lock_guard lock(m_lock);
        m_windowCount = count;
        for (int i = kMaxWindows - 1; i >= count; --i) {
            if (m_windows[static_cast<size_t>(i)]) {
                m_windows[static_cast<size_t>(i)]->hide();
            }
        }
        for (int i = 0; i < count; ++i) {
            const CRect& c = cells[static_cast<size_t>(i)];
            const QRect rect(c.left, c.top, c.Width(), c.Height());
            m_rects[static_cast<size_t>(i)] = rect;
            auto& window = m_windows[static_cast<size_t>(i)];
            if (!window) {
                window = std::make_unique<CRemoteWnd>(*this, rect, i);
                // The caption is set only at creation; a tile that already exists may show a
                // camera chosen from the menu and keeps its own.
                const std::string title = m_owner.GetCameraTitle(window->GetCamera());
                if (!title.empty()) {
                    window->SetCaption(title);
                }
            }
            // The tile is given its grid place even while maximized, when its geometry is the
            // whole window, so it knows where to go back to.
            window->SetDrawRect(rect);
            window->setGeometry(window->IsMaximized() ? this->rect() : rect);
            window->show();
        }
    }
    // Drawn after the lock is released, to keep the time it is held short.
    for (int i = 0; i < count; ++i) {
        m_windows[static_cast<size_t>(i)]->DrawFrame();
    }
    UpdateShownCameras();
}

ui::PopupMenu CRemoteFullScreen::BuildCameraMenu(int window) {
    ui::PopupMenu menu;
    CRemoteWnd* wnd = GetWnd(window);
    if (wnd == nullptr) {
        return menu;
    }
    // A maximized tile offers only the way back; the layout and camera choices return with the
    // normal view.
    if (wnd->IsMaximized()) {
        menu.Add(kFullScreenCommand, "Back To Normal View");
        return menu;
    }
    const int cameraCount = m_owner.Host().GetActiveCameraCount();
    menu.Add(kFullScreenCommand, "Full Screen");
    ui::PopupMenu& views = menu.AddSubMenu("Standard Views");
    for (const LayoutItem& item : kStandardViews) {
        views.Add(item.command, item.text);
        views.SetPicture(item.command, LayoutPicture(rplay::LayoutTypeOfCommand(item.command).value_or(0)));
        views.Enable(item.command, !rplay::IsLayoutCommandGreyed(item.command, cameraCount));
    }
    menu.Add(kCopyCameraCommand, "Copy Camera");
    menu.Add(kPasteCameraCommand, "Paste Camera");
    ui::PopupMenu& cameras = menu.AddSubMenu("Cameras");
    // The command id carries the camera index, and OnMenuCommand subtracts the base to get it
    // back. Indexes without an assigned camera are left out, so the ids may have gaps.
    for (int i = 0; i < cameraCount && i < kMaxWindows; ++i) {
        const auto camera = GetVWnd(i);
        if (camera && camera->IsAssigned() && !camera->IsWithoutCamera()) {
            cameras.Add(kCameraCommandBase + i, m_owner.GetCameraTitle(i));
            cameras.Check(kCameraCommandBase + i, i == wnd->GetCamera());
        }
    }
    menu.Add(kSnapshotCommand, "Add Snapshot");
    menu.Add(kDewarpCommand, ui::LoadString(399));
    int visible = 0;
    for (int i = 0; i < m_windowCount; ++i) {
        CRemoteWnd* w = GetWnd(i);
        visible += w != nullptr && w->isVisible() ? 1 : 0;
    }
    // Full screen is offered only when at least two tiles are visible; with a single one there is
    // nothing to make room for.
    menu.Enable(kFullScreenCommand, visible >= 2);
    // -1 means that no camera has been copied yet.
    menu.Enable(kPasteCameraCommand, m_copiedCamera != -1);
    menu.Enable(kSnapshotCommand, wnd->IsCameraLive());
    menu.Enable(kDewarpCommand, wnd->IsDewarpCamera());
    menu.Check(kDewarpCommand, wnd->GetDewarping());
    return menu;
}

void CRemoteFullScreen::ShowCameraMenu(const QPoint& screenPoint, int window) {
    if (m_owner.IsSingleCameraMode()) {
        return;
    }
    // Set before the menu opens, because OnMenuCommand finds the tile to act on through it.
    m_menuWindow = window;
    const ui::PopupMenu menu = BuildCameraMenu(window);
    const int command = menu.Track(this, screenPoint);
    if (command != 0) {
        OnMenuCommand(command);
    }
}

// The tests run in order: camera choice, layout choice, then commands that need a tile. With 8
// cameras, base + 5 puts camera 5 in the tile; with only 4 it is outside the camera range and goes
// on to the later tests. Layout commands come before the null check since they concern the whole
// window and work without a tile. Returns false when nothing matched.
bool CRemoteFullScreen::OnMenuCommand(int commandId) {
    CRemoteWnd* wnd = GetWnd(m_menuWindow);
    bool handled = true;
    const int cameraCount = m_owner.Host().GetActiveCameraCount();
    if (wnd != nullptr && commandId >= kCameraCommandBase && commandId < kCameraCommandBase + cameraCount) {
        const int camera = commandId - kCameraCommandBase;
        if (wnd->GetCamera() != camera) {
            wnd->SetCamera(camera);
            wnd->SetCaption(m_owner.GetCameraTitle(camera));
            wnd->DrawFrame();
        }
    } else if (const std::optional<int> type = rplay::LayoutTypeOfCommand(commandId)) {
        ApplyLayout(*type);
    } else if (wnd == nullptr) {
        handled = false;
    } else {
        switch (commandId) {
        case kFullScreenCommand: wnd->ToggleMaximize(); break;
        case kCopyCameraCommand: m_copiedCamera = wnd->GetCamera(); break;
        case kPasteCameraCommand:
            // Checked again here because a command can arrive without the menu that greys it.
            if (m_copiedCamera != -1) {
                wnd->SetCamera(m_copiedCamera);
                wnd->SetCaption(m_owner.GetCameraTitle(m_copiedCamera));
                wnd->DrawFrame();
            }
            break;
        case kSnapshotCommand: m_owner.Host().AddSnapshot(wnd->GetCamera()); break;
        case kDewarpCommand:
            wnd->ToggleDewarping();
            wnd->DrawFrame();
            break;
        default: handled = false; break;
        }
    }
    // Choosing or pasting a camera and maximizing can all change what is on show, so the selection
    // is sent after whichever command ran.
    UpdateShownCameras();
    return handled;
}

void CRemoteFullScreen::OnPlayFrame(bool present, const plat::SYSTEMTIME& time, int camera) {
    // A zero year or an invalid time reaches the tile as "no time given", and the frame is still
    // passed on.
    const std::optional<plat::SYSTEMTIME> given =
        time.wYear != 0 && rplay::IsValidTime(time) ? std::optional(time) : std::nullopt;
    // Held while the tiles take the frame, so a layout change or the destructor on another thread
    // has to wait.
    std::lock_guard lock(m_lock);
    const int count = std::min(m_cameraCount.load(), kMaxWindows);
    for (int i = 0; i < count; ++i) {
        CRemoteWnd* window = m_windows[static_cast<size_t>(i)].get();
        // The search goes on after a match, because Paste Camera can put the same camera in
        // several tiles.
        if (window != nullptr && window->GetCamera() == camera) {
            window->OnFrame(present, given);
        }
    }
}

// Walks over all possible tiles, not just those of the current layout, so a hidden tile cannot
// come back still selected beside a new one. An index that matches no tile clears the selection.
// Only tiles of the current layout are redrawn.
void CRemoteFullScreen::SelectWindow(int window) {
    for (int i = 0; i < kMaxWindows; ++i) {
        if (CRemoteWnd* w = GetWnd(i)) {
            w->SetSelected(i == window);
            if (i < m_windowCount) {
                w->DrawFrame();
            }
        }
    }
}

int CRemoteFullScreen::GetSelectedWindow() const {
    int selected = -1;
    for (int i = 0; i < m_windowCount; ++i) {
        const CRemoteWnd* w = GetWnd(i);
        if (w != nullptr && w->IsSelected()) {
            selected = i;
        }
    }
    return selected;
}

// The selection sent at the end depends on the tiles' IsMaximized, not on their visibility, so the
// tile's own state has to be changed before this call.
void CRemoteFullScreen::ShowOthers(int window, bool hide) {
    for (int i = 0; i < m_windowCount; ++i) {
        CRemoteWnd* w = GetWnd(i);
        if (w != nullptr && i != window) {
            w->setVisible(!hide);
        }
    }
    UpdateShownCameras();
}

void CRemoteFullScreen::UpdateShownCameras() {
    std::vector<int> cameras;
    int maximized = -1;
    for (int i = 0; i < m_windowCount; ++i) {
        const CRemoteWnd* w = GetWnd(i);
        if (w == nullptr) {
            continue;
        }
        if (w->IsMaximized()) {
            // The position in the camera list, not the tile index, as missing tiles are skipped.
            // Cameras 4, 7, 2 with the middle tile maximized give 1; if the first tile were
            // missing, the list would be 7, 2 and the position 0. It stays -1 when no tile is
            // maximized.
            maximized = static_cast<int>(cameras.size());
        }
        cameras.push_back(w->GetCamera());
    }
    m_owner.SendCameraSelection(rplay::ShownCameras(cameras, maximized));
}

void CRemoteFullScreen::ShowPlayTime(const plat::SYSTEMTIME& time) {
    m_owner.SetTimeText(time);
}

// The copied picture is labelled with the time of the tile's own frame. Returns false when the
// tile does not exist or its copy fails.
bool CRemoteFullScreen::CopyToClipboard(int window) {
    CRemoteWnd* w = GetWnd(window);
    return w != nullptr && w->CopyToClipboard(LocalTimeText(w->GetFrameTime()).toStdString());
}

void CRemoteFullScreen::RedrawAll() {
    for (int i = 0; i < m_windowCount; ++i) {
        if (CRemoteWnd* w = GetWnd(i)) {
            w->DrawFrame();
        }
    }
}

// The point must be in the same coordinates as the tiles' geometry. Visibility is tested as well
// because a hidden tile keeps its old rectangle and could still contain the point.
void CRemoteFullScreen::OnMouseWheel(int delta, const QPoint& at) {
    for (int i = 0; i < m_windowCount; ++i) {
        CRemoteWnd* w = GetWnd(i);
        if (w != nullptr && w->isVisible() && w->geometry().contains(at) && w->IsCameraLive()) {
            w->ZoomByWheel(delta);
        }
    }
}

void CRemoteFullScreen::HandleKey(int key, bool down) {
    const int selected = GetSelectedWindow();
    // Without a selection the index is -1 and GetWnd returns null, so the key has no effect here.
    if (CRemoteWnd* w = GetWnd(selected)) {
        w->HandleZoomKey(key, down);
    }
}

void CRemoteFullScreen::keyPressEvent(QKeyEvent* event) {
    HandleKey(event->key(), true);
    // The base class is called as well, so a key that means nothing to the zoom can still travel
    // on to the parent.
    QWidget::keyPressEvent(event);
}

void CRemoteFullScreen::keyReleaseEvent(QKeyEvent* event) {
    HandleKey(event->key(), false);
    QWidget::keyReleaseEvent(event);
}

void CRemoteFullScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until a first layout has been applied there are no tiles to place, so earlier resizes, such
    // as the one from the constructor, create nothing.
    if (m_windowCount > 0) {
        ApplyLayout(m_layoutType);
    }
}

void CRemoteFullScreen::SetCaptions(int camera, const std::string& title) {
    const int count = std::min(m_owner.Host().GetActiveCameraCount(), kMaxWindows);
    if (camera < 0 || camera >= count) {
        return;
    }
    if (CRemoteWnd* w = GetWnd(camera)) {
        w->SetCaption(title);
        w->DrawFrame();
    }
}

// Works on tile 0 and does nothing until ApplyLayout has created it. An empty title leaves the old
// caption in place. No camera selection is sent from here.
void CRemoteFullScreen::SetSingleCamera(int camera, const std::string& title) {
    if (CRemoteWnd* w = GetWnd(0)) {
        w->SetCamera(camera);
        if (!title.empty()) {
            w->SetCaption(title);
        }
        w->DrawFrame();
    }
}
