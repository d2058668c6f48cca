/*
 * Builds the player's main window, places it from the stored settings, routes tool bar commands
 * and carries a close through to the stored position. PlaceFromSettings leaves the outer rectangle
 * in m_placement, which FitFrameToPlacement uses once the frame's margins are known. Create makes
 * the bars and the view, then adds an idle pass that keeps the buttons' states current. Commands
 * go to the application handler first and to the view only if that declines them. A close from the
 * window system is turned into SC_CLOSE, which tells the view, stores the position and then closes
 * for real.
 */
#include "player/MainFrame.h"

#include "client/core/FileVersion.h"
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/recording/RecSettings.h"
#include "client/shell/FramePlacement.h"
#include "client/shell/StatusBars.h"
#include "player/ToolBarIcons.h"
#include "player/ViewerRules.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kxviewer {

CMainFrame* g_pMainFrame = nullptr;

namespace {

constexpr uint32_t kVersionFormatString = 2056;

struct ButtonDef {
    int command;
    uint32_t captionId;
};

// In the tool bar's order.
constexpr std::array<ButtonDef, 6> kButtons{{
    {ID_VIEWS, 135},
    {ID_CLIPBOARD, 139},
    {ID_SETUP, 141},
    {ID_VIEW_SIZE, 142},
    {ID_HELP, 140},
    {ID_APP_EXIT, 2039},
}};

// A missing or too small setting gives kRecMinFileSizeMiB, so the recording bar never starts with
// less than that minimum.
int LoadRecFileSizeMiB() {
    const int size = RegGetInt(g_strSettingsKey + "Record", "RecFileSize", kRecMinFileSizeMiB);
    return size < kRecMinFileSizeMiB ? kRecMinFileSizeMiB : size;
}

} // namespace

CMainFrame::CMainFrame() : QMainWindow(nullptr) {
    g_pMainFrame = this;
    setObjectName(QStringLiteral("mainFrame"));
    // A caption with the system menu and minimising; no sizing border and no
    // maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

CMainFrame::~CMainFrame() {
    // The idle callback captures this and reads m_view, so it is removed before the view is
    // destroyed. A cookie of 0 means that none was added.
    if (m_idleCookie != 0) {
        ui::IdleHook::Remove(m_idleCookie);
    }
    // Destroyed while g_pMainFrame still points here, so code running in the view's destructor can
    // still reach the frame.
    m_view.reset();
    if (g_pMainFrame == this) {
        g_pMainFrame = nullptr;
    }
}

void CMainFrame::PlaceFromSettings() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen, a desktop of 1024 x 768 at the origin is assumed.
    const QRect desktop = primary ? primary->virtualGeometry() : QRect(0, 0, 1024, 768);
    FramePlacementInput input;
    input.theme = RegGetInt(g_strSettingsKey, kSettingTheme, 0);
    input.defaultMonitor = RegGetInt(g_strSettingsKey, kSettingDefaultMonitor, 1);
    input.savedLeft = RegGetInt(g_strSettingsKey, kSettingMainFrameX, 40);
    input.savedTop = RegGetInt(g_strSettingsKey, kSettingMainFrameY, 0);
    // Right and bottom are computed as exclusive edges, because QRect::right() is one less: a
    // desktop 1920 wide at 0 gives 1920 here, not 1919.
    input.desktop = MonitorRect{desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                                desktop.top() + desktop.height()};
    const FramePlacement placement = ComputeFramePlacement(input, [](long number) -> std::optional<MonitorRect> {
        MonitorRect rect;
        if (GetMonitorRect(number, &rect) != S_OK) {
            return std::nullopt;
        }
        return rect;
    });
    if (placement.useDefault) {
        resize(kClassicWidth, kClassicHeight);
        // An empty rectangle makes FitFrameToPlacement return at once, which leaves the position
        // to the window system.
        m_placement = QRect();
        return;
    }
    // The stored position is the window's outer corner, as OnClose stores it.
    m_placement = QRect(placement.left, placement.top, placement.width, placement.height);
    resize(placement.width, placement.height);
    move(placement.left, placement.top);
}

void CMainFrame::FitFrameToPlacement() {
    if (m_placement.isEmpty()) {
        return;
    }
    // The margins are the differences between the outer and the inner rectangle. With an outer
    // left edge of 100 and a client left edge of 108 the left margin is 8; taking the margins off
    // m_placement makes the outer frame, not the client area, land on it.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // The limits are opened first, since a fixed size set earlier by SetFrameSize would clamp
    // setGeometry.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(m_placement.marginsRemoved(margins));
    // No sizing border: the frame keeps the size it opened with.
    setFixedSize(size());
}

void CMainFrame::SetFrameSize(int width, int height) {
    // Until the window is shown its frame's margins are unknown: the
    // placement keeps the outer size for FitFrameToPlacement.
    if (!m_placement.isEmpty()) {
        m_placement.setSize(QSize(width, height));
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const int extraWidth = frame.width() - client.width();
    const int extraHeight = frame.height() - client.height();
    // The arguments are outer sizes, so the frame's share comes off: 700 with 16 of frame gives a
    // client width of 684. The result is held at 1 or more.
    setFixedSize(std::max(1, width - extraWidth), std::max(1, height - extraHeight));
}

bool CMainFrame::Create(const std::function<std::unique_ptr<IViewerView>(CMainFrame&)>& createView) {
    m_wndToolBar = new ui::ToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("toolBar128"));
    for (const ButtonDef& button : kButtons) {
        m_wndToolBar->AddButton(button.command, ToolBarIcon(button.command), ui::LoadString(button.captionId));
    }
    m_wndToolBar->SetButtonHeight(kToolBarButtonHeightPx);
    m_wndToolBar->SetDropDown(ID_VIEWS, true);
    m_wndToolBar->SetTipsFromStrings();
    m_wndToolBar->OnCommand([this](int id) { OnFrameCommand(id); });
    m_wndToolBar->OnDropDown([this](int id, QPoint point) { OnDropDown(id, point); });

    // The tool bar, this widget and the status bars belong to their Qt parents, so the raw
    // pointers kept in the members are not deleted by the destructor.
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wndToolBar);
    m_wndRecStat = new CRecStat(LoadRecFileSizeMiB(), false, client);
    m_wndDriveStat = new CDriveStat(false, client);
    setCentralWidget(client);

    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    m_strCaption = g_strProductName;
    // If the version cannot be read, the caption stays the plain product name.
    if (GetFileVersion(major, minor, build, revision)) {
        m_strCaption = CaptionWithVersion(g_strProductName, ui::LoadString(kVersionFormatString), major, minor, build);
    }
    setWindowTitle(QString::fromStdString(m_strCaption));

    if (createView) {
        // Called after the tool bar and both status bars exist, so the factory can reach them
        // through the frame it is given.
        m_view = createView(*this);
    }
    // The stretch of 1 gives the view all the spare height. Without a view an empty stretch takes
    // its place and keeps the status bars at the bottom.
    if (m_view && m_view->Widget()) {
        layout->addWidget(m_view->Widget(), 1);
    } else {
        layout->addStretch(1);
    }
    layout->addWidget(m_wndRecStat);
    layout->addWidget(m_wndDriveStat);
    // The player never records: the recording bar stays hidden.
    m_wndRecStat->hide();
    m_wndDriveStat->show();
    StatusBarView barView;
    // A callback rather than a value, so the answer follows m_view as it is when a bar asks.
    barView.isActive = [this] { return m_view != nullptr; };
    barView.isAnyConnected = [] { return false; };
    m_wndRecStat->SetView(barView);
    m_wndDriveStat->SetView(barView);

    m_idleCookie = ui::IdleHook::Add([this] { UpdateCommandStates(); });
    return true;
}

void CMainFrame::OnDropDown(int commandId, QPoint screenPoint) {
    if (commandId == ID_VIEWS && m_view) {
        // The menu opens at the button's left edge and the view's top.
        QPoint at = screenPoint;
        if (QWidget* widget = m_view->Widget()) {
            at.setY(widget->mapToGlobal(QPoint(0, 0)).y());
        }
        m_view->ShowViewsMenu(at);
    }
}

void CMainFrame::OnFrameCommand(int commandId) {
    if (m_appCommand && m_appCommand(commandId)) {
        return;
    }
    if (m_view) {
        m_view->OnCommand(commandId);
    }
}

bool CMainFrame::OnUpdateFrameCommand(ui::CmdUI& cmd) {
    // Without a view the answer is false for each command, the same as for a command that has no
    // handler.
    return m_view && m_view->OnUpdateCommand(cmd);
}

void CMainFrame::UpdateCommandStates() {
    // Buttons whose command has no handler (Help among them) are greyed.
    ui::UpdateCommandUI(m_wndToolBar, [this](ui::CmdUI& cmd) { return OnUpdateFrameCommand(cmd); }, true);
}

ui::LRESULT CMainFrame::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        // Windows reserves the low four bits of a system command, so they are masked off: 0xF063 &
        // 0xFFF0 is still SC_CLOSE (0xF060).
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            // The playback dialog goes first; then the frame closes.
            if (m_view) {
                m_view->CloseForExit();
            }
            OnClose();
        }
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_HOTKEY:
        return 0;
    default:
        return ui::Window::WindowProc(message, wParam, lParam);
    }
}

void CMainFrame::OnClose() {
    const QPoint position = frameGeometry().topLeft();
    RegSetInt(g_strSettingsKey, kSettingMainFrameX, position.x());
    RegSetInt(g_strSettingsKey, kSettingMainFrameY, position.y());
    // Set before close(), which runs closeEvent: with the flag still false that event would be
    // ignored and sent round as SC_CLOSE again.
    m_closeAllowed = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    // A close from the window system is the system menu's Close.
    event->ignore();
    SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

} // namespace kxviewer
