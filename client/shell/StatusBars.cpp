/*
 * Builds the two status bars and refreshes them from a timer. The setters of the shared state
 * objects leave values there; OnTick collects them with TakeTick and writes them into the
 * controls, so widgets are touched just on the bar's own thread. While the view is inactive,
 * OnTick returns before TakeTick, and changes stay pending for a later tick. The state is held by
 * shared_ptr, so another holder can keep using it after the bar is gone.
 */
#include "client/shell/StatusBars.h"

#include "ui/StringTable.h"

#include <QHBoxLayout>

namespace {

constexpr int kRecStatHeight = 24;
constexpr int kDriveStatHeight = 24;
constexpr int kBarWidth = 120;
// Must match the 20 steps that DriveStatState::BarPosition counts in.
constexpr int kRangeOfDriveBars = 20;

// Strings of the drive bar's recording mode.
constexpr int IDS_OVERWRITING = 227;
constexpr int IDS_WRITING = 228;

bool ViewActive(const StatusBarView& view) {
    // An unset function counts as inactive, so ticks before SetView do nothing.
    return view.isActive && view.isActive();
}

} // namespace

// --- Recording bar ---

CRecStat::CRecStat(int recFileSizeMiB, bool twelveHour, QWidget* parent)
    : ui::DialogBar(kTemplateId, kRecStatHeight, parent),
      m_state(std::make_shared<RecStatState>(twelveHour)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    // Everything keeps to the right edge: the stretch takes what the bar grows by.
    layout->addStretch(1);
    auto* time = AddStatic(IDC_RECSTAT_TIME, "");
    auto* calculating = AddStatic(IDC_RECSTAT_CALCULATING, "Calculating");
    auto* indicator = AddStatic(IDC_RECSTAT_INDICATOR, "");
    auto* size = AddProgress(IDC_RECSTAT_SIZE, 0, RecStatRange(recFileSizeMiB));
    size->setFixedWidth(kBarWidth);
    size->SetPos(0);
    // The order of this list is the order on screen, from left to right.
    for (QWidget* control : {static_cast<QWidget*>(time), static_cast<QWidget*>(calculating),
                             static_cast<QWidget*>(indicator), static_cast<QWidget*>(size)}) {
        layout->addWidget(control);
    }
    // The scan text is not used by this bar; the indicator and the size bar
    // appear while recording runs.
    calculating->hide();
    indicator->hide();
    size->hide();
    time->hide();

    m_timer.setInterval(kTimerMs);
    // With the bar as context object, Qt drops the connection when the bar is destroyed.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    m_timer.start();
}

void CRecStat::OnTick() {
    if (!ViewActive(m_view)) {
        return;
    }
    // Taking the tick marks its changes as shown; whatever it holds has to be applied here, as it
    // is not reported again.
    const RecStatState::Tick tick = m_state->TakeTick();
    SetDlgItemText(IDC_RECSTAT_TIME, tick.timeText);
    if (tick.position) {
        if (auto* size = Control<ui::ProgressCtrl>(IDC_RECSTAT_SIZE)) {
            size->SetPos(*tick.position);
        }
    }
    // Visibility of the time follows the connection and is set anew at each active tick,
    // independently of the recording indicator.
    ShowDlgItem(IDC_RECSTAT_TIME, m_view.isAnyConnected && m_view.isAnyConnected());
    // The optional says whether the state changed, the bool inside what it is now. When recording
    // stops it holds false: the text is left alone and both controls are hidden.
    if (tick.indicator) {
        if (*tick.indicator) {
            SetDlgItemText(IDC_RECSTAT_INDICATOR, "STD");
        }
        ShowDlgItem(IDC_RECSTAT_INDICATOR, *tick.indicator);
        ShowDlgItem(IDC_RECSTAT_SIZE, *tick.indicator);
    }
}

// --- Drive bar ---

CDriveStat::CDriveStat(bool twelveHour, QWidget* parent)
    : ui::DialogBar(kTemplateId, kDriveStatHeight, parent),
      m_state(std::make_shared<DriveStatState>(ui::LoadString(IDS_WRITING), ui::LoadString(IDS_OVERWRITING),
                                               twelveHour)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addStretch(1);
    // Left to right order on the bar. The two bar ids become progress controls, the others static
    // texts.
    const int order[] = {IDC_DRIVESTAT_START,    IDC_DRIVESTAT_MODE,     IDC_DRIVESTAT_DRIVE,
                         IDC_DRIVESTAT_DRIVEBAR, IDC_DRIVESTAT_DRIVECAP, IDC_DRIVESTAT_TOTAL,
                         IDC_DRIVESTAT_TOTALBAR, IDC_DRIVESTAT_TOTALCAP};
    for (const int id : order) {
        QWidget* control = nullptr;
        if (id == IDC_DRIVESTAT_DRIVEBAR || id == IDC_DRIVESTAT_TOTALBAR) {
            auto* bar = AddProgress(id, 0, kRangeOfDriveBars);
            bar->setFixedWidth(kBarWidth);
            bar->SetPos(0);
            control = bar;
        } else {
            control = AddStatic(id, id == IDC_DRIVESTAT_TOTAL ? "Total" : "");
        }
        // Controls start hidden, matching a state that reports visibility just when it changes.
        control->hide();
        layout->addWidget(control);
    }

    m_timer.setInterval(kTimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    m_timer.start();
}

void CDriveStat::OnTick() {
    if (!ViewActive(m_view)) {
        return;
    }
    const DriveStatState::Tick tick = m_state->TakeTick();
    // Fields arrive as one complete set, so the texts and bar positions of a tick belong together.
    if (tick.fields) {
        const DriveStatState::Fields& f = *tick.fields;
        SetDlgItemText(IDC_DRIVESTAT_START, f.start);
        SetDlgItemText(IDC_DRIVESTAT_MODE, f.mode);
        SetDlgItemText(IDC_DRIVESTAT_DRIVE, f.drive);
        SetDlgItemText(IDC_DRIVESTAT_DRIVECAP, f.driveCapacity);
        SetDlgItemText(IDC_DRIVESTAT_TOTALCAP, f.totalCapacity);
        if (auto* bar = Control<ui::ProgressCtrl>(IDC_DRIVESTAT_DRIVEBAR)) {
            bar->SetPos(f.drivePosition);
        }
        if (auto* bar = Control<ui::ProgressCtrl>(IDC_DRIVESTAT_TOTALBAR)) {
            bar->SetPos(f.totalPosition);
        }
    }
    if (tick.visible) {
        // Shows or hides the controls as a group; the bar widget itself is not touched.
        for (const auto& [id, control] : Controls()) {
            control->setVisible(*tick.visible);
        }
    }
}
