/*
 * Plays one host's recordings in a modal dialog, turning button presses, picker values and camera
 * choices into messages on that host's session. RunModal takes the session and holds host audio
 * back, OnInitDialog starts playback and builds the controls, and done sends the stop. In the
 * other direction, session workers call in with a client id; calls for another session are
 * dropped, and the rest are posted to the user-interface thread, except frames, which go to the
 * layout directly. The layout pointer is published to the workers only once the layout exists, so
 * earlier frames are ignored.
 */
#include "client/view/gui/RemotePlaybackDlg.h"

#include "client/hostcomm/KXCommRemote.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/gui/RemoteViewHost.h"
#include "client/view/gui/RemoteWnd.h"
#include "ui/ComboBox.h"
#include "ui/ControlNotify.h"
#include "ui/DateTimeCtrl.h"
#include "ui/MessageBox.h"
#include "ui/PostTo.h"
#include "ui/Static.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include <ctime>

namespace {

// The transport buttons' pictures, drawn here.
QIcon TransportIcon(int id) {
    // The picture is 32 by 13 and a triangle is 9 wide. A single one at 11 spans 11 to 20; a pair
    // at 7 and 16 spans 7 to 25, touching at the centre.
    QPixmap picture(32, 13);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    // Here x is the left edge whichever way the triangle points: at x 7, pointing left puts the
    // tip at 7 and the base at 16.
    const auto triangle = [&](int x, bool right) {
        const double tip = right ? x + 9 : x;
        const double back = right ? x : x + 9;
        const QPointF points[3] = {QPointF(back, 1), QPointF(tip, 6.5), QPointF(back, 12)};
        painter.drawPolygon(points, 3);
    };
    switch (id) {
    case rplay::kFastRewindId:
        triangle(7, false);
        triangle(16, false);
        break;
    case rplay::kStopId: painter.drawRect(11, 2, 9, 9); break;
    case rplay::kPlayId: triangle(11, true); break;
    case rplay::kFastForwardId:
        triangle(7, true);
        triangle(16, true);
        break;
    default: // the snapshot: a small camera
        painter.drawRoundedRect(9, 3, 14, 9, 2, 2);
        painter.drawRect(13, 1, 5, 3);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(16, 7.5), 2.5, 2.5);
        break;
    }
    return QIcon(picture);
}

// strftime returns 0 when the text does not fit its buffer, so an overlong result becomes an empty
// string.
std::string FormatLocal(const plat::SYSTEMTIME& time, const char* format) {
    struct tm tm = plat::ToTm(time);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

} // namespace

CRemotePlaybackDlg::CRemotePlaybackDlg(std::unique_ptr<IRemoteViewHost> host, QWidget* parent)
    : ui::Dialog(kTemplateId, parent), m_host(std::move(host)) {
    SetWindowText("Remote Playback");
}

CRemotePlaybackDlg::~CRemotePlaybackDlg() {
    // Cleared before the layout is destroyed, so that the pointer the workers load never names a
    // destroyed layout.
    m_frameTarget = nullptr;
    m_fullScreen.reset();
}

// Null means that no session was begun or that the host has gone, so callers test the result on
// each use. The returned shared pointer keeps the session alive for the length of the call being
// made.
std::shared_ptr<CKXCommRemote> CRemotePlaybackDlg::Session() const {
    if (!m_hasSession) {
        return nullptr;
    }
    return m_host->FindSession(m_clientId.load());
}

bool CRemotePlaybackDlg::BeginSession() {
    const auto session = m_host->GetSingleSession();
    if (!session) {
        // A group of hosts (or none): there is no one host to play from.
        return false;
    }
    // The id is what the worker calls are compared with; until it is stored here, it is 0.
    m_clientId = session->GetClientId();
    m_hasSession = true;
    m_host->SetHostAudioHeldBack(true);
    return true;
}

// Undoes what a successful BeginSession did to host audio; after a failed one it does nothing.
void CRemotePlaybackDlg::EndSession() {
    if (m_hasSession) {
        m_host->SetHostAudioHeldBack(false);
    }
}

// DoModal returns only when the dialog has ended, so the stop sent by done goes out before host
// audio is released.
void CRemotePlaybackDlg::RunModal() {
    if (!BeginSession()) {
        return;
    }
    DoModal();
    EndSession();
}

bool CRemotePlaybackDlg::OnInitDialog() {
    const auto session = Session();
    if (session) {
        session->SendStartRemotePlayback();
    }
    // The small addition keeps a version that rounding left just under 5.14 from counting as old:
    // 5.13 is still old, 5.14 is not. With no session the host counts as new.
    m_oldHost = session && session->GetHostVersion() + 1e-9 < kLayoutHostVersion;

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* cameraGroup = AddGroupBox(0, "Select Camera");
    auto* cameraLayout = new QHBoxLayout(cameraGroup);
    ui::ComboBox* combo = AddCombo(kCameraComboId);
    cameraLayout->addWidget(combo);
    top->addWidget(cameraGroup, 1);
    auto* timeGroup = AddGroupBox(0, "Search Date and Time");
    auto* timeLayout = new QHBoxLayout(timeGroup);
    ui::DateTimeCtrl* date = AddDatePicker(kDatePickerId);
    ui::DateTimeCtrl* time = AddTimePicker(kTimePickerId);
    timeLayout->addWidget(date);
    timeLayout->addWidget(time);
    timeLayout->addWidget(AddButton(kGoId, "Go"));
    top->addWidget(timeGroup, 2);
    QPushButton* close = AddButton(1, "Close");
    close->setDefault(true);
    top->addWidget(close);
    outer->addLayout(top);
    ui::Static* timeText = AddStatic(kTimeTextId, "");
    timeText->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(22);
    font.setWeight(QFont::Black);
    timeText->setFont(font);
    QPalette palette = timeText->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    timeText->setPalette(palette);
    outer->addWidget(timeText);

    // The count is capped because m_cameraNames has just kMaxCameras entries. A camera without a
    // window still adds an empty name, which keeps the list index equal to the camera number;
    // OnNotify and SelectCamera depend on that.
    const int count = std::min(m_host->GetActiveCameraCount(), rplay::kMaxCameras);
    for (int i = 0; i < count; ++i) {
        const auto window = GetVWnd(i);
        const std::string name = window ? window->GetCameraName() : std::string();
        combo->AddString(name);
        m_cameraNames[static_cast<size_t>(i)] = rplay::CutCameraName(name);
    }

    // An old host shows one picture, so a fixed size is enough; 320 and 290 are half of 640 and
    // 580, which centres the dialog on its parent's window.
    if (m_oldHost) {
        resize(640, 580);
        if (parentWidget() != nullptr) {
            const QRect p = parentWidget()->window()->geometry();
            move(p.center() - QPoint(320, 290));
        }
    } else {
        setGeometry(m_host->GetDefaultMonitorRect());
    }
    combo->SetCurSel(0);

    // The rectangle is only a starting size, 630 by 410 for a 640 by 580 dialog. The box layout
    // then takes over, and the stretch of 1 gives this widget the spare height.
    m_fullScreen = std::make_unique<CRemoteFullScreen>(*this, this, QRect(5, 100, width() - 10, height() - 170));
    outer->addWidget(m_fullScreen.get(), 1);
    // The host may already be sending frames (playback was started above): the session's
    // workers see the layout only from here on, whole.
    m_frameTarget = m_fullScreen.get();

    m_toolBar = new ui::ToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("RemotePlaybackToolBar"));
    const std::pair<int, const char*> buttons[] = {{rplay::kFastRewindId, "Fast Rewind"},
                                                   {rplay::kStopId, "Stop"},
                                                   {rplay::kPlayId, "Play"},
                                                   {rplay::kFastForwardId, "Fast Forward"},
                                                   {rplay::kSnapshotId, "Snapshot"}};
    for (const auto& [id, caption] : buttons) {
        QToolButton* button = m_toolBar->AddButton(id, TransportIcon(id), caption);
        // The four transport buttons display a state and so can be checked; a snapshot is a single
        // action with no state to show.
        button->setCheckable(id != rplay::kSnapshotId);
        if (id != rplay::kSnapshotId) {
            m_toolBar->SetButtonTip(id, caption);
        }
    }
    m_toolBar->OnCommand([this](int id) { PressTransport(id); });
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(AddStatic(kStatusId, ""));
    bottom->addStretch(1);
    bottom->addWidget(m_toolBar);
    outer->addLayout(bottom);

    m_fullScreen->ApplyLayout(0);
    ShowPlayState();
    // With a newer host the combo box only displays the camera, since cameras are picked by
    // clicking windows; SelectCamera still moves its selection.
    if (!m_oldHost) {
        EnableDlgItem(kCameraComboId, false);
    }
    return true;
}

// The flag lets the stop message go out once, even if done runs again. It is sent before the base
// class ends the dialog, and a host that has already gone gets none.
void CRemotePlaybackDlg::done(int result) {
    if (!m_stopped) {
        m_stopped = true;
        if (const auto session = Session()) {
            session->SendStopRemotePlayback();
        }
    }
    ui::Dialog::done(result);
}

void CRemotePlaybackDlg::OnHostLost(uint64_t clientId) {
    if (m_hasSession && clientId == m_clientId.load()) {
        Close();
    }
}

// A dialog that is not on screen has nothing to end, so a loss reported before it is shown or
// after it closes is ignored.
void CRemotePlaybackDlg::Close() {
    if (isVisible()) {
        reject();
    }
}

bool CRemotePlaybackDlg::OnCommand(int id) {
    if (id == kGoId) {
        Go();
        return true;
    }
    return ui::Dialog::OnCommand(id);
}

void CRemotePlaybackDlg::OnNotify(int id, int code) {
    if (id == kCameraComboId && code == ui::CBN_SELCHANGE) {
        const auto* combo = Control<ui::ComboBox>(kCameraComboId);
        // The list index is the camera number. The message goes straight to the session because
        // the combo box already shows the choice.
        if (const auto session = Session(); session && combo != nullptr && combo->GetCurSel() >= 0) {
            session->SendRPlayCamera(combo->GetCurSel());
        }
        return;
    }
    ui::Dialog::OnNotify(id, code);
}

void CRemotePlaybackDlg::PressTransport(int buttonId) {
    // A snapshot leaves the playback mode and speed alone, so it is handled before the transport
    // sees the button.
    if (buttonId == rplay::kSnapshotId) {
        if (const CRemoteWnd* w = SnapshotWnd()) {
            m_host->AddSnapshot(w->GetCamera());
        }
        return;
    }
    // Even a press that yields no command has toggled the clicked button on screen, so the check
    // marks are put back before the early return.
    const std::optional<rplay::ModeCommand> command = m_transport.Press(buttonId);
    // The buttons show the host's mode, not the press.
    ShowPlayState();
    if (!command) {
        return;
    }
    // Stored before the redraw, because the windows read the speed through GetSpeed while they
    // draw their note.
    m_speed = m_transport.GetSpeed();
    // The speed note ("FF 2x") is drawn on the windows: a pause sends no
    // more frames to clear it.
    if (m_fullScreen) {
        m_fullScreen->RedrawAll();
    }
    if (const auto session = Session()) {
        session->SendRPlayMode(command->mode, command->speed);
    }
}

void CRemotePlaybackDlg::ShowPlayState() {
    if (m_toolBar == nullptr) {
        return;
    }
    // A mode that matches none of the four ids leaves every button unchecked.
    const int checked = rplay::CheckedButtonOfMode(m_playState);
    for (const int id : {rplay::kFastRewindId, rplay::kStopId, rplay::kPlayId, rplay::kFastForwardId}) {
        if (QToolButton* button = m_toolBar->Button(id)) {
            button->setChecked(id == checked);
        }
    }
}

void CRemotePlaybackDlg::Go() {
    const auto* date = Control<ui::DateTimeCtrl>(kDatePickerId);
    const auto* time = Control<ui::DateTimeCtrl>(kTimePickerId);
    if (date == nullptr || time == nullptr) {
        return;
    }
    // The day comes from one picker and the clock from the other: the 3rd in the date picker and
    // 14:30:05 in the time picker ask for the 3rd at 14:30:05.000. Milliseconds are zeroed so that
    // the request falls on the whole second.
    plat::SYSTEMTIME at = date->GetTime();
    const plat::SYSTEMTIME clock = time->GetTime();
    at.wHour = clock.wHour;
    at.wMinute = clock.wMinute;
    at.wSecond = clock.wSecond;
    at.wMilliseconds = 0;
    if (const auto session = Session()) {
        session->SendRPlayGoTime(at);
    }
}

std::string CRemotePlaybackDlg::GetCameraTitle(int camera) const {
    // The range test guards the array index; GetFrameTitle relies on it when the combo box has no
    // selection.
    return rplay::IsCameraInRange(camera) ? m_cameraNames[static_cast<size_t>(camera)] : std::string();
}

// A camera that is not in the list leaves the selection as it was, but is still passed on to
// SendCamera, which makes the range check.
void CRemotePlaybackDlg::SelectCamera(int camera) {
    if (auto* combo = Control<ui::ComboBox>(kCameraComboId); combo != nullptr && camera < combo->GetCount()) {
        combo->SetCurSel(camera);
    }
    SendCamera(camera);
}

void CRemotePlaybackDlg::SendCamera(int camera) {
    if (!rplay::IsCameraInRange(camera)) {
        return;
    }
    if (const auto session = Session()) {
        session->SendRPlayCamera(camera);
    }
}

void CRemotePlaybackDlg::SendCameraSelection(const std::array<uint8_t, 64>& shown) {
    // An old host plays a single camera, chosen through SendCamera, so it is not sent a set.
    if (m_oldHost) {
        return;
    }
    if (const auto session = Session()) {
        session->SendRemoteViewCameras(shown);
    }
}

void CRemotePlaybackDlg::SetTimeText(const plat::SYSTEMTIME& time) {
    if (!rplay::IsValidTime(time)) {
        return;
    }
    const std::string text = FormatLocal(time, "%B %d, %Y, %X");
    // Many frames fall within the same second and give the same text; skipping those avoids
    // repainting the label for each frame.
    if (text == m_timeText) {
        return;
    }
    m_timeText = text;
    SetDlgItemText(kTimeTextId, text);
}

int CRemotePlaybackDlg::SnapshotWindow() const {
    const int selected = m_fullScreen ? m_fullScreen->GetSelectedWindow() : -1;
    // No selection is -1, which becomes window 0, while a selected window 5 stays 5. In single
    // camera mode window 0 is used whatever is selected.
    return IsSingleCameraMode() ? 0 : std::max(selected, 0);
}

CRemoteWnd* CRemotePlaybackDlg::SnapshotWnd() const {
    // Null both before the layout exists and when the window at that index was not created, so
    // callers must test it.
    return m_fullScreen ? m_fullScreen->GetWnd(SnapshotWindow()) : nullptr;
}

std::string CRemotePlaybackDlg::GetFrameTitle() const {
    const CRemoteWnd* w = SnapshotWnd();
    if (w == nullptr) {
        return {};
    }
    // An old host plays the camera chosen in the dialog; a newer one the window's.
    const auto* combo = Control<ui::ComboBox>(kCameraComboId);
    const int camera = m_oldHost && combo != nullptr ? combo->GetCurSel() : w->GetCamera();
    return GetCameraTitle(camera) + "_" + FormatLocal(w->GetFrameTime(), "%x %X");
}

bool CRemotePlaybackDlg::CopyToClipboard() {
    return m_fullScreen && m_fullScreen->CopyToClipboard(SnapshotWindow());
}

void CRemotePlaybackDlg::wheelEvent(QWheelEvent* event) {
    if (m_fullScreen) {
        // The event's own position is relative to the dialog; going through screen coordinates
        // gives the point in the layout's client area, which OnMouseWheel expects.
        const QPoint at = m_fullScreen->mapFromGlobal(event->globalPosition().toPoint());
        if (m_fullScreen->rect().contains(at)) {
            m_fullScreen->OnMouseWheel(event->angleDelta().y(), at);
        }
    }
    ui::Dialog::wheelEvent(event);
}

// --- Session calls: copy, then post to the user-interface thread ---

void CRemotePlaybackDlg::SetCurrentCamera(uint64_t clientId, int window) {
    // Both checks run on the worker, so a call from another session or with a bad number posts
    // nothing.
    if (clientId != m_clientId.load() || !rplay::IsCameraInRange(window)) {
        return;
    }
    // The number is captured by value because the caller has returned by the time this runs. The
    // host kind and the layout are read inside, on the thread that owns them.
    ui::PostTo(
        this,
        [this, window] {
            if (m_oldHost && m_fullScreen) {
                m_fullScreen->SetSingleCamera(window, GetCameraTitle(window));
            }
        });
}

void CRemotePlaybackDlg::OnPlayFrame(uint64_t clientId, bool present, const plat::SYSTEMTIME& time, int window) {
    // The layout only stores and posts; it lives as long as the dialog, which
    // outlives every call made under lock D.
    if (clientId != m_clientId.load()) {
        return;
    }
    // Loaded once into a local, so the pointer tested is the pointer used. It is null until
    // OnInitDialog has built the layout, and frames arriving before that are dropped.
    if (CRemoteFullScreen* layout = m_frameTarget.load()) {
        layout->OnPlayFrame(present, time, window);
    }
}

void CRemotePlaybackDlg::SetCameraName(uint64_t clientId, int camera, const std::string& title) {
    if (clientId != m_clientId.load() || !rplay::IsCameraInRange(camera)) {
        return;
    }
    const std::string name = rplay::CutCameraName(title);
    ui::PostTo(this, [this, camera, name] { ApplyCameraName(camera, name); });
}

// The list entry is renamed by deleting and inserting at the same index, which keeps index and
// camera number equal. Deleting can disturb the selection, so it is saved first and restored
// afterwards.
void CRemotePlaybackDlg::ApplyCameraName(int camera, const std::string& title) {
    if (auto* combo = Control<ui::ComboBox>(kCameraComboId); combo != nullptr && camera < combo->GetCount()) {
        const int selection = combo->GetCurSel();
        combo->DeleteString(camera);
        combo->InsertString(camera, title);
        combo->SetCurSel(selection);
    }
    // Updated even when the camera is not in the list, so that GetCameraTitle returns the new name
    // either way.
    m_cameraNames[static_cast<size_t>(camera)] = title;
    if (!m_fullScreen) {
        return;
    }
    if (m_oldHost) {
        m_fullScreen->SetSingleCamera(camera, title);
    } else {
        m_fullScreen->SetCaptions(camera, title);
    }
}

void CRemotePlaybackDlg::SetPlayState(uint64_t clientId, int state) {
    if (clientId != m_clientId.load()) {
        return;
    }
    ui::PostTo(
        this,
        [this, state] {
            // This is the one place that changes m_playState, so a check mark moves when the host
            // reports a mode and not when a button is pressed.
            m_playState = state;
            ShowPlayState();
        });
}

// The raw record is decoded on the worker, so only a valid time reaches the question shown by
// OnBadTime.
void CRemotePlaybackDlg::PostPlayCommand(uint64_t clientId, std::array<uint8_t, 16> time) {
    if (clientId != m_clientId.load()) {
        return;
    }
    const std::optional<plat::SYSTEMTIME> hostTime = rplay::ReadTimeRecord(time);
    if (!hostTime) {
        return; // a time the host cannot have meant
    }
    ui::PostTo(this, [this, at = *hostTime] { OnBadTime(at); });
}

void CRemotePlaybackDlg::OnBadTime(const plat::SYSTEMTIME& hostTime) {
    const auto* date = Control<ui::DateTimeCtrl>(kDatePickerId);
    const auto* time = Control<ui::DateTimeCtrl>(kTimePickerId);
    // The question quotes the time the user asked for, rebuilt from the pickers as in Go; the
    // host's time stands in only when the date picker is missing.
    plat::SYSTEMTIME asked = date != nullptr ? date->GetTime() : hostTime;
    if (time != nullptr) {
        const plat::SYSTEMTIME clock = time->GetTime();
        asked.wHour = clock.wHour;
        asked.wMinute = clock.wMinute;
        asked.wSecond = clock.wSecond;
    }
    std::string text = ui::LoadString(kNotFoundTextId);
    // The text is replaced as a plain string, not used as a format, so a string without the
    // placeholder is shown unchanged.
    if (const size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, FormatLocal(asked, "%A, %B %d, %Y %X"));
    }
    const int answer = ui::MessageBox(this, text, ui::LoadString(kPlaybackCaptionId),
                                      ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    if (answer == ui::IDYES) {
        // The session is looked up after the answer, because the host may have gone while the
        // question was open. Yes goes to the time the host offered; No and Cancel send nothing.
        if (const auto session = Session()) {
            session->SendRPlayGoTime(hostTime);
        }
    }
}
