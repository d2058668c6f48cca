/*
 * Builds the grey panel that holds the camera windows and the big window, lays the first six out
 * in a fixed grid, and gathers the windows' pictures into the link for a playback engine. The
 * windows call back into this view as their host, so theme, text and font are set before the first
 * window is made. Play speed, sound and snapshot captions come through function objects that may
 * be unset.
 */
#include "player/CameraWindowsView.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "player/MainFrame.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "ui/StringTable.h"

namespace kxviewer {

namespace {
constexpr uint32_t kNotRecordedString = 461;
// The six-window view's slots (x, y), each 160 x 147.
constexpr std::array<std::array<int, 2>, 6> kSlots{{{5, 3}, {170, 3}, {5, 153}, {170, 153}, {5, 303}, {170, 303}}};
} // namespace

CCameraWindowsView::CCameraWindowsView(CMainFrame* frame, QWidget* parent) : QWidget(parent), m_pFrame(frame) {
    setObjectName(QStringLiteral("view"));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
    setMinimumSize(680, 460);

    m_nTheme = RegGetInt(g_strSettingsKey, kSettingTheme, 0);
    m_strNotRecorded = ui::LoadString(kNotRecordedString);
    m_osdFont = QFont(QStringLiteral("Arial"));
    m_osdFont.setPixelSize(14);
    m_osdFont.setWeight(QFont::Black);

    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    for (int i = 0; i < kCameraWindows; ++i) {
        auto* window = new CVWnd(*this, i, this);
        m_apCamWnd[static_cast<size_t>(i)] = window;
        // Pushed in index order, because the link finds a picture by its window number.
        pictures.push_back(window->GetPlaybackPicture());
    }
    m_pBigWnd = new CVBigWnd(*this, this);
    // Made only once the list is complete: the link keeps it const, so no picture can be added
    // later.
    m_link = std::make_shared<CCameraPlaybackLink>(std::move(pictures));
    PlaceWindows();
}

CCameraWindowsView::~CCameraWindowsView() {
    // The windows read the view while they go.
    delete m_pBigWnd;
    // Cleared before the camera windows go, so one that asks for the big window meanwhile gets
    // null and not a dangling pointer.
    m_pBigWnd = nullptr;
    for (CVWnd*& window : m_apCamWnd) {
        delete window;
        window = nullptr;
    }
}

void CCameraWindowsView::PlaceWindows() {
    for (int i = 0; i < kCameraWindows; ++i) {
        CVWnd* window = m_apCamWnd[static_cast<size_t>(i)];
        if (i < kVisibleSlots) {
            // Slot 3 sits at (170, 153): 5 pixels right of slot 2, which ends at 5 + 160 = 165,
            // and 3 below slot 1, which ends at 3 + 147 = 150.
            const auto& slot = kSlots[static_cast<size_t>(i)];
            window->setGeometry(slot[0], slot[1], CVWnd::kDefaultWidth, CVWnd::kDefaultHeight);
            // Qt holds back the resize event of a hidden widget until it is shown, so the
            // rectangles are recalculated here at once.
            window->RecalcRects();
            window->show();
        } else {
            window->hide();
        }
    }
    m_pBigWnd->setGeometry(CVBigWnd::kDefaultX, CVBigWnd::kDefaultY, CVBigWnd::kDefaultWidth,
                           CVBigWnd::kDefaultHeight);
    m_pBigWnd->show();
}

CVWnd* CCameraWindowsView::GetCameraWindow(int n) const {
    return n >= 0 && n < kCameraWindows ? m_apCamWnd[static_cast<size_t>(n)] : nullptr;
}

void CCameraWindowsView::OnSelectedCamera(int camera) {
    if (m_soundChannel) {
        m_soundChannel(camera);
    }
}

bool CCameraWindowsView::CopySnapshot(const std::string& caption) {
    CVWnd* window = m_pBigWnd ? GetCameraWindow(m_pBigWnd->GetSelectedCamera()) : nullptr;
    // False when no camera window is selected or it has no picture; the copy is then not tried.
    return window && window->HasPicture() && window->CopyToClipboard(caption);
}

// True means the command belongs to this view, not that it succeeded: a snapshot that cannot be
// taken still returns true.
bool CCameraWindowsView::OnCommand(int commandId) {
    switch (commandId) {
    case ID_CLIPBOARD:
        // A snapshot needs the playback dialog (its play time is the caption).
        if (m_link->GetPlaybackDialog() != plat::kNoTarget && m_snapshotCaption) {
            CopySnapshot(m_snapshotCaption());
        }
        return true;
    case ID_APP_EXIT:
        if (m_pFrame) {
            m_pFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
        }
        return true;
    default:
        return false;
    }
}

bool CCameraWindowsView::OnUpdateCommand(ui::CmdUI& cmd) {
    switch (cmd.id) {
    case ID_CLIPBOARD:
    // Both commands stay enabled even without a playback dialog; OnCommand then ignores the
    // snapshot.
    case ID_APP_EXIT:
        cmd.Enable(true);
        return true;
    default:
        return false;
    }
}

void CCameraWindowsView::ShowViewsMenu(QPoint) {}

} // namespace kxviewer
