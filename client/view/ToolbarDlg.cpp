/*
 * Builds a full-screen window's button bars and turns their presses into calls on the host or the
 * window. A click or an arrow press ends in OnButton, which first asks the host whether the button
 * is enabled, then runs the command or drops a menu. Menus and most commands run inside
 * WithMenuOpen, whose count stops the refresh timer from hiding the bar meanwhile. Such a call may
 * destroy the bar, so the code that follows one tests a QPointer before it touches members.
 */
#include "client/view/ToolbarDlg.h"

#include "client/shell/MainFrame.h"
#include "client/shell/ToolBarIcons.h"
#include "client/video/FullScreen.h"
#include "client/view/ViewCommands.h"
#include "client/view/ViewMenus.h"
#include "ui/ControlMap.h"
#include "ui/ToolBar.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <mutex>

namespace {

// One row of a button table; dropDown gives the button an arrow, whose press reaches OnButton with
// arrow set.
struct Button {
    int command;
    const char* label;
    bool dropDown;
};

constexpr std::array<Button, 12> kPrimaryButtons{{
    {viewcmd::kToolbarAutoHide, "", false},
    {viewcmd::kToolbarLogout, "Logout", false},
    {viewcmd::kToolbarLayout, "View", true},
    {viewcmd::kPlayback, "Playback", false},
    {viewcmd::kSnapshot, "Snapshot", true},
    {viewcmd::kSetup, "Setup", true},
    {viewcmd::kRecord, "Record", false},
    {viewcmd::kSoundOptions, "Mute", true},
    {viewcmd::kHostControl, "Host", true},
    {viewcmd::kConnect, "Connect", true},
    {viewcmd::kTasks, "Tasko", true},
    {viewcmd::kToolbarExit, "Exit", false},
}};

constexpr std::array<Button, 4> kSecondaryButtons{{
    {viewcmd::kToolbarLayout, "View", true},
    {viewcmd::kPlayback, "Playback", false},
    {viewcmd::kSnapshot, "Snapshot", true},
    {viewcmd::kAlarmReset, "ReArm", false},
}};

constexpr int kButtonHeightPx = 40;
constexpr int kConnectMenuDropPx = 5;

// The frame's pictures stand for the buttons that share their meaning.
int PictureOf(int command) {
    switch (command) {
    case viewcmd::kToolbarLayout:
        return ID_VIEWS;
    case viewcmd::kToolbarExit:
        return ID_APP_EXIT;
    case viewcmd::kToolbarLogout:
    case viewcmd::kToolbarLogin:
    case viewcmd::kToolbarAutoHide:
        return ID_LOCK;
    // The remaining commands serve as picture ids themselves.
    default:
        return command;
    }
}

// The alarm reset has no picture of the frame's: a bell on the buttons' ground.
QIcon AlarmResetIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 140));
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The two curves mirror each other about x = 16 and meet at the top (16, 8). The brush is
    // still the ground's colour, so only the white outline stands out.
    QPainterPath bell;
    bell.moveTo(9, 22);
    bell.lineTo(23, 22);
    bell.cubicTo(20, 19, 22, 9, 16, 8);
    bell.cubicTo(10, 9, 12, 19, 9, 22);
    p.drawPath(bell);
    p.drawLine(15, 25, 17, 25);
    // The painter is still in scope here, so it is ended by hand before the pixmap is handed to
    // the icon.
    p.end();
    return QIcon(pixmap);
}

QIcon PictureFor(int command) {
    return command == viewcmd::kAlarmReset ? AlarmResetIcon() : ToolBarIcon(PictureOf(command));
}

// Guards g_cursorSource, which is shared by all the bars.
std::mutex g_cursorLock;
std::function<QPoint()> g_cursorSource;

QPoint CursorPosition() {
    std::function<QPoint()> source;
    {
        // The source is copied under the lock but called after it is released, so a source that
        // calls SetCursorSource itself cannot deadlock.
        std::lock_guard lock(g_cursorLock);
        source = g_cursorSource;
    }
    return source ? source() : QCursor::pos();
}

template <size_t N>
void AddButtons(ui::ToolBar& bar, const std::array<Button, N>& buttons) {
    for (const Button& b : buttons) {
        QToolButton* button = bar.AddButton(b.command, PictureFor(b.command), b.label);
        // Captions beside the pictures keep the bar one button high.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    bar.SetButtonHeight(kButtonHeightPx);
    for (const Button& b : buttons) {
        bar.SetDropDown(b.command, b.dropDown);
    }
}

} // namespace

void CToolbarDlg::SetCursorSource(std::function<QPoint()> source) {
    std::lock_guard lock(g_cursorLock);
    g_cursorSource = std::move(source);
}

CToolbarDlg::CToolbarDlg(CFullScreen& window, bool primary, IToolbarHost& host)
    : QWidget(&window), m_window(window), m_bPrimary(primary), m_host(host) {
    setObjectName(primary ? QStringLiteral("toolbarPrimary") : QStringLiteral("toolbar"));
    setAutoFillBackground(true);
    hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    m_main = new ui::ToolBar(this);
    m_main->setObjectName(QStringLiteral("mainBar"));
    ui::SetControlId(m_main, kToolbarId);
    if (primary) {
        AddButtons(*m_main, kPrimaryButtons);
    } else {
        AddButtons(*m_main, kSecondaryButtons);
    }
    m_login = new ui::ToolBar(this);
    m_login->setObjectName(QStringLiteral("loginBar"));
    ui::SetControlId(m_login, kToolbarId);
    AddButtons(*m_login, std::array<Button, 1>{{{viewcmd::kToolbarLogin, "Login", false}}});
    m_login->hide();
    layout->addWidget(m_main);
    layout->addWidget(m_login);
    layout->addStretch(1);

    // Both bars feed the same handler; the flag alone tells a press on the button from one on its
    // arrow.
    for (ui::ToolBar* bar : {m_main, m_login}) {
        bar->OnCommand([this](int id) { OnButton(id, false); });
        bar->OnDropDown([this](int id, QPoint) { OnButton(id, true); });
    }
    ShowLoginState(host.IsLoggedIn());
    Place();
    SetTimer(kRefreshTimer, kRefreshMs);
}

CToolbarDlg::~CToolbarDlg() {
    KillTimer(kRefreshTimer);
}

void CToolbarDlg::ShowLoginState(bool loggedIn) {
    m_loggedIn = loggedIn;
    m_main->setVisible(loggedIn);
    m_login->setVisible(!loggedIn);
    // The bar just swapped in gets its button states now instead of at the next timer tick.
    UpdateButtons();
}

void CToolbarDlg::UpdateButtons() {
    const ui::CommandUpdater updater = [this](ui::CmdUI& cmd) {
        return m_host.UpdateToolbarCommand(cmd, m_bPrimary);
    };
    // The bars only: an open menu of this dialog keeps the states it was built with.
    ui::UpdateCommandUI(m_main, updater, true);
    ui::UpdateCommandUI(m_login, updater, true);
}

void CToolbarDlg::Click(int commandId) {
    OnButton(commandId, false);
}

void CToolbarDlg::ClickDropDown(int commandId) {
    OnButton(commandId, true);
}

int CToolbarDlg::PanelHeight() const {
    return std::max(height(), CFullScreen::kToolbarHeight);
}

void CToolbarDlg::Place() {
    // A child's isVisible() is false while this widget is hidden, so the main bar is measured
    // then; the login bar is measured only while it is really on screen.
    const int barHeight = m_main->isVisible() || !m_login->isVisible() ? m_main->heightForWidth(m_window.width())
                                                                        : m_login->heightForWidth(m_window.width());
    // The 4 pixels are the layout's top and bottom margins of 2 each: a bar 60 high needs 64,
    // unless kToolbarHeight is larger.
    setGeometry(0, 0, m_window.width(), std::max(CFullScreen::kToolbarHeight, barHeight + 4));
}

void CToolbarDlg::ShowPanel(bool show) {
    if (show) {
        // Size and button states are brought up to date before the bar appears, so it does not
        // flash up with old ones.
        Place();
        UpdateButtons();
    }
    setVisible(show);
    if (show) {
        // Raised so that sibling widgets of the window do not cover it.
        raise();
    }
}

void CToolbarDlg::OnTimer(ui::UINT timerId) {
    if (timerId == kRefreshTimer) {
        OnRefreshTimer();
    }
}

void CToolbarDlg::OnRefreshTimer() {
    UpdateButtons();
    // The buttons are refreshed on each tick, hidden bar or not; only the hiding depends on these
    // tests. An open menu lies outside the bar's rectangle, so without IsMenuOpen() the bar would
    // vanish while the operator picks an item.
    if (!m_host.IsAutoHide() || !isVisible() || IsMenuOpen()) {
        return;
    }
    // The pointer is given in screen coordinates, so the bar's rectangle is mapped to them too; a
    // window on a second monitor does not start at (0, 0).
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (!screenRect.contains(CursorPosition())) {
        hide();
    }
}

QPoint CToolbarDlg::BelowButton(int commandId) const {
    for (const ui::ToolBar* bar : {m_main, m_login}) {
        if (const QToolButton* button = bar->Button(commandId)) {
            // The menu is aligned with the button's parent widget, not the button: its left edge
            // and its bottom.
            const QWidget* holder = button->parentWidget();
            return holder->mapToGlobal(QPoint(0, holder->height()));
        }
    }
    // Neither bar has such a button, so the menu falls back to the bar's own lower left corner.
    return mapToGlobal(QPoint(0, height()));
}

void CToolbarDlg::WithMenuOpen(const std::function<void()>& what) {
    // A command may take the window (and this bar) with it.
    const QPointer<CToolbarDlg> self(this);
    // A count instead of a flag, so that when calls nest the inner one's return does not release
    // the bar while the outer one still runs.
    ++m_menuOpen;
    what();
    // If the bar was destroyed inside what(), the decrement would write to freed memory.
    if (self) {
        --m_menuOpen;
    }
}

// Works in two steps: the menu is tracked until it closes, then the chosen command runs under a
// second WithMenuOpen. A choice of 0 means that nothing is to be run.
void CToolbarDlg::TrackAndRun(const ui::PopupMenu& menu, int commandId, int dropPx) {
    int chosen = 0;
    const QPointer<CToolbarDlg> self(this);
    WithMenuOpen([&] { chosen = menu.Track(this, BelowButton(commandId) + QPoint(0, dropPx)); });
    // Handled here and not by RunCommand, which receives only an id and could not tell which tile
    // is selected on this window.
    if (self && chosen == viewcmd::kAddSnapshot) {
        AddSnapshot();
    } else if (self && chosen != 0) {
        WithMenuOpen([&] { m_host.RunCommand(chosen); });
    }
}

void CToolbarDlg::AddSnapshot() {
    // The snapshot is of the camera the operator selected on this window.
    const int tile = m_window.GetSelectedTile();
    m_host.AddSnapshot(tile >= 0 ? m_window.GetTileCamera(tile) : -1);
}

void CToolbarDlg::OnLayoutMenu(int commandId) {
    int chosen = 0;
    const ui::PopupMenu menu = viewmenus::ToolbarLayoutMenu(m_host.CameraCount());
    const QPointer<CToolbarDlg> self(this);
    WithMenuOpen([&] { chosen = menu.Track(this, BelowButton(commandId)); });
    // Layout type 0 is a real layout, so the test is for a negative type. A chosen id of 0 is no
    // layout item and gives -1, which leaves the layout alone; 2419 gives type 3.
    if (const int type = viewcmd::LayoutTypeOfMenuItem(chosen); self && type >= 0) {
        m_window.ApplyLayout(type, 0);
    }
}

void CToolbarDlg::OnConnect(bool arrow) {
    // The sessions are looked at when the button is pressed, so the same button connects or
    // disconnects by the state at that moment.
    if (m_host.HasSessions()) {
        // Connected: the button disconnects, its arrow does nothing.
        if (!arrow) {
            m_host.DisconnectAll();
        }
        return;
    }
    int chosen = 0;
    const ui::PopupMenu menu = m_host.ConnectMenu();
    const QPointer<CToolbarDlg> self(this);
    WithMenuOpen([&] { chosen = menu.Track(this, BelowButton(viewcmd::kConnect) + QPoint(0, kConnectMenuDropPx)); });
    if (self && chosen != 0) {
        m_host.ConnectMenuEntry(chosen);
    }
}

void CToolbarDlg::OnButton(int commandId, bool arrow) {
    // A greyed button does nothing, whoever pressed it.
    ui::CmdUI state;
    state.id = commandId;
    // A command the host has no rule for is dropped like a greyed one, while a rule that leaves
    // enabled unset counts as enabled.
    if (!m_host.UpdateToolbarCommand(state, m_bPrimary) || !state.enabled.value_or(true)) {
        return;
    }
    const QPointer<CToolbarDlg> self(this);
    switch (commandId) {
    case viewcmd::kToolbarAutoHide:
        m_host.ToggleAutoHide();
        break;
    case viewcmd::kToolbarLogout:
        m_host.LogOut();
        break;
    case viewcmd::kToolbarLogin:
        // LogIn counts as an open menu, which keeps the bar up until the call returns.
        WithMenuOpen([&] { m_host.LogIn(); });
        break;
    case viewcmd::kToolbarLayout:
        OnLayoutMenu(commandId);
        break;
    case viewcmd::kConnect:
        OnConnect(arrow);
        break;
    case viewcmd::kToolbarExit:
        // The button has an id of its own, so it is translated to the main view's exit command.
        m_host.RunCommand(viewcmd::kExit);
        break;
    case viewcmd::kSnapshot:
        // The arrow offers the menu, while the button itself takes the snapshot at once.
        if (arrow) {
            if (auto menu = m_host.DropDownMenu(commandId)) {
                TrackAndRun(*menu, commandId);
            }
        } else {
            AddSnapshot();
        }
        break;
    // These buttons have no action of their own: the button and its arrow both open the menu, and
    // nothing happens if the host has none.
    case viewcmd::kSetup:
    case viewcmd::kHostControl:
    case viewcmd::kSoundOptions:
    case viewcmd::kTasks:
        if (auto menu = m_host.DropDownMenu(commandId)) {
            TrackAndRun(*menu, commandId);
        }
        break;
    default:
        WithMenuOpen([&] { m_host.RunCommand(commandId); });
        break;
    }
    // The command may have changed what the buttons show, so they are refreshed without waiting
    // for the timer, provided the bar still exists.
    if (self) {
        UpdateButtons();
    }
}
