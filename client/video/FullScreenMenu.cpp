// The tile context menu of a full-screen layout window and its commands.
#include "client/video/FullScreen.h"

#include "client/video/FullScreenServices.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/LayoutInfo.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

// OnCommand tells items apart by id alone, so an id must be unique across the menu and its
// submenus.
constexpr int kFullScreen = 1000;
constexpr int kToggleSequence = 1292;
constexpr int kCameraPickList = 1422;
constexpr int kSelectAll = 3045;
// Also listed in kSetupFlags, which gives it an item and a check mark, but the command itself is
// handled in OnCommand's switch.
constexpr int kDisplayCamera = 3053;
constexpr int kDewarping = 3088;
constexpr int kCopyCamera = 3107;
constexpr int kPasteCamera = 3108;
constexpr int kSetupFishEye = 3121;
constexpr int kSaveOnConnect = 3127;
constexpr int kAccelerate = 32809;
constexpr int kAddSnapshot = 32829;
constexpr int kPlaybackManager = 32802;
// Camera i has the id 10000 + i, which leaves room for 20000 cameras below the saved views' ids.
constexpr int kCameraCommandBase = 10000;
// Saved views are listed by position from here: their database ids are
// arbitrary and, added to a small base, fell on the layout items' ids.
constexpr int kCustomViewBase = 30000;

// Layout commands of the tile menu: command, layout type applied, item text,
// the type whose picture the item shows (0 for none).
struct LayoutItem {
    int command;
    int layoutType;
    const char* text;
};
// The order here is the order in the menu. Layout types do not follow the tile count: six cameras
// are type 3, while seven are type 6. BuildTileMenu repeats the ids of the four largest layouts as
// plain numbers, so both places must change together.
constexpr LayoutItem kLayoutItems[] = {
    {2393, 0, "All Cameras"}, {140, 1, "Single"},       {141, 2, "Quad View"},     {2419, 3, "6 Cameras"},
    {2420, 6, "7 Cameras"},   {2433, 4, "8 Cameras"},   {142, 5, "9 Cameras"},     {2421, 7, "10 Cameras"},
    {2422, 8, "13 Cameras"},  {143, 9, "16 Cameras"},   {2391, 10, "25 Cameras"},  {2392, 11, "36 Cameras"},
    {3115, 12, "49 Cameras"}, {3116, 13, "64 Cameras"},
};

struct FlagItem {
    int command;
    const char* text;
    // A pointer to the member lets the same loops read, toggle or set whichever flag a row names.
    uint8_t VWndCameraState::*flag;
};
// "Select All" switches on exactly the flags in this table, so a row added here joins it too.
constexpr FlagItem kAlarmOptions[] = {
    {3047, "Visual Warning", &VWndCameraState::bVisualWarning},
    {3048, "Audible Warning", &VWndCameraState::bAudibleWarning},
    {3049, "Enable Recording", &VWndCameraState::bEnableRecording},
    {3050, "Switch to Selected Window", &VWndCameraState::bSwitchToSelectedWindow},
    {3051, "Switch to Full Screen Mode", &VWndCameraState::bSwitchToFullScreen},
    {3057, "Place Outgoing Call", &VWndCameraState::bPlaceOutgoingCall},
    {3058, "Enable Remote Access", &VWndCameraState::bEnableRemoteAccess},
    {3059, "Send E-mail", &VWndCameraState::bSendEmail},
    {3060, "Add Snapshot to E-mail", &VWndCameraState::bAddSnapshotToEmail},
};
constexpr FlagItem kSetupFlags[] = {
    {3053, "Display Camera", &VWndCameraState::bDisplayed},
    {3113, "Display In Color", &VWndCameraState::bColor},
    {3054, "Alarm on Motion Detection", &VWndCameraState::bAlarmOnMotion},
    {3055, "Alarm on NoSignal Detection", &VWndCameraState::bAlarmOnNoSignal},
};

// Gives the flag that a command toggles, or null when the command is no plain toggle. Display
// Camera counts as none although it has a row, because OnCommand forwards it to the camera window.
uint8_t VWndCameraState::*FlagOfCommand(int command) {
    for (const FlagItem& item : kAlarmOptions) {
        if (item.command == command) {
            return item.flag;
        }
    }
    for (const FlagItem& item : kSetupFlags) {
        if (item.command == command && command != kDisplayCamera) {
            return item.flag;
        }
    }
    return nullptr;
}

// The picture of a layout's tiles for its menu item.
QIcon LayoutIcon(int layoutType) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkBlue);
    // Uses the same arithmetic as the real tiles, with the ratio off so that the grid spreads over
    // the whole 16 x 16 picture.
    const fullscreen::TileRects rects = fullscreen::ComputeTileRects(layoutType, CRect{0, 0, 16, 16}, false);
    const int count = CLayoutInfo().GetWindowCount(layoutType);
    for (int i = 0; i < count; ++i) {
        const CRect& r = rects[static_cast<size_t>(i)];
        // With a one-pixel pen, drawRect covers one pixel more than the width and height it is
        // given. An 8-pixel cell of the quad view is therefore drawn with 7 and stays inside its
        // own cell.
        painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    }
    return QIcon(pixmap);
}

// A saved view's size read as a layout type gives its item's picture.
int SavedViewPictureType(int32_t size) {
    switch (size) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    // Sizes outside 1 to 8, zero included, get the picture of type 9, the 4 x 4 grid.
    default: return 9;
    }
}

int CameraCount() {
    const auto services = GetVWndServices();
    // Zero without services makes the camera loops and the range of camera commands empty.
    return services != nullptr ? services->GetCameraCount() : 0;
}

} // namespace

// Adds the items first, then enables and checks them by id in a second pass, since the states
// depend on the camera, the playback mode and the user's rights. Returns null, leaving the menu
// tile as it was, when services are lacking or there is neither playback nor a connection.
std::shared_ptr<ui::PopupMenu> CFullScreen::BuildTileMenu(int tile) {
    const auto services = GetVWndServices();
    const auto view = GetFullScreenServices();
    if (services == nullptr || view == nullptr) {
        return nullptr;
    }
    const bool playback = services->IsPlaybackMode();
    const bool connected = services->IsAnyConnected();
    if (!playback && !connected) {
        return nullptr;
    }
    // Set before anything below asks for the menu tile's camera; OnCommand later acts on this same
    // tile.
    m_nMenuTile = tile;
    auto menu = std::make_shared<ui::PopupMenu>();
    {
        // The lock is held for the maximized flag and released before the cameras and services are
        // queried.
        std::lock_guard lock(m_tiles->Lock());
        if (GetTile(tile) != nullptr && GetTile(tile)->m_bMaximized) {
            // A maximized tile offers just this item. It shares the id of "Full Screen" because
            // the command toggles between both states.
            menu->Add(kFullScreen, "Back To Normal View");
            return menu;
        }
    }
    const int cameraCount = CameraCount();
    const int camera = GetMenuTileCamera();
    const auto window = camera >= 0 ? GetVWnd(camera) : nullptr;
    // Without a camera window a default state stands in and admin is false, so the setup and alarm
    // items come out disabled.
    const VWndCameraState state = window != nullptr ? window->GetState() : VWndCameraState{};
    const bool admin = window != nullptr && window->IsAdministrator();

    menu->Add(kFullScreen, "Full Screen");
    ui::PopupMenu& layouts = menu->AddSubMenu("Standard Views");
    for (const LayoutItem& item : kLayoutItems) {
        layouts.Add(item.command, item.text);
        // Larger grids get no picture: five columns in 16 pixels would leave cells 3 pixels wide.
        if (item.layoutType >= 1 && item.layoutType <= 9) {
            layouts.SetPicture(item.command, LayoutIcon(item.layoutType));
        }
    }
    // Each limit is the layout's own tile count, so these four need enough cameras to fill them;
    // smaller layouts are not restricted.
    layouts.Enable(2391, cameraCount >= 25);
    layouts.Enable(2392, cameraCount >= 36);
    layouts.Enable(3115, cameraCount >= 49);
    layouts.Enable(3116, cameraCount >= 64);
    menu->AddSeparator();

    ui::PopupMenu& views = menu->AddSubMenu("Custom Views");
    m_menuViews.clear();
    for (const auto& saved : view->GetSavedViews()) {
        // The id carries the position and m_menuViews the database id. A third view with id 812
        // gets 30002, and OnCommand finds 812 at index 2. Clearing the list above keeps positions
        // in step with this menu.
        const int id = kCustomViewBase + static_cast<int>(m_menuViews.size());
        m_menuViews.push_back(saved.id);
        views.Add(id, saved.name);
        views.SetPicture(id, LayoutIcon(SavedViewPictureType(saved.size)));
    }
    ui::PopupMenu& cameras = menu->AddSubMenu("Cameras");
    for (int i = 0; i < cameraCount; ++i) {
        const auto other = GetVWnd(i);
        const std::string name = other != nullptr ? other->GetDisplayName() : std::string();
        cameras.Add(kCameraCommandBase + i, name);
        bool live = false;
        if (other != nullptr) {
            // In playback a camera can be picked if it is showing a recording, otherwise if it is
            // assigned and not idle.
            live = playback ? other->GetState().bShowingPlayback != 0 : (other->IsAssigned() && !other->IsIdle());
        }
        cameras.Enable(kCameraCommandBase + i, live);
    }
    // For a tile camera of -1 this is 9999, an id that no camera item uses.
    cameras.Check(kCameraCommandBase + camera, true);
    menu->AddSeparator();

    menu->Add(kCopyCamera, "Copy Camera");
    menu->Add(kPasteCamera, "Paste Camera");
    menu->Add(kCameraPickList, "Camera Pick-List - F7");
    menu->AddSeparator();
    menu->Add(kAccelerate, "Accelerate");
    menu->Add(kAddSnapshot, "Add Snapshot");
    menu->Add(kPlaybackManager, "Playback Manager");
    menu->AddSeparator();

    ui::PopupMenu& setup = menu->AddSubMenu("Camera Setup");
    for (const FlagItem& item : kSetupFlags) {
        setup.Add(item.command, item.text);
        setup.Enable(item.command, admin);
    }
    ui::PopupMenu& alarms = setup.AddSubMenu("Alarm Options");
    alarms.Add(kSelectAll, "Select All");
    alarms.Enable(kSelectAll, admin);
    alarms.AddSeparator();
    for (const FlagItem& item : kAlarmOptions) {
        alarms.Add(item.command, item.text);
        alarms.Enable(item.command, admin);
    }
    menu->Add(kDewarping, "Dewarping On/Off");
    menu->Add(kSetupFishEye, "Setup Fish Eye Lense");
    menu->Add(kSaveOnConnect, "Save On Connect");

    menu->Enable(kSetupFishEye, playback);
    // Outside playback, dewarping needs a camera marked with one of the two lens flags.
    menu->Enable(kDewarping, playback || state.bOmniLens != 0 || state.bPanomorphLens != 0);
    // Check marks appear for an administrator, or for others when the camera is assigned or
    // enabled. They also need a connection, a valid camera and an unlocked desk; otherwise the
    // items stay without marks.
    const bool marksFollow = connected && window != nullptr && !(!admin && state.bAssigned == 0 && state.bEnabled == 0) &&
                             camera < cameraCount && !view->IsDeskLocked();
    if (marksFollow) {
        for (const FlagItem& item : kAlarmOptions) {
            menu->Check(item.command, state.*item.flag != 0);
        }
        for (const FlagItem& item : kSetupFlags) {
            menu->Check(item.command, state.*item.flag != 0);
        }
        menu->Check(kDewarping, state.bDewarping != 0);
    }
    const bool copyPaste = connected || playback;
    menu->Enable(kCopyCamera, copyPaste);
    // -1 means that no camera has been copied.
    menu->Enable(kPasteCamera, copyPaste && view->GetCopiedCamera() != -1);
    // Maximizing makes a difference only when at least two tiles are visible.
    menu->Enable(kFullScreen, CountVisibleTiles() >= 2);
    const bool dialog = playback && view->HasPlaybackDialog();
    menu->Enable(kPlaybackManager, dialog);
    menu->Check(kPlaybackManager, dialog && view->IsPlaybackDialogShown());
    menu->Enable(kAddSnapshot, IsMenuCameraLive());
    const bool accelerate = !playback && IsMenuCameraLive();
    menu->Enable(kAccelerate, accelerate);
    menu->Check(kAccelerate, accelerate && view->IsAcceleratedMode());
    return menu;
}

void CFullScreen::ShowTileMenu(int screenX, int screenY, int tile) {
    const std::shared_ptr<ui::PopupMenu> menu = BuildTileMenu(tile);
    if (menu == nullptr) {
        return;
    }
    const int command = menu->Track(this, QPoint(screenX, screenY));
    // Zero means that nothing was chosen.
    if (command != 0) {
        OnCommand(command);
    }
}

// Tries the id ranges in turn: layouts, saved views, cameras, flag toggles, then the single
// commands in the switch. Camera commands act on the tile of the last menu built, whichever way
// the command arrives.
void CFullScreen::OnCommand(int command) {
    const auto view = GetFullScreenServices();
    const auto services = GetVWndServices();
    if (view == nullptr || services == nullptr) {
        return;
    }
    const int cameraCount = CameraCount();
    const int camera = GetMenuTileCamera();
    for (const LayoutItem& item : kLayoutItems) {
        if (item.command == command) {
            ApplyLayout(item.layoutType, 0);
            return;
        }
    }
    // The upper bound is the length of the last list, so the fixed ids from 32802 on still reach
    // the switch with up to 2802 saved views.
    if (command >= kCustomViewBase && command - kCustomViewBase < static_cast<int>(m_menuViews.size())) {
        SetStartupView(static_cast<int>(m_menuViews[static_cast<size_t>(command - kCustomViewBase)]));
        return;
    }
    // With 16 cameras this takes 10000 to 10015.
    if (command >= kCameraCommandBase && command < kCameraCommandBase + cameraCount) {
        OnCameraMenuCommand(command);
        return;
    }
    const auto window = camera >= 0 ? GetVWnd(camera) : nullptr;
    if (uint8_t VWndCameraState::*flag = FlagOfCommand(command)) {
        if (window != nullptr) {
            // The toggle runs inside ModifyState, so reading and writing the flag form one change;
            // the settings are sent after it and carry the new value.
            window->ModifyState([flag](VWndCameraState& s) { s.*flag = s.*flag != 0 ? 0 : 1; });
            view->SendCameraSettings(camera);
        }
        return;
    }
    switch (command) {
    case kToggleSequence:
        if (const auto viewManager = view->GetViewManager()) {
            viewManager->ToggleSequence(m_nMenuTile);
        }
        break;
    case kCameraPickList:
        view->ShowCameraSearch(m_nMenuTile);
        break;
    case kSelectAll:
        if (window != nullptr) {
            // Sets the flags instead of toggling them, so choosing it twice changes nothing more,
            // and one send covers them all.
            window->ModifyState([](VWndCameraState& s) {
                for (const FlagItem& item : kAlarmOptions) {
                    s.*item.flag = 1;
                }
            });
            view->SendCameraSettings(camera);
        }
        break;
    case kDisplayCamera:
    case kDewarping:
    case kSetupFishEye:
        // The window check also covers a tile without a camera, so the forwarded index is not
        // negative.
        if (window != nullptr) {
            view->CameraWindowCommand(camera, command);
        }
        break;
    case kCopyCamera:
        view->SetCopiedCamera(camera);
        break;
    case kPasteCamera:
        // The value has to be stored before DrawTile, which then draws the tile with the pasted
        // camera.
        m_tiles->SetTileCameraValue(m_nMenuTile, view->GetCopiedCamera());
        m_tiles->DrawTile(m_nMenuTile);
        break;
    case kAccelerate:
        // When the mode is about to be switched on, the big window first moves to this tile's
        // camera; switching off leaves the big window alone.
        if (!view->IsAcceleratedMode() && services->GetBigWindowCamera() != camera) {
            services->SelectBigWindowCamera(camera);
        }
        view->SetAcceleratedMode(!view->IsAcceleratedMode());
        break;
    case kAddSnapshot:
        view->AddSnapshot(camera);
        break;
    case kPlaybackManager:
        // Checked again because a command can arrive without the menu that would have disabled the
        // item.
        if (view->HasPlaybackDialog()) {
            view->ShowPlaybackDialog(!view->IsPlaybackDialogShown());
        }
        break;
    case kFullScreen:
        if (CFullSmallWnd* tile = GetTile(m_nMenuTile)) {
            tile->ToggleMaximized();
        }
        break;
    default:
        // "Save On Connect" changes nothing here.
        break;
    }
}

void CFullScreen::OnCameraMenuCommand(int command) {
    const int c = command - kCameraCommandBase;
    const auto services = GetVWndServices();
    // Picking the camera that the tile already shows ends here, without a redraw or a new dewarper
    // setup.
    if (services == nullptr || c < 0 || c >= CameraCount() || c == GetMenuTileCamera()) {
        return;
    }
    const int tileCamera = GetMenuTileCamera();
    // The tile that shows the big window's camera moves the big window instead.
    if (tileCamera != services->GetBigWindowCamera()) {
        // If the big window shows camera 5 and this tile camera 2, picking 7 changes just the
        // tile; had the tile shown 5 as well, the big window would be sent to 7.
        m_tiles->SetTileCameraValue(m_nMenuTile, c);
    } else {
        services->SelectBigWindowCamera(c);
    }
    m_tiles->DrawTile(m_nMenuTile);
    if (CFullSmallWnd* tile = GetTile(m_nMenuTile)) {
        // Reads the tile's camera again instead of using c, because the big-window branch does not
        // store c in the tile itself.
        tile->SetupDewarper(GetMenuTileCamera());
        if (services->IsPlaybackMode()) {
            tile->update();
        }
    }
}
