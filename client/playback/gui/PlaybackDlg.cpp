/*
 * Drives the playback panel: it turns buttons, menus, shortcuts, the jog slider and search fields
 * into calls on a CPlayer, and shows the time the player reports back. Commands meet in OnCommand;
 * transport ones go on through Transport, which asks playdlg for the next state and the player
 * call, then applies both. The player exists once the start timer has fired, so code that uses it
 * tests for null first. Recordings come from the host's manager and are looked up under its lock,
 * while an opened archive is owned here and lent to the player by plain pointer. That pointer sets
 * the order of teardown and of switching archives.
 */
#include "client/playback/gui/PlaybackDlg.h"

#include "platform/sound/MixerSwitch.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/playback/PlaybackList.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/audio/SoundMgr.h"
#include "client/playback/gui/PlaybackNav.h"
#include "client/playback/gui/PlaybackTimeLine.h"
#include "client/playback/gui/SearchOnMotionDlg.h"
#include "client/recording/RecFile.h"
#include "client/recording/RecManager.h"
#include "client/recording/Recording.h"
#include "platform/file/KnownFolders.h"
#include "platform/messages/MessageTarget.h"
#include "ui/Button.h"
#include "ui/ControlNotify.h"
#include "ui/DateTimeCtrl.h"
#include "ui/FileDialog.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/SliderCtrl.h"
#include "ui/Static.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/TreeCtrl.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

// OnInitDialog reads both settings under these names and the destructor writes them back, so a
// changed name makes stored choices fall back to the defaults.
constexpr const char* kSettingZoom = "Playback Zoom";
constexpr const char* kSettingJogDial = "Playback JogDial";
constexpr const char* kArchiveFilter = "Video Archive (*.kxa)|*.kxa||";
constexpr int kNavigatorHeight = 90;

// An empty answer from the string table counts as a missing text, so the caller gets its English
// fallback instead of a blank caption.
std::string Text(uint32_t id, const char* fallback) {
    const std::string s = ui::Strings().Get(id);
    return s.empty() ? std::string(fallback) : s;
}

// printf with one string, for the string table's "%s" texts.
std::string WithText(const std::string& format, const std::string& value) {
    // Replaces the first "%s" and leaves later ones, so a text with two places is filled by two
    // calls in order: the first puts in the date, the second the time. Without a "%s" the format
    // comes back unchanged and the value is dropped.
    const size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

// Puts a calendar date on one integer scale, so that OnSearch can test a range with plain
// comparisons instead of field by field.
int64_t SecondsOf(const plat::SYSTEMTIME& t) {
    return plat::CalendarTime(t).GetTime();
}


// "%#c": the long date and time.
std::string LongDateTime(const plat::SYSTEMTIME& t) {
    return plat::CalendarTime(t).Format("%A, %B %d, %Y %H:%M:%S");
}

// The four pictures over the jog dial, drawn here: rewind and forward over
// the slider's ends, stop over its rest and play over its play place.
enum class JogPicture { Rewind, Stop, Play, Forward };

QPixmap DrawJogPicture(JogPicture picture) {
    const bool wide = picture == JogPicture::Rewind || picture == JogPicture::Forward;
    // The double arrows need the wider picture: their triangles start at 1 and 11 and are 9 wide,
    // so they end at 10 and 20 of 22 pixels. The stop square covers 4 to 12 of 16 and so sits in
    // the middle.
    QPixmap pixmap(wide ? 22 : 16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    const auto triangle = [&](int left, bool pointsRight) {
        const QPointF right(left + 9, 6);
        // The tip lies at half height on the side the arrow points to and the back edge on the
        // other. With left 4 and pointsRight true the back runs from (4, 1) to (4, 11) and the tip
        // is at (13, 6).
        const QPointF tip = pointsRight ? right : QPointF(left, 6);
        const int back = pointsRight ? left : left + 9;
        const QPointF points[3] = {QPointF(back, 1), QPointF(back, 11), tip};
        painter.drawPolygon(points, 3);
    };
    switch (picture) {
    case JogPicture::Rewind:
        triangle(1, false);
        triangle(11, false);
        break;
    case JogPicture::Stop:
        painter.drawRect(QRectF(4, 2, 8, 8));
        break;
    case JogPicture::Play:
        triangle(4, true);
        break;
    case JogPicture::Forward:
        triangle(1, true);
        triangle(11, true);
        break;
    }
    return pixmap;
}

} // namespace

CPlaybackDlg::CPlaybackDlg(IPlaybackDlgHost& host, std::optional<plat::SYSTEMTIME> start, const std::string& archive,
                           QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_host(host), m_start(start), m_strArchivePath(archive) {
    // Qt::Widget takes away the dialog's own window frame, so the panel can sit inside its parent.
    // The archive mode is settled before Create, but the file itself waits for DeferredStart,
    // because loading needs a player.
    setWindowFlags(Qt::Widget);
    m_bArchiveMode = !archive.empty();
    Create();
}

CPlaybackDlg::~CPlaybackDlg() {
    // The timer stops first so that no deferred start can run during teardown. The motion search
    // window goes before the player, because its callback leads through GoToTime to m_pPlayer.
    KillTimer(kStartTimer);
    delete m_pSearch.data();
    // The player goes first: its worker reads the archive recording.
    m_pPlayer.reset();
    RegSetInt(g_strSettingsKey, kSettingZoom, m_nZoom);
    RegSetBool(g_strSettingsKey, kSettingJogDial, m_bJogDial);
    // The wave output mute is set through the platform and is not a part of this object, so it is
    // lifted here; otherwise it would outlast the panel.
    if (m_sound.muted) {
        SetWaveOutMute(false);
    }
}

bool CPlaybackDlg::OnInitDialog() {
    BuildControls();
    // The search pickers start at the present date and time, as date and
    // time pickers do on their own.
    const plat::SYSTEMTIME now = plat::GetLocalTime();
    Control<ui::DateTimeCtrl>(kSearchDate)->SetTime(now);
    Control<ui::DateTimeCtrl>(kSearchTime)->SetTime(now);
    // A stored zoom counts only if a menu command exists for it. CommandOfZoom gives 0 for other
    // values, and the zoom then falls back to 1, so the View menu has an entry to check.
    m_nZoom = RegGetInt(g_strSettingsKey, kSettingZoom, 1);
    if (playdlg::CommandOfZoom(m_nZoom) == 0) {
        m_nZoom = 1;
    }
    m_bJogDial = RegGetBool(g_strSettingsKey, kSettingJogDial, false);
    // Gives UpdateArchiveControls a valid zoom to return to even if no archive has been opened
    // yet.
    m_nSavedZoom = m_nZoom;
    LayoutJogPanel();
    ShowRecordingTree(false);
    // The player is not built here but one timer tick later, so the panel is complete before
    // DeferredStart begins to use its controls.
    SetTimer(kStartTimer, kStartDelayMs);
    return true;
}

void CPlaybackDlg::BuildControls() {
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    column->setContentsMargins(4, 4, 4, 4);

    m_pFileBar = new ui::ToolBar(this);
    const std::pair<int, const char*> fileButtons[] = {
        {kSaveMenu, "Save"}, {kOpen, "Open"}, {kViewMenu, "View"}, {kToolsMenu, "Tools"}, {kAudioMenu, "Audio"}};
    for (const auto& [id, caption] : fileButtons) {
        m_pFileBar->AddButton(id, QIcon(), caption);
        if (QToolButton* b = m_pFileBar->Button(id)) {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    m_pFileBar->OnCommand([this](int id) { OnCommand(id); });
    SetControl(kFileToolBar, m_pFileBar);
    column->Add(m_pFileBar);

    m_pTimeText = AddStatic(kPlayTimeText, "");
    m_pTimeText->setAlignment(Qt::AlignCenter);
    QFont font("Arial");
    font.setPixelSize(22);
    font.setWeight(QFont::Black);
    m_pTimeText->setFont(font);
    m_pTimeText->setStyleSheet("color: rgb(0, 0, 200);");
    column->Add(m_pTimeText);

    // The date, time and button share one parent widget, so ShowRecordingTree can hide or show the
    // row with a single call.
    m_pSearchRow = new QWidget(this);
    auto* search = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    search->setContentsMargins(0, 0, 0, 0);
    search->Add(AddDatePicker(kSearchDate), 1);
    search->Add(AddTimePicker(kSearchTime), 1);
    search->Add(AddButton(kSearchButton, "Search"));
    SetDlgItemToolTip(kSearchDate, "Search Date");
    SetDlgItemToolTip(kSearchTime, "Search time");
    SetDlgItemToolTip(kSearchButton, "Go to");
    ui::SetLayoutOf(m_pSearchRow, search);
    column->Add(m_pSearchRow);

    // The jog dial: the slider with its four pictures above it.
    m_pJogPanel = new QWidget(this);
    auto* jog = new ui::GridLayout();
    jog->setContentsMargins(0, 0, 0, 0);
    const std::tuple<int, JogPicture, ui::Align> pictures[] = {{kJogRewind, JogPicture::Rewind, ui::Align::Left},
                                                               {kJogStop, JogPicture::Stop, ui::Align::Centre},
                                                               {kJogPlay, JogPicture::Play, ui::Align::Centre},
                                                               {kJogForward, JogPicture::Forward, ui::Align::Right}};
    // Counts the grid columns: the four pictures take 0 to 3 in row 0, and the slider below spans
    // all four, so the outer pictures line up with its ends.
    int place = 0;
    for (const auto& [id, picture, align] : pictures) {
        ui::Button* button = AddButton(id, "");
        const QPixmap pixmap = DrawJogPicture(picture);
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
        button->setFlat(true);
        // The button is sized from its picture, 6 pixels wider and 4 taller: a 22 by 12 picture
        // gives a 28 by 16 button.
        button->setFixedSize(pixmap.width() + 6, pixmap.height() + 4);
        jog->Add(button, 0, place++, 1, 1, align);
    }
    ui::SliderCtrl* slider = AddSlider(kJogSlider, playdlg::kJogMin, playdlg::kJogMax);
    slider->SetPos(playdlg::kJogRest);
    slider->SetPageSize(3);
    jog->Add(slider, 1, 0, 1, 4);
    ui::SetLayoutOf(m_pJogPanel, jog);
    column->Add(m_pJogPanel);

    m_pTransportBar = new ui::ToolBar(this);
    QStyle* s = style();
    const std::tuple<int, QStyle::StandardPixmap, const char*> transport[] = {
        {playdlg::kPrevRecording, QStyle::SP_MediaSkipBackward, "Prev Recording"},
        {playdlg::kFastRewind, QStyle::SP_MediaSeekBackward, "Fast Rewind"},
        {playdlg::kRewind, QStyle::SP_ArrowLeft, "Rewind"},
        {playdlg::kStop, QStyle::SP_MediaPause, "Stop"},
        {playdlg::kPlay, QStyle::SP_MediaPlay, "Play"},
        {playdlg::kForward, QStyle::SP_ArrowRight, "Forward"},
        {playdlg::kFastForward, QStyle::SP_MediaSeekForward, "Fast Forward"},
        {playdlg::kNextRecording, QStyle::SP_MediaSkipForward, "Next Recording"}};
    for (const auto& [id, icon, tip] : transport) {
        m_pTransportBar->AddButton(id, s->standardIcon(icon), tip);
        m_pTransportBar->SetButtonTip(id, tip);
        if (QToolButton* b = m_pTransportBar->Button(id)) {
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // Qt ignores setChecked on a button that is not checkable, so the four buttons that
            // UpdateTransportChecks sets must be made checkable here. The first test takes in
            // whatever shows as checked while stopped; the other three are named.
            b->setCheckable(playdlg::IsTransportChecked(id, playdlg::kStateStopped) ||
                            id == playdlg::kPlay || id == playdlg::kFastForward || id == playdlg::kFastRewind);
        }
    }
    m_pTransportBar->OnCommand([this](int id) { OnCommand(id); });
    SetControl(kTransportToolBar, m_pTransportBar);
    column->Add(m_pTransportBar);

    // The recordings face.
    m_pTreePanel = new QWidget(this);
    auto* treeRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    treeRow->setContentsMargins(0, 0, 0, 0);
    m_pTree = AddTree(kTree);
    treeRow->Add(m_pTree, 1);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    buttons->Add(AddButton(kLoad, "Load"));
    buttons->Add(AddButton(kDelete, "Delete"));
    buttons->Add(AddButton(kClose, "Close"));
    buttons->AddStretch();
    treeRow->AddLayout(buttons);
    ui::SetLayoutOf(m_pTreePanel, treeRow);
    column->Add(m_pTreePanel, 1);

    // The navigator gets a function instead of a pointer because the player does not exist yet.
    // The function yields null until DeferredStart has made one, so the navigator has to cope with
    // null.
    m_pNav = new CPlaybackNav(this, 1, 0, 480, kNavigatorHeight, [this] { return m_pPlayer.get(); },
                              m_host.IsTwelveHourClock());
    m_pNav->setMinimumSize(480, kNavigatorHeight);
    column->Add(m_pNav);
    ui::SetLayoutOf(this, column);
}

// --- Deferred start ---

void CPlaybackDlg::OnTimer(ui::UINT timerId) {
    if (timerId == kStartTimer) {
        // Makes the timer fire once. It is killed before the start work, so that a later tick
        // cannot build a second player, not even while LoadArchive has a message box open.
        KillTimer(kStartTimer);
        DeferredStart();
        return;
    }
    ui::Dialog::OnTimer(timerId);
}

void CPlaybackDlg::DeferredStart() {
    // The order matters: the player comes first, then the stopped state and its button checks,
    // then the seek. The archive is loaded last because LoadArchive returns at once without a
    // player.
    CPlayer::Services services;
    services.manager = &m_host.GetRecManager();
    services.view = m_host.GetPlayerView();
    services.sound = m_host.GetSoundMgr();
    m_pPlayer = std::make_unique<CPlayer>(std::move(services));
    m_transport = {playdlg::kStateStopped, 0};
    UpdateTransportChecks();
    // A start time with day 0 counts as not given, as no calendar date has that day. The player
    // then gets null and picks the start itself.
    m_pPlayer->GoToTimeOrStart(m_start && m_start->wDay != 0 ? &*m_start : nullptr);
    m_bShown = true;
    if (m_bArchiveMode) {
        LoadArchive();
        // LoadArchive clears m_bArchiveMode when the file cannot be opened, so the controls are
        // set after it, from the mode that really resulted.
        UpdateArchiveControls();
    }
    Unmute();
}

// --- Messages from the player and the manager ---

ui::LRESULT CPlaybackDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
    case WTM_PLAYTIME:
        if (m_pPlayer) {
            // The time is taken from the player and not from the message, so a message handled
            // late still shows the present position. SetFrameShown follows once the text and the
            // time line have been brought up to date.
            const plat::SYSTEMTIME t = m_pPlayer->GetPlayTime(); // under the player's time lock
            OnPlayTime(plat::CalendarTime(t));
            m_pPlayer->SetFrameShown();
        }
        return 0;
    case WTM_PLAYDLG_STOP:
        OnStop();
        return 0;
    case WTM_PLAYDLG_STEPFORWARD:
        OnStepForward();
        return 0;
    case WTM_PLAYDLG_RECCHANGED:
        // Serves new and changed recordings alike: AddRecordingItem inserts an unknown id and
        // rewrites the text of a known one. The time line is then redrawn by force, since its
        // recorded spans may differ although the time has not moved.
        AddRecordingItem(static_cast<uint64_t>(wParam));
        UpdateTimeLine(true);
        return 0;
    case WTM_PLAYDLG_RECREMOVED:
        // lParam: the file that went, or 0 when the whole recording did.
        if (m_pPlayer) {
            m_pPlayer->OnRecordingRemoved(static_cast<uint64_t>(wParam), static_cast<uint64_t>(lParam));
        }
        if (lParam == 0) {
            RemoveRecordingItem(static_cast<uint64_t>(wParam));
        } else {
            // A recording that lost one file still exists, so its item stays and gets a new text,
            // as its start or end may have moved.
            AddRecordingItem(static_cast<uint64_t>(wParam));
        }
        return 0;
    default:
        return ui::Dialog::WindowProc(message, wParam, lParam);
    }
}

void CPlaybackDlg::OnPlayTime(const plat::CalendarTime& time) {
    const char* format = m_host.IsTwelveHourClock() ? "%B %d %Y %I:%M:%S%p" : "%B %d %Y %H:%M:%S";
    m_pTimeText->setText(QString::fromStdString(time.Format(format)));
    // The old time is kept for the comparison below. The text and the navigator are refreshed on
    // each call, but the host and the main window hear of a time only when it differs from the
    // last one.
    const plat::CalendarTime previous = m_currentTime;
    m_currentTime = time;
    m_pNav->SetTime(m_nZoom, time, false);
    if (time != previous) {
        plat::SYSTEMTIME t{};
        time.GetAsSystemTime(t);
        m_host.OnPlaybackTimeChanged(t);
        if (const plat::TargetId main = m_host.GetMainWindowTarget(); main != plat::kNoTarget) {
            // The message carries the address of the member, not of the parameter, so it still
            // points to a live object after this method has returned. The receiver sees the time
            // that is current when it reads it, and can use the address only while this dialog
            // exists.
            plat::PostMessage(main, WTM_PLAYBACKTIME, reinterpret_cast<ui::WPARAM>(&m_currentTime), 0);
        }
    }
}

// --- Transport ---

void CPlaybackDlg::OnStop() {
    Transport(playdlg::kStop);
}

void CPlaybackDlg::OnStepForward() {
    Transport(playdlg::kForward);
}

void CPlaybackDlg::Transport(int command) {
    if (!m_pPlayer) {
        return; // the first 500 ms: commands reach no player and change nothing
    }
    // ApplyTransport changes nothing itself: it takes the present state and the command and
    // returns the next state and the player call that goes with it. The state is stored before
    // ApplyCall runs, because Play is given m_transport.speed.
    const playdlg::TransportResult r = playdlg::ApplyTransport(m_transport, command);
    m_transport = r.next;
    // Before normal play the channel is chosen again, since the reader may now be another one with
    // sound on other channels. This can also change the mute state.
    if (r.call == playdlg::PlayerCall::Play && command == playdlg::kPlay && m_pPlayer) {
        SetAudioChannel(m_sound.channel);
    }
    ApplyCall(r.call);
    UpdateTransportChecks();
    m_host.OnPlaySpeedChanged(m_transport.speed);
    // This also covers stops that the player asks for itself through WTM_PLAYDLG_STOP, so the dial
    // does not stay in a play position. For the other commands the callers in OnCommand place the
    // dial.
    if (command == playdlg::kStop && m_bJogDial) {
        PlaceJogDial();
    }
}

void CPlaybackDlg::ApplyCall(playdlg::PlayerCall call) {
    if (!m_pPlayer) {
        return; // the first 500 ms: nothing to drive yet
    }
    switch (call) {
    case playdlg::PlayerCall::Pause:
        m_pPlayer->Pause();
        break;
    case playdlg::PlayerCall::Play:
        // Takes the speed from m_transport, so the caller must have stored the new state before it
        // comes here.
        m_pPlayer->Play(m_transport.speed);
        break;
    case playdlg::PlayerCall::StepForward:
        m_pPlayer->StepForward();
        break;
    case playdlg::PlayerCall::StepBack:
        m_pPlayer->StepBack();
        break;
    case playdlg::PlayerCall::NextRecording:
        m_pPlayer->NextRecording();
        break;
    case playdlg::PlayerCall::PrevRecording:
        m_pPlayer->PrevRecording();
        break;
    case playdlg::PlayerCall::None:
        break;
    }
}

void CPlaybackDlg::UpdateTransportChecks() {
    // Clicking a checkable button flips its own check mark. Setting the four marks from the state
    // after a command puts that right, for example when Play is pressed while playing.
    for (const int id : {playdlg::kFastRewind, playdlg::kStop, playdlg::kPlay, playdlg::kFastForward}) {
        if (QToolButton* b = m_pTransportBar->Button(id)) {
            b->setChecked(playdlg::IsTransportChecked(id, m_transport.state));
        }
    }
}

void CPlaybackDlg::PlaceJogDial() {
    // The position follows from the transport state, not from the slider. m_nLastJog is set along
    // with it, so the next ApplyJog compares against where the dial really stands.
    const int position = playdlg::JogPlacement(m_transport);
    if (auto* slider = Control<ui::SliderCtrl>(kJogSlider)) {
        slider->SetPos(position);
    }
    m_nLastJog = position;
}

void CPlaybackDlg::ApplyJog(int position) {
    // The new position is judged together with the last one and the state. No result means that
    // the movement has no effect, and then m_nLastJog also stays as it was.
    const auto r = playdlg::ApplyJog(position, m_nLastJog, m_transport);
    if (!r) {
        return;
    }
    m_transport = r->next;
    ApplyCall(r->call);
    m_nLastJog = position;
    // Some positions do not hold: the slider is moved on to snapTo, and that value replaces the
    // position just stored. Without this the next movement would be measured from a place the
    // slider has left.
    if (r->snapTo) {
        if (auto* slider = Control<ui::SliderCtrl>(kJogSlider)) {
            slider->SetPos(*r->snapTo);
        }
        m_nLastJog = *r->snapTo;
    }
    UpdateTransportChecks();
    m_host.OnPlaySpeedChanged(m_transport.speed);
}

void CPlaybackDlg::OnScroll(int id, int /*code*/, int position) {
    if (id == kJogSlider) {
        ApplyJog(position);
    }
}

void CPlaybackDlg::LayoutJogPanel() {
    // While the tree is shown both ways of control are hidden; otherwise exactly one is visible,
    // chosen by m_bJogDial. The dial is placed whenever it appears, because the state may have
    // changed while the buttons were in use.
    if (m_bTreeShown) {
        m_pJogPanel->hide();
        m_pTransportBar->hide();
        return;
    }
    m_pJogPanel->setVisible(m_bJogDial);
    m_pTransportBar->setVisible(!m_bJogDial);
    if (m_bJogDial) {
        PlaceJogDial();
    }
}

// --- Commands ---

bool CPlaybackDlg::OnCommand(int id) {
    // The 64 ids from kFirstAudioChannel on stand for channels, so kFirstAudioChannel + 5 selects
    // channel 5. BuildPopup stops at the same 64; the two limits must stay equal or entries would
    // fall outside this range.
    if (id >= kFirstAudioChannel && id < kFirstAudioChannel + 64) {
        SetAudioChannel(id - kFirstAudioChannel);
        return true;
    }
    switch (id) {
    case playdlg::kPrevRecording:
    case playdlg::kFastRewind:
    case playdlg::kRewind:
    case playdlg::kStop:
    case playdlg::kPlay:
    case playdlg::kForward:
    case playdlg::kFastForward:
    case playdlg::kNextRecording:
        Transport(id);
        return true;
    case kJogRewind:
        Transport(playdlg::kFastRewind);
        // Transport moves the dial itself only for a stop, so the jog buttons place it explicitly
        // to make the slider agree with the new state.
        PlaceJogDial();
        return true;
    case kJogStop:
        Transport(playdlg::kStop);
        PlaceJogDial();
        return true;
    case kJogPlay:
        Transport(playdlg::kPlay);
        PlaceJogDial();
        return true;
    case kJogForward:
        Transport(playdlg::kFastForward);
        PlaceJogDial();
        return true;
    case kSearchButton:
        OnSearch();
        return true;
    case kLoad:
        OnLoad();
        return true;
    case kDelete:
        OnDeleteItem();
        return true;
    case kClose:
        OnCloseTree();
        return true;
    case kSaveMenu:
    case kViewMenu:
    case kToolsMenu:
    case kAudioMenu:
        ShowPopup(id);
        return true;
    case kOpen:
        OnOpenArchive();
        return true;
    case kToggleJogDial:
        m_bJogDial = !m_bJogDial;
        LayoutJogPanel();
        return true;
    case kMarkStart:
    case kMarkEnd:
    case kClearSelection: {
        // The marks are taken at the last time the player reported. Clearing keeps start and end
        // and just turns the selection off.
        const int64_t now = m_currentTime.GetTime();
        m_selection = id == kMarkStart ? playdlg::MarkStart(m_selection, now)
                      : id == kMarkEnd ? playdlg::MarkEnd(m_selection, now)
                                       : playdlg::Selection{m_selection.start, m_selection.end, false};
        // The navigator's time line holds its own copy of the selection for drawing, so start, end
        // and the active flag are copied over after each of these commands. SetTime is not forced,
        // as neither time nor zoom has changed; Refresh brings the new marks on screen.
        auto& line = m_pNav->Model().TimeLine();
        line.selectionStart = plat::CalendarTime(static_cast<time_t>(m_selection.start));
        line.selectionEnd = plat::CalendarTime(static_cast<time_t>(m_selection.end));
        line.selectionActive = m_selection.exists;
        m_pNav->SetTime(m_nZoom, m_currentTime, false);
        m_pNav->Refresh();
        return true;
    }
    case kSaveArchive:
        SaveSelection(false);
        return true;
    case kSaveMp4:
        SaveSelection(true);
        return true;
    case kRecordingManager:
        ShowRecordingTree(true);
        return true;
    case kNextRecordingMenu:
    case kPrevRecordingMenu:
        Transport(id == kNextRecordingMenu ? playdlg::kNextRecording : playdlg::kPrevRecording);
        if (m_bJogDial) {
            PlaceJogDial();
        }
        return true;
    case kCreateCd:
        m_host.RunHostCommand(kCreateCd);
        return true;
    case kSearchOnMotion:
        OpenSearchOnMotion();
        return true;
    case kMute:
        if (m_sound.muted) {
            Unmute();
        } else {
            Mute();
        }
        return true;
    case 2206:
    case 2207:
    case 2208:
        // The three ids are the View menu's entries for 2, 8 and 24 hours. SetTime is forced,
        // because the zoom changes while the time stays the same.
        m_nZoom = playdlg::ZoomOfCommand(id);
        m_pNav->SetTime(m_nZoom, m_currentTime, true);
        m_pNav->Refresh();
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

void CPlaybackDlg::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int command = 0;
    switch (event->key()) {
    case Qt::Key_S:
        // These letters count only with Ctrl. Without it the command stays 0 and the key goes on
        // to the base class, as other unhandled keys do.
        command = ctrl ? kMarkStart : 0;
        break;
    case Qt::Key_E:
        command = ctrl ? kMarkEnd : 0;
        break;
    case Qt::Key_N:
        command = ctrl ? kNextRecordingMenu : 0;
        break;
    case Qt::Key_P:
        command = ctrl ? kPrevRecordingMenu : 0;
        break;
    case Qt::Key_F2:
        // The function keys bypass OnCommand: their numbers are commands of the host, which gets
        // them unchanged.
        m_host.RunHostCommand(32777);
        return;
    case Qt::Key_F3:
        m_host.RunHostCommand(32785);
        return;
    case Qt::Key_F4:
        m_host.RunHostCommand(32786);
        return;
    case Qt::Key_F5:
        m_host.RunHostCommand(32799);
        return;
    default:
        break;
    }
    if (command != 0) {
        OnCommand(command);
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

// --- Popups ---

ui::PopupMenu CPlaybackDlg::BuildPopup(int buttonId) {
    // The menu is built anew on each call, so its check marks and enabled entries show the
    // members' present state and need no upkeep elsewhere.
    ui::PopupMenu menu;
    switch (buttonId) {
    case kSaveMenu: {
        menu.Add(kMarkStart, "Mark Start    Ctrl+S").Add(kMarkEnd, "Mark End      Ctrl+E");
        menu.Add(kClearSelection, "Clear Selection").AddSeparator();
        ui::PopupMenu& save = menu.AddSubMenu("Save");
        save.Add(kSaveArchive, "Archive").Add(kSaveMp4, "MP4");
        // The entries that need a selection are enabled by m_selection.exists. The two save
        // entries belong to the submenu, so they are enabled through that menu and not through the
        // outer one.
        menu.Enable(kClearSelection, m_selection.exists);
        save.Enable(kSaveArchive, m_selection.exists);
        save.Enable(kSaveMp4, m_selection.exists);
        break;
    }
    case kViewMenu: {
        // The entry names the mode it switches to, not the present one: it reads "VCR" while the
        // dial is shown and "JogDial" while the buttons are.
        menu.Add(kToggleJogDial, m_bJogDial ? Text(259, "VCR") : Text(260, "JogDial"));
        menu.AddSeparator();
        ui::PopupMenu& zoom = menu.AddSubMenu("TimeLine zoom");
        zoom.Add(2206, "2 hours").Add(2207, "8 hours").Add(2208, "24 hours");
        zoom.Check(playdlg::CommandOfZoom(m_nZoom), true);
        break;
    }
    case kToolsMenu:
        menu.Add(kRecordingManager, "Recording Manager").Add(kCreateCd, "Create CD").AddSeparator();
        menu.Add(kNextRecordingMenu, "Next Recording     Ctrl+N").Add(kPrevRecordingMenu, "Prev Recording     Ctrl+P");
        menu.AddSeparator().Add(kSearchOnMotion, Text(621, "Search On Motion"));
        // These three work on the manager's recordings, not on the opened archive, so they are off
        // in archive mode.
        for (const int id : {kRecordingManager, kNextRecordingMenu, kPrevRecordingMenu}) {
            menu.Enable(id, !m_bArchiveMode);
        }
        break;
    case kAudioMenu: {
        menu.Add(kMute, "Mute").AddSeparator();
        menu.Check(kMute, m_sound.muted);
        // Holding the shared pointer keeps the reader alive while its names are read, even if the
        // player moves on to another one meanwhile.
        std::shared_ptr<CRecExtract> reader = m_pPlayer ? m_pPlayer->GetCurrentReader() : nullptr;
        if (reader) {
            const int checked = playdlg::CheckedAudioChannel(m_sound, m_host.GetBigWindowChannel());
            const int count = std::min(reader->GetCameraCount(), 64);
            for (int c = 0; c < count; ++c) {
                const char* name = reader->GetCameraName(c);
                menu.Add(kFirstAudioChannel + c, name != nullptr ? name : "");
                // A camera without sound is still listed, only disabled, so the distance of an
                // entry's id from kFirstAudioChannel stays equal to the channel number.
                menu.Enable(kFirstAudioChannel + c, reader->HasSound(c));
                menu.Check(kFirstAudioChannel + c, c == checked);
            }
        }
        break;
    }
    default:
        break;
    }
    return menu;
}

void CPlaybackDlg::ShowPopup(int buttonId) {
    const ui::PopupMenu menu = BuildPopup(buttonId);
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (QToolButton* b = m_pFileBar->Button(buttonId)) {
        // The menu opens right below its button, 5 pixels in from the left. If the button is not
        // found, it opens at the panel's top left corner.
        at = b->mapToGlobal(QPoint(5, b->height()));
    }
    const int chosen = menu.Track(this, at);
    // Zero means that the menu was closed without a choice. Anything else takes the same way
    // through OnCommand as a button press.
    if (chosen != 0) {
        OnCommand(chosen);
    }
}

// --- Search on motion ---

void CPlaybackDlg::OpenSearchOnMotion() {
    // An existing window is shown again and raised instead of being built anew, so it keeps the
    // channel list it was created with.
    if (m_pSearch) {
        m_pSearch->show();
        m_pSearch->raise();
        return;
    }
    std::vector<CSearchOnMotionDlg::Channel> channels;
    if (std::shared_ptr<CRecExtract> reader = m_pPlayer ? m_pPlayer->GetCurrentReader() : nullptr) {
        const int count = std::min(reader->GetCameraCount(), 64);
        for (int c = 0; c < count; ++c) {
            const char* name = reader->GetCameraName(c);
            // An unnamed camera gets a name that counts from 1, so channel 0 becomes "Camera 1",
            // while the stored channel number still counts from 0.
            channels.push_back({c, name != nullptr && name[0] != '\0' ? name : "Camera " + std::to_string(c + 1)});
        }
    }
    m_pSearch = new CSearchOnMotionDlg(m_host.GetRecManager(), std::move(channels), m_host.IsTwelveHourClock(),
                                       [this](const plat::SYSTEMTIME& t) { GoToTime(t); }, this);
    m_pSearch->show();
}

// --- Sound ---

bool CPlaybackDlg::ChannelHasSound(int channel) {
    std::shared_ptr<CRecExtract> reader = m_pPlayer ? m_pPlayer->GetCurrentReader() : nullptr;
    return reader && reader->HasSound(channel);
}

void CPlaybackDlg::SetAudioChannel(int channel) {
    std::shared_ptr<CRecExtract> reader = m_pPlayer ? m_pPlayer->GetCurrentReader() : nullptr;
    if (!reader) {
        return;
    }
    // The clamp matches the 64 menu entries. It also turns a negative count into 0 before the
    // conversion to size_t, where -1 would become a huge length.
    std::vector<bool> hasSound(static_cast<size_t>(std::clamp(reader->GetCameraCount(), 0, 64)));
    for (size_t c = 0; c < hasSound.size(); ++c) {
        hasSound[c] = reader->HasSound(static_cast<int>(c));
    }
    CSoundMgr* sound = m_host.GetSoundMgr();
    const bool board = sound != nullptr && sound->IsBoardLoaded();
    const playdlg::SoundState was = m_sound;
    // The request is not taken as it stands: the choice depends on the old state, on which
    // channels have sound and on whether a sound board is loaded. Both the channel and the mute
    // flag may come out different, so the code below uses m_sound and not the parameter.
    m_sound = playdlg::ChooseSoundChannel(m_sound, channel, hasSound, board);
    m_pPlayer->SetSoundChannel(m_sound.channel);
    // The output is switched only when the flag has changed, so picking another channel with the
    // same mute state leaves the mixer alone.
    if (m_sound.muted != was.muted) {
        SetWaveOutMute(m_sound.muted);
    }
}

void CPlaybackDlg::Mute() {
    m_sound.muted = true;
    SetWaveOutMute(true);
}

void CPlaybackDlg::Unmute() {
    m_sound.muted = false;
    // An unmute by the operator also clears the mark of an automatic mute; Mute leaves that mark
    // as it is.
    m_sound.autoMuted = false;
    SetWaveOutMute(false);
}

plat::SYSTEMTIME CPlaybackDlg::GetPlayTime() {
    // Before the player exists the result has all fields zero, which is no valid date. A caller
    // can tell it by year 0.
    return m_pPlayer ? m_pPlayer->GetPlayTime() : plat::SYSTEMTIME{};
}

void CPlaybackDlg::ShowDialog(bool show) {
    setVisible(show);
    m_bShown = show;
}

bool CPlaybackDlg::GoToTime(const plat::SYSTEMTIME& time) {
    if (!m_pPlayer) {
        return false;
    }
    // True means only that the request was handed to the player, not that a recording exists at
    // that time.
    m_pPlayer->GoToTime(&time, false);
    return true;
}

// --- Search ---

void CPlaybackDlg::OnSearch() {
    if (!m_pPlayer) {
        return;
    }
    const plat::SYSTEMTIME date = Control<ui::DateTimeCtrl>(kSearchDate)->GetTime();
    const plat::SYSTEMTIME time = Control<ui::DateTimeCtrl>(kSearchTime)->GetTime();
    // The day comes from one picker and the clock from the other. A date picker at May 5, 09:12
    // and a time picker at 14:30:05 give May 5, 14:30:05 with no milliseconds.
    plat::SYSTEMTIME target = date;
    target.wHour = time.wHour;
    target.wMinute = time.wMinute;
    target.wSecond = time.wSecond;
    target.wMilliseconds = 0;
    const std::string caption = Text(184, "Playback");
    if (m_bArchiveMode) {
        std::vector<plat::SYSTEMTIME> periods;
        if (std::shared_ptr<CRecExtract> reader = m_pPlayer->GetCurrentReader()) {
            reader->GetRecordedPeriods(periods);
        }
        const int64_t t = SecondsOf(target);
        // Both ends count as inside, and gaps are not looked for. With a first period time of
        // 10:00:00 and a last of 12:00:00, 11:00 and 12:00:00 are accepted and 12:00:01 is
        // refused. This relies on the periods being in rising order.
        if (!periods.empty() && t >= SecondsOf(periods.front()) && t <= SecondsOf(periods.back())) {
            m_pPlayer->GoToTime(&target, false);
        } else {
            Message(WithText(Text(253, "Current archive doesn't contain %s."), LongDateTime(target)), caption,
                    ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
        return;
    }
    CRecManager& manager = m_host.GetRecManager();
    bool found = false;
    {
        // The lock covers just the lookup. It is released before the question below, because a
        // message box waits for the operator and the manager would be blocked for as long.
        std::lock_guard guard(manager.GetLock());
        found = manager.HasRecordingAt(target);
    }
    if (found) {
        m_pPlayer->GoToTime(&target, false);
        return;
    }
    const int answer = Ask(WithText(Text(252, "%s Recording not found.\nWould you like closest date/time?"),
                                    LongDateTime(target)),
                           caption, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    // No and Cancel both leave the play position as it is.
    if (answer == ui::IDYES) {
        plat::SYSTEMTIME nearest{};
        {
            std::lock_guard guard(manager.GetLock());
            manager.GetNearestRecordedTime(target, nearest);
        }
        // The time was zeroed beforehand, so year 0 means that the manager had no nearest time to
        // offer, and the position stays.
        if (nearest.wYear != 0) {
            m_pPlayer->GoToTime(&nearest, false);
        }
    }
}

void CPlaybackDlg::Message(const std::string& text, const std::string& caption, unsigned type) {
    ui::MessageBox(m_host.GetMessageOwner(), text, caption, type);
}

int CPlaybackDlg::Ask(const std::string& text, const std::string& caption, unsigned type) {
    return ui::MessageBox(m_host.GetMessageOwner(), text, caption, type);
}

// --- Recordings tree ---

void CPlaybackDlg::ShowRecordingTree(bool show) {
    // Set before anything else, because LayoutJogPanel at the end reads it to decide whether the
    // dial and the transport bar may be visible.
    m_bTreeShown = show;
    if (show) {
        // The control and m_tree are emptied together. AddRecordingItem asks m_tree whether an id
        // is new, so an entry left there would keep its recording out of the refilled control.
        m_pTree->DeleteAllItems();
        m_tree.Clear();
        ui::HTREEITEM root = m_pTree->InsertItem(ProductTitle());
        m_pTree->SetItemData(root, 0);
        QFont bold = m_pTree->font();
        bold.setBold(true);
        root->setFont(0, bold);
        m_pTree->Expand(root, true);
        // The list holds only ids. AddRecordingItem looks each one up again under the lock, so a
        // recording that has gone in the meantime is simply passed over.
        for (const uint64_t id : m_host.GetRecManager().GetRecordingIds()) {
            AddRecordingItem(id);
        }
    }
    m_pTreePanel->setVisible(show);
    m_pSearchRow->setVisible(!show);
    m_pTimeText->setVisible(!show);
    m_pNav->setVisible(!show);
    m_pFileBar->setVisible(!show);
    LayoutJogPanel();
}

void CPlaybackDlg::AddRecordingItem(uint64_t recordingId) {
    CRecManager& manager = m_host.GetRecManager();
    std::optional<plat::SYSTEMTIME> start;
    std::optional<plat::SYSTEMTIME> end;
    {
        // The two times are copied under the lock and the pointer is dropped with it, so the
        // slower work on the control runs unlocked. A recording not found, or without a start or
        // an end, gets no item.
        std::lock_guard guard(manager.GetLock());
        if (const CRecording* r = manager.FindRecordingById(recordingId)) {
            start = r->m_pStart;
            end = r->m_pEnd;
        }
    }
    if (!start || !end) {
        return;
    }
    // The day text serves as a key: m_tree groups by it, the loop below finds the day item by it,
    // and OnDeleteItem passes an item's text to FindDay. All of them must see the same format.
    const std::string day = playdlg::DayText(*start, Text(392, "%B %d, %Y"));
    const std::string text = playdlg::RecordingItemText(*start, *end);
    ui::HTREEITEM root = m_pTree->GetRootItem();
    // This test comes before m_tree.Add on purpose: otherwise m_tree would hold an id that the
    // control lacks.
    if (root == nullptr) {
        return; // the tree fills itself when it is shown
    }
    // Add returns true for an id not yet known. The new item then goes under its day, which is
    // created first if it is the day's first recording.
    if (m_tree.Add(recordingId, day)) {
        ui::HTREEITEM dayItem = nullptr;
        for (ui::HTREEITEM d = m_pTree->GetChildItem(root); d != nullptr; d = m_pTree->GetNextSiblingItem(d)) {
            if (m_pTree->GetItemText(d) == day) {
                dayItem = d;
                break;
            }
        }
        if (dayItem == nullptr) {
            dayItem = m_pTree->InsertItem(day, -1, -1, root);
            m_pTree->SetItemData(dayItem, 0);
            QFont bold = m_pTree->font();
            bold.setBold(true);
            dayItem->setFont(0, bold);
        }
        ui::HTREEITEM item = m_pTree->InsertItem(text, -1, -1, dayItem);
        m_pTree->SetItemData(item, recordingId);
        m_pTree->Expand(root, true);
        return;
    }
    // The id is already known, so no second item is made: the present one is found by its id on
    // the level below the days and gets the new text.
    for (ui::HTREEITEM d = m_pTree->GetChildItem(root); d != nullptr; d = m_pTree->GetNextSiblingItem(d)) {
        for (ui::HTREEITEM i = m_pTree->GetChildItem(d); i != nullptr; i = m_pTree->GetNextSiblingItem(i)) {
            if (m_pTree->GetItemData(i) == recordingId) {
                m_pTree->SetItemText(i, text);
            }
        }
    }
}

void CPlaybackDlg::RemoveRecordingItem(uint64_t recordingId) {
    // The id leaves m_tree even when the control has no root, so that a later Add can take it as
    // new again.
    m_tree.Remove(recordingId);
    ui::HTREEITEM root = m_pTree->GetRootItem();
    if (root == nullptr) {
        return;
    }
    for (ui::HTREEITEM d = m_pTree->GetChildItem(root); d != nullptr; d = m_pTree->GetNextSiblingItem(d)) {
        for (ui::HTREEITEM i = m_pTree->GetChildItem(d); i != nullptr; i = m_pTree->GetNextSiblingItem(i)) {
            if (m_pTree->GetItemData(i) == recordingId) {
                m_pTree->DeleteItem(i);
                // A day that has lost its last recording goes too. The search must end right here,
                // since the loops would otherwise step on from items that have been deleted.
                if (m_pTree->GetChildItem(d) == nullptr) {
                    m_pTree->DeleteItem(d);
                }
                return;
            }
        }
    }
}

void CPlaybackDlg::UpdateTimeLine(bool force) {
    // Without force the navigator may judge for itself whether the time or zoom calls for new
    // work; force is for changes it cannot see in these two values.
    m_pNav->SetTime(m_nZoom, m_currentTime, force);
    m_pNav->Refresh();
}

void CPlaybackDlg::OnLoad() {
    ui::HTREEITEM item = m_pTree->GetSelectedItem();
    // The depth in the tree tells the kinds apart: the root has no parent, a day has the root as
    // parent but no grandparent, and a recording has both. Load acts on the last kind only.
    const bool recordingItem = item != nullptr && m_pTree->GetParentItem(item) != nullptr &&
                               m_pTree->GetParentItem(m_pTree->GetParentItem(item)) != nullptr;
    if (!recordingItem || !m_pPlayer) {
        return;
    }
    CRecManager& manager = m_host.GetRecManager();
    std::optional<plat::SYSTEMTIME> start;
    {
        std::lock_guard guard(manager.GetLock());
        if (const CRecording* r = manager.FindRecordingById(m_pTree->GetItemData(item))) {
            start = r->m_pStart;
        }
    }
    // The recording may have gone since the tree was filled. Then start is empty and the tree
    // stays open; otherwise the panel returns to its playback face at the start of that recording.
    if (start) {
        m_pPlayer->GoToTime(&*start, false);
        ShowRecordingTree(false);
        GotoDlgCtrl(kSearchButton);
    }
}

void CPlaybackDlg::OnNotify(int id, int code) {
    if (id == kTree && code == ui::NM_DBLCLK) {
        OnLoad();
        return;
    }
    ui::Dialog::OnNotify(id, code);
}

void CPlaybackDlg::OnDeleteItem() {
    ui::HTREEITEM item = m_pTree->GetSelectedItem();
    if (item == nullptr || m_pTree->GetParentItem(item) == nullptr) {
        return; // the root
    }
    CRecManager& manager = m_host.GetRecManager();
    std::vector<uint64_t> ids;
    std::string text;
    // An item without a grandparent is a day, and the whole day is up for deletion. The ids are
    // copied out of m_tree, so removal messages handled while the question is open cannot disturb
    // the list.
    if (m_pTree->GetParentItem(m_pTree->GetParentItem(item)) == nullptr) {
        const std::string day = m_pTree->GetItemText(item);
        text = WithText(Text(254, "All recordings made on %s are about to be deleted."), day);
        const int d = m_tree.FindDay(day);
        if (d >= 0) {
            ids = m_tree.Days()[static_cast<size_t>(d)].recordings;
        }
    } else {
        const uint64_t id = m_pTree->GetItemData(item);
        std::optional<plat::SYSTEMTIME> start;
        {
            std::lock_guard guard(manager.GetLock());
            if (const CRecording* r = manager.FindRecordingById(id)) {
                start = r->m_pStart;
            }
        }
        if (!start) {
            return;
        }
        const plat::CalendarTime t(*start);
        // The text has two places that are filled one after the other: the first call puts in the
        // date, the second the time in the host's 12 or 24 hour form.
        text = Text(255, "Recording made on %s at %s is about to be deleted.");
        text = WithText(text, t.Format(Text(535, "%A, %B %d, %Y").c_str()));
        text = WithText(text, t.Format(m_host.IsTwelveHourClock() ? "%I:%M:%S%p" : "%H:%M:%S"));
        ids.push_back(id);
    }
    if (Ask(text, ProductTitle(), ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION) != ui::IDOK) {
        return;
    }
    m_selection.exists = false;
    // The items go when the manager reports each removal.
    for (const uint64_t id : ids) {
        // Each recording is looked up again by its id, as it may have gone while the question was
        // open. The lock is taken per recording, so others can get at the manager between two
        // removals.
        std::lock_guard guard(manager.GetLock());
        if (CRecording* r = manager.FindRecordingById(id)) {
            manager.RemoveRecording(r, true);
        }
    }
}

void CPlaybackDlg::OnCloseTree() {
    // With recordings left the panel goes back to playback at the last shown time. With none there
    // is nothing to play, and the host is given a command instead.
    if (m_host.GetRecManager().HasRecordings()) {
        ShowRecordingTree(false);
        if (m_pPlayer) {
            plat::SYSTEMTIME t{};
            m_currentTime.GetAsSystemTime(t);
            m_pPlayer->GoToTime(&t, false);
        }
        UpdateTimeLine(false);
        return;
    }
    m_host.RunHostCommand(32776);
}

// --- Archives ---

void CPlaybackDlg::OnOpenArchive() {
    // The button has three meanings. Outside archive mode it asks for a file and loads it. In
    // archive mode with recordings in the manager it ends the mode without asking. In archive mode
    // without recordings it asks for another archive, as there is nothing to go back to.
    if (m_transport.state != playdlg::kStateStopped) {
        OnStop();
    }
    m_selection.exists = false;
    const auto ask = [this]() -> std::optional<std::string> {
        ui::FileDialogRequest request;
        request.open = true;
        request.defaultExtension = "kxa";
        request.filter = kArchiveFilter;
        return ui::FileDialog(request).DoModal(this);
    };
    if (!m_bArchiveMode) {
        const auto path = ask();
        // A cancelled dialog leaves the path and the mode as they were, but playback has already
        // been stopped and the selection dropped.
        if (!path) {
            return;
        }
        m_strArchivePath = *path;
        LoadArchive();
    } else if (m_host.GetRecManager().HasRecordings()) {
        EndArchiveMode();
    } else {
        const auto path = ask();
        if (!path) {
            return;
        }
        // The player holds a plain pointer to the archive recording, so it must be switched away
        // before m_pArchive destroys that recording.
        if (m_pPlayer) {
            m_pPlayer->RestoreAllRecordings();
        }
        m_pArchive.reset();
        m_strArchivePath = *path;
        LoadArchive();
    }
    UpdateArchiveControls();
    UpdateTimeLine(true);
}

void CPlaybackDlg::EndArchiveMode() {
    m_bArchiveMode = false;
    if (m_pPlayer) {
        // The player lets go of the archive first and the recording is destroyed after that; the
        // other way round it would be left with a dangling pointer.
        m_pPlayer->RestoreAllRecordings();
    }
    m_pArchive.reset();
    m_strArchivePath.clear();
}

void CPlaybackDlg::LoadArchive() {
    if (!m_pPlayer || m_strArchivePath.empty()) {
        return;
    }
    const std::string caption = Text(184, "Playback");
    const std::string invalid = WithText(Text(358, "File %s is not a valid recording."), m_strArchivePath);
    // A file cut short plays to its last whole block; the operator is told.
    std::string damaged;
    const auto open = [&damaged](const std::string& path) -> std::unique_ptr<CRecFile> {
        // A FIFO or device in a recording's place would hold the open.
        if (!playlist::IsRegularFile(path)) {
            return nullptr;
        }
        auto file = std::make_unique<CRecFile>(path);
        if (!file->ReadHeader()) {
            return nullptr;
        }
        // Only the first damaged file is noted, so an archive of many files raises one message at
        // most.
        if (file->m_nLostBlocks > 0 && damaged.empty()) {
            // m_nBlocks does not include the lost blocks, so the whole is the sum: 90 good and 10
            // lost give "90 of 100 blocks can be played".
            const uint32_t all = file->m_nBlocks + file->m_nLostBlocks;
            // Two numbers of 10 digits make 48 characters with the text, plus the closing zero, so
            // 64 is enough.
            char counts[64];
            std::snprintf(counts, sizeof counts, ": %u of %u blocks can be played.", file->m_nBlocks, all);
            damaged = "File " + path + " is damaged" + counts;
        }
        return file;
    };
    const auto tellDamage = [&] {
        if (!damaged.empty()) {
            Message(damaged, caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
    };
    const bool list = playlist::IsListFile(m_strArchivePath);
    const std::string native = list ? m_strArchivePath : m_strArchivePath;
    // A second part beside the chosen file marks it as a split archive. The part is kept open and
    // used below, so it is not read twice. A list is not searched for parts, since it names its
    // files itself.
    std::unique_ptr<CRecFile> second = list ? nullptr : open(playlist::SplitPartPath(native, 2));
    if (list || second) {
        // The player lets go of the old archive before it goes.
        auto recording = std::make_unique<CRecording>();
        int added = 0;
        if (list) {
            const playlist::ListFiles listed = playlist::ReadListFiles(m_strArchivePath, plat::ProgramFolder());
            if (listed.tooLong) {
                m_bArchiveMode = false;
                Message(WithText("File %s names more than " + std::to_string(playlist::kMaxListEntries) +
                                     " recordings and is not opened.",
                                 m_strArchivePath),
                        caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
                return;
            }
            for (const std::string& path : listed.files) {
                // A listed file that does not open is skipped and the rest are still loaded,
                // unlike a split archive, which ends at its first gap.
                if (auto file = open(path)) {
                    recording->AddFile(std::move(file));
                    ++added;
                }
            }
        } else if (auto first = open(native)) {
            // The first part that does not open ends a split archive.
            recording->AddFile(std::move(first));
            recording->AddFile(std::move(second));
            added = 2;
            // Parts 1 and 2 are in already. If part 4 is missing, part 3 is still added, but part
            // 5 is not looked for, so the parts stay in an unbroken row.
            for (int part = 3; part <= playlist::kLastSplitPart; ++part) {
                auto file = open(playlist::SplitPartPath(native, part));
                if (!file) {
                    break;
                }
                recording->AddFile(std::move(file));
                ++added;
            }
        }
        if (added == 0) {
            Message(invalid, caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
        tellDamage();
        // The player is given the new recording while m_pArchive still holds the old one. The move
        // then destroys the old one, which the player no longer uses, and the new object keeps its
        // address.
        m_pPlayer->SetRecording(recording.get());
        m_pArchive = std::move(recording);
        m_bArchiveMode = true;
        UpdateArchiveControls();
        UpdateTimeLine(true);
        return;
    }
    auto file = open(native);
    if (!file) {
        // The callers bring the controls up to date after this returns, so clearing the mode is
        // enough to release the Open button and free the recording buttons.
        m_bArchiveMode = false;
        Message(invalid, caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    tellDamage();
    auto recording = std::make_unique<CRecording>();
    recording->AddFile(std::move(file));
    m_pPlayer->SetRecording(recording.get());
    m_pArchive = std::move(recording);
    m_bArchiveMode = true;
}

void CPlaybackDlg::UpdateArchiveControls() {
    if (QToolButton* b = m_pFileBar->Button(kOpen)) {
        // The Open button stays pressed as long as an archive is open. A click flips it by itself,
        // even if the file dialog is then cancelled, so the mark is set from the mode.
        b->setCheckable(true);
        b->setChecked(m_bArchiveMode);
    }
    m_pTransportBar->Button(playdlg::kPrevRecording)->setEnabled(!m_bArchiveMode);
    m_pTransportBar->Button(playdlg::kNextRecording)->setEnabled(!m_bArchiveMode);
    if (m_bArchiveMode) {
        // LoadArchive and its callers can both come here for one archive. On the second call the
        // zoom is already kArchiveZoom, and saving it would lose the operator's own: zoom 1 is
        // saved on the first call and must still be there when the mode ends.
        if (m_nZoom != playdlg::kArchiveZoom) {
            m_nSavedZoom = m_nZoom;
        }
        m_nZoom = playdlg::kArchiveZoom;
    } else {
        m_nZoom = m_nSavedZoom;
    }
    m_pNav->SetTime(m_nZoom, m_currentTime, true);
}

// --- Saving the selection ---

void CPlaybackDlg::SaveSelection(bool mp4) {
    if (!playdlg::CanSaveSelection(m_selection)) {
        ui::MessageBox(this, playdlg::kShortSelectionText, mp4 ? "MP4" : "Archive", ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    // Playback is halted before the reader is fetched, so the save starts with the transport at
    // rest.
    if (m_transport.state != playdlg::kStateStopped) {
        OnStop();
    }
    // Outside archive mode the host gets null for the recording. The shared pointer below keeps
    // the reader alive during the call, since the host receives only the plain pointer and must
    // not keep it beyond that.
    CRecording* recording = m_bArchiveMode ? m_pArchive.get() : nullptr;
    std::shared_ptr<CRecExtract> reader = m_pPlayer ? m_pPlayer->GetCurrentReader() : nullptr;
    m_host.SaveSelection(mp4, m_selection.start, m_selection.end, recording, reader.get(), this);
}
