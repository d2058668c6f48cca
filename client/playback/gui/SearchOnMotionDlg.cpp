/*
 * Lets the user mark cells over a preview picture, searches a time range for motion in them and
 * lists the hits by day. StartSearch hands the areas, the range and this window's target id to the
 * engine, whose reports come back through WindowProc: changes pass the filter into the list,
 * progress moves the bar, and the final report ends the searching state. Buttons, menus and the
 * list's context menu run through OnCommand. The list entries and m_times belong together, because
 * an entry stores its position in that vector.
 */
#include "client/playback/gui/SearchOnMotionDlg.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/playback/SearchMotion.h"
#include "client/recording/RecManager.h"
#include "ui/AnimateCtrl.h"
#include "ui/ComboBox.h"
#include "ui/ControlNotify.h"
#include "ui/DateTimeCtrl.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/ProgressCtrl.h"
#include "ui/Static.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/TreeCtrl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr const char* kSettingSkip = "SearchOnMotionSkipSec";
constexpr const char* kSettingNavigate = "SearchOnMotionNavigateSec";
constexpr const char* kSettingNextMotion = "SearchOnMotionNextMotion";
constexpr const char* kSettingGridSize = "SearchOnMotionGridSize";
// The grid's cell size is measured in this 320 x 240 space, whatever size the preview picture has.
constexpr int kGridWidth = 320;
constexpr int kGridHeight = 240;

} // namespace

// The grid over the preview picture: selected cells tinted, white and black
// lines between the cells; clicks and strokes toggle cells.
class CSearchMotionGrid : public QWidget {
public:
    CSearchMotionGrid(motiondlg::MotionGrid& grid, CSearchMotion& engine, QWidget* parent)
        : QWidget(parent), m_grid(grid), m_engine(engine) {
        // The fixed size lets mouse positions go to the grid as they are, without scaling.
        setFixedSize(kGridWidth, kGridHeight);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x9B, 0x9B, 0x9B));
        setPalette(p);
    }

protected:
    // Tints a private copy of the preview, scales it to the widget and draws the cell lines on
    // top. The engine's bits are left untouched, so painting again doesn't tint a cell twice.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const motiondlg::GridGeometry g = m_grid.Geometry();
        QImage picture;
        m_engine.ReadPreview([&](const BITMAPINFOHEADER& h, const std::vector<uint8_t>& bits) {
            const int w = h.biWidth;
            const int hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
            const size_t stride = static_cast<size_t>(w) * 3;
            // The signs are tested first, because a negative width would turn into a huge stride.
            // A 320 x 240 picture needs 320 * 3 * 240 = 230400 bytes. If a test fails, picture
            // stays null and the grey view below is drawn.
            if (w <= 0 || hgt <= 0 || h.biBitCount != 24 || bits.size() < stride * static_cast<size_t>(hgt)) {
                return;
            }
            m_pixels.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(hgt)));
            // Cell size in picture pixels: with a 640-pixel-wide picture, a cell of 32 covers 64
            // columns. The sizes stay fractional, and since a cell ends at the same truncated
            // product where the next one starts, there are no gaps or overlaps between neighbours.
            const double cw = g.cell * w / 320.0;
            const double ch = g.cell * hgt / 240.0;
            for (int r = 0; r < g.rows; ++r) {
                for (int c = 0; c < g.columns; ++c) {
                    if (!m_grid.IsSelected(r, c)) {
                        continue;
                    }
                    for (int y = static_cast<int>(r * ch); y < std::min(hgt, static_cast<int>((r + 1) * ch)); ++y) {
                        // Rows are stored bottom-up.
                        const int row = h.biHeight > 0 ? hgt - 1 - y : y;
                        for (int x = static_cast<int>(c * cw); x < std::min(w, static_cast<int>((c + 1) * cw)); ++x) {
                            motiondlg::TintPixel(&m_pixels[static_cast<size_t>(row) * stride + static_cast<size_t>(x) * 3]);
                        }
                    }
                }
            }
            // This QImage borrows m_pixels instead of copying it, so the vector must not change
            // until the picture is drawn. That is why it is a member and not a local of this
            // callback.
            picture = QImage(m_pixels.data(), w, hgt, static_cast<qsizetype>(stride), QImage::Format_BGR888);
            if (h.biHeight > 0) {
                // Turns a bottom-up picture upright; a negative height means that it is upright
                // already.
                picture = picture.mirrored(false, true);
            }
        });
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, kGridWidth, kGridHeight), picture);
        } else {
            // No picture yet: the selected cells on the grey.
            for (int r = 0; r < g.rows; ++r) {
                for (int c = 0; c < g.columns; ++c) {
                    if (m_grid.IsSelected(r, c)) {
                        painter.fillRect(c * g.cell, r * g.cell, g.cell, g.cell, QColor(0xDB, 0x43, 0x43));
                    }
                }
            }
        }
        // Starting at 1 leaves the outer border without a line. The white line takes the last
        // pixel of one cell and the black line the first of the next, so the pair shows on light
        // and dark pictures alike.
        for (int k = 1; k < g.columns; ++k) {
            painter.setPen(Qt::white);
            painter.drawLine(k * g.cell - 1, 0, k * g.cell - 1, kGridHeight);
            painter.setPen(Qt::black);
            painter.drawLine(k * g.cell, 0, k * g.cell, kGridHeight);
        }
        for (int k = 1; k < g.rows; ++k) {
            painter.setPen(Qt::white);
            painter.drawLine(0, k * g.cell - 1, kGridWidth, k * g.cell - 1);
            painter.setPen(Qt::black);
            painter.drawLine(0, k * g.cell, kGridWidth, k * g.cell);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_grid.Press(event->position().toPoint().x(), event->position().toPoint().y());
            update();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Qt keeps sending moves to the widget in which the button went down, so the positions
        // passed to Drag can be negative or beyond 320 x 240.
        if (event->buttons() & Qt::LeftButton) {
            m_grid.Drag(event->position().toPoint().x(), event->position().toPoint().y());
            update();
        }
    }

private:
    motiondlg::MotionGrid& m_grid;
    CSearchMotion& m_engine;
    std::vector<uint8_t> m_pixels; // grows, never shrinks
};

// The dialog keeps a reference to the manager and gives its address to the engine, so the manager
// must outlive both.
CSearchOnMotionDlg::CSearchOnMotionDlg(CRecManager& manager, std::vector<Channel> channels, bool twelveHour,
                                       std::function<void(const plat::SYSTEMTIME&)> playAt, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_manager(manager), m_channels(std::move(channels)), m_bTwelveHour(twelveHour),
      m_playAt(std::move(playAt)) {
    setWindowFlags(Qt::Window);
    // close() destroys the object, so it must be created with new; hide() keeps it together with
    // its list and a running search.
    setAttribute(Qt::WA_DeleteOnClose);
    CSearchMotion::Services services;
    services.manager = &m_manager;
    m_pEngine = std::make_unique<CSearchMotion>(services);
    // The last argument is the value used when nothing has been stored yet.
    m_nAnalyseStep = RegGetInt(g_strSettingsKey, kSettingSkip, 21);
    m_nNavigateSeconds = RegGetInt(g_strSettingsKey, kSettingNavigate, 1);
    m_nInterval = RegGetInt(g_strSettingsKey, kSettingNextMotion, 5);
    m_grid = motiondlg::MotionGrid(RegGetInt(g_strSettingsKey, kSettingGridSize, 0));
    m_filter = motiondlg::MotionListFilter(m_nInterval);
    // Comes last because OnInitDialog uses the engine, the grid and the channels.
    Create();
}

CSearchOnMotionDlg::~CSearchOnMotionDlg() {
    m_pEngine.reset(); // its worker ends before the window it reports to
    // These three choices live in members and are stored once, here. The grid size is missing
    // because OnCommand stores it as soon as it is chosen.
    RegSetInt(g_strSettingsKey, kSettingSkip, m_nAnalyseStep);
    RegSetInt(g_strSettingsKey, kSettingNavigate, m_nNavigateSeconds);
    RegSetInt(g_strSettingsKey, kSettingNextMotion, m_nInterval);
}

// Takes the text from the string table, or the built-in English one if the table's entry is empty.
std::string CSearchOnMotionDlg::Text(uint32_t id, const char* fallback) const {
    const std::string s = ui::Strings().Get(id);
    return s.empty() ? std::string(fallback) : s;
}

// Builds the controls first, then picks the first camera, loads its preview and fills the pickers
// from the time which that gives. The controls must exist before SetPickers, Preview and
// UpdateButtons look them up by id.
bool CSearchOnMotionDlg::OnInitDialog() {
    SetWindowText(Text(621, "Search On Motion"));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    m_pSearchBar = new ui::ToolBar(this);
    const std::tuple<int, uint32_t, const char*, const char*> buttons[] = {
        {kStart, 628, "Start Search On Motion", "Search"}, {kStop, 627, "Stop Search  on Motion", "Stop"},
        {kClearGrid, 623, "Clear/Reset Motion Grid", "Clear"}, {kGridOptions, 629, "Grid Options", "Options"},
        {kPlayEntry, 630, "Go to Playback", "Play"}, {kHide, 631, "Hide Search On Motion Wizard", "Hide"},
        {kCloseDialog, 647, "Close Dialog", "Close"}};
    for (const auto& [id, tipId, tip, caption] : buttons) {
        m_pSearchBar->AddButton(id, QIcon(), caption);
        m_pSearchBar->SetButtonTip(id, Text(tipId, tip));
        if (QToolButton* b = m_pSearchBar->Button(id)) {
            // The buttons have empty icons, so they need the text style to show anything.
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    m_pSearchBar->OnCommand([this](int id) { OnCommand(id); });
    column->Add(m_pSearchBar);

    auto* body = new ui::GridLayout();
    // Left: camera, grid, preview time and its navigation.
    auto* left = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    auto* cameraForm = new ui::FormLayout();
    ui::ComboBox* camera = AddCombo(kCamera);
    for (const Channel& c : m_channels) {
        // The channel index travels as item data, since the position in the box need not equal it:
        // a list with channels 2 and 5 has them at positions 0 and 1.
        camera->AddString(c.name, static_cast<uint64_t>(c.index));
    }
    cameraForm->AddRow("Select Camera:", camera);
    left->AddLayout(cameraForm);
    m_pGridWnd = new CSearchMotionGrid(m_grid, *m_pEngine, this);
    SetControl(kGrid, m_pGridWnd);
    left->Add(m_pGridWnd);
    ui::Static* previewTime = AddStatic(kPreviewTime, "");
    QFont font("Arial");
    font.setPixelSize(20);
    font.setWeight(QFont::Black);
    previewTime->setFont(font);
    previewTime->setStyleSheet("color: rgb(0, 0, 255);");
    left->Add(previewTime);
    auto* nav = new ui::ToolBar(this);
    m_pNavBar = nav;
    nav->AddButton(kStepBack, QIcon(), "<");
    nav->SetButtonTip(kStepBack, Text(247, "Rewind"));
    nav->AddButton(kStepForward, QIcon(), ">");
    nav->SetButtonTip(kStepForward, Text(250, "Forward"));
    nav->AddButton(kNavigationMenu, QIcon(), "Step");
    nav->OnCommand([this](int id) { OnCommand(id); });
    auto* goRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    goRow->Add(nav);
    goRow->Add(AddDatePicker(kGoDate));
    goRow->Add(AddTimePicker(kGoTime));
    goRow->Add(AddButton(kGo, "Go"));
    SetDlgItemToolTip(kGo, Text(645, "Go To Start Time"));
    left->AddLayout(goRow);
    body->AddLayout(left, 0, 0);

    // Right: range, progress, list.
    auto* right = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    auto* range = new ui::FormLayout();
    auto* startRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    startRow->Add(AddDatePicker(kStartDate));
    startRow->Add(AddTimePicker(kStartTime));
    auto* endRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    endRow->Add(AddDatePicker(kEndDate));
    endRow->Add(AddTimePicker(kEndTime));
    range->AddRow("Start:", startRow);
    range->AddRow("End:", endRow);
    SetDlgItemToolTip(kStartTime, Text(626, "Start Time"));
    SetDlgItemToolTip(kStartDate, Text(625, "Start Date"));
    right->AddLayout(range);
    // The range of 0 to 1000 must match the positions set in WindowProc, where 1000 is the full
    // bar.
    right->Add(AddProgress(kProgress, 0, 1000));
    right->Add(AddStatic(kProgressText, ""));
    right->Add(AddAnimation(kAnimation));
    m_pTree = AddTree(kTree);
    right->Add(m_pTree, 1);
    body->AddLayout(right, 0, 1);
    column->AddLayout(body, 1);
    ui::SetLayoutOf(this, column);

    if (!m_channels.empty()) {
        camera->SetCurSel(0);
        // The engine must know the channel before the preview is loaded below.
        m_pEngine->SetChannel(m_channels.front().index);
    }
    plat::SYSTEMTIME start{};
    // Fills start, which then serves as the preview time, the Go time and the start of the range.
    m_pEngine->LoadPreviewAtStart(start);
    m_previewTime = plat::CalendarTime(start);
    SetPickers(kStartDate, kStartTime, start);
    SetPickers(kGoDate, kGoTime, start);
    // With the end at the last recorded time, the preset range runs from the preview's start to
    // the end of the recordings.
    SetPickers(kEndDate, kEndTime, m_pEngine->GetLastRecordedTime());
    Preview(start);
    UpdateButtons();
    return true;
}

// Joins the date of one control with the time of the other. A date control at 5 March and a time
// control at 14:30:07 give 5 March 14:30:07.000; the milliseconds are cleared because the pickers
// work in whole seconds.
plat::SYSTEMTIME CSearchOnMotionDlg::PickerTime(int dateId, int timeId) const {
    plat::SYSTEMTIME t = Control<ui::DateTimeCtrl>(dateId)->GetTime();
    const plat::SYSTEMTIME time = Control<ui::DateTimeCtrl>(timeId)->GetTime();
    t.wHour = time.wHour;
    t.wMinute = time.wMinute;
    t.wSecond = time.wSecond;
    t.wMilliseconds = 0;
    return t;
}

void CSearchOnMotionDlg::SetPickers(int dateId, int timeId, const plat::SYSTEMTIME& t) {
    // Both controls get the full time, so PickerTime reads back the same moment to the second.
    Control<ui::DateTimeCtrl>(dateId)->SetTime(t);
    Control<ui::DateTimeCtrl>(timeId)->SetTime(t);
}

// Brings the controls in line with m_bSearching and must be called after each change of it.
void CSearchOnMotionDlg::UpdateButtons() {
    if (QToolButton* b = m_pSearchBar->Button(kStart)) {
        b->setCheckable(true);
        b->setChecked(m_bSearching);
    }
    if (QToolButton* b = m_pSearchBar->Button(kStop)) {
        // Stop has something to stop only while a search runs.
        b->setEnabled(m_bSearching);
    }
    // Choosing a camera switches the engine's channel, so the box is locked while the engine
    // searches.
    EnableDlgItem(kCamera, !m_bSearching);
    auto* animation = Control<ui::AnimateCtrl>(kAnimation);
    if (m_bSearching) {
        animation->Play();
    } else {
        animation->Stop();
    }
}

void CSearchOnMotionDlg::RefreshGrid() {
    m_pGridWnd->update();
}

// Go, the step buttons and a selection in the list all come through here. The frame is loaded
// before the repaint that reads it, and m_previewTime becomes the base for the next step.
void CSearchOnMotionDlg::Preview(const plat::SYSTEMTIME& t) {
    m_pEngine->LoadPreviewFrame(t);
    m_previewTime = plat::CalendarTime(t);
    SetDlgItemText(kPreviewTime,
                   m_previewTime.Format(m_bTwelveHour ? "%B %d %Y %I:%M:%S%p" : "%B %d %Y %H:%M:%S"));
    RefreshGrid();
}

// Shows the picture at the Go pickers' time, or offers the nearest recorded one if nothing was
// recorded then.
void CSearchOnMotionDlg::Go() {
    const plat::SYSTEMTIME t = PickerTime(kGoDate, kGoTime);
    bool recorded = false;
    {
        // The lock covers just the lookup. Held longer, it would block other users of the manager
        // for as long as the message box below stays open.
        std::lock_guard guard(m_manager.GetLock());
        recorded = m_manager.HasRecordingAt(t);
    }
    if (recorded) {
        Preview(t);
        SetPickers(kGoDate, kGoTime, t);
        return;
    }
    std::string text = Text(252, "%s Recording not found.\nWould you like closest date/time?");
    const size_t at = text.find("%s");
    // A translated text may lack the placeholder; it is then shown without the time.
    if (at != std::string::npos) {
        text.replace(at, 2, plat::CalendarTime(t).Format("%A, %B %d, %Y %H:%M:%S"));
    }
    // No and Cancel both leave the preview as it was.
    if (ui::MessageBox(this, text, Text(621, "Search On Motion"), ui::MB_YESNOCANCEL | ui::MB_ICONWARNING) ==
        ui::IDYES) {
        plat::SYSTEMTIME nearest{};
        {
            std::lock_guard guard(m_manager.GetLock());
            m_manager.GetNearestRecordedTime(t, nearest);
        }
        Preview(nearest);
    }
}

// Checks the input before touching anything, so a refused start keeps the old list and the old
// state. After that it resets the list, the filter and the engine's areas and starts the worker.
void CSearchOnMotionDlg::StartSearch() {
    if (m_bSearching) {
        return;
    }
    const std::string caption = Text(621, "Search On Motion");
    if (!m_grid.Any()) {
        ui::MessageBox(this, Text(624, "To perform Search on Motion you have to select search area"), caption,
                       ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    const plat::SYSTEMTIME start = PickerTime(kStartDate, kStartTime);
    const plat::SYSTEMTIME end = PickerTime(kEndDate, kEndTime);
    // Equal times pass, so a range may start and end at the same second.
    if (plat::CalendarTime(start) > plat::CalendarTime(end)) {
        ui::MessageBox(this,
                       Text(649, "Start time is greater than end time.\nPlease correct your search range."),
                       caption, ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    // Empties the tree and m_times together, so the new entries are numbered from 1 again.
    OnCommand(kClearList);
    // Set before the engine starts, because WindowProc ignores progress reports while this is
    // false.
    m_bSearching = true;
    m_nRangeStart = plat::CalendarTime(start).GetTime();
    m_nRangeEnd = plat::CalendarTime(end).GetTime();
    // A new filter forgets the changes accepted in the last search and takes the interval chosen
    // now.
    m_filter = motiondlg::MotionListFilter(m_nInterval);
    m_filter.Start(m_nRangeStart);
    // The engine is reused from search to search, so the areas of the previous one must go first.
    m_pEngine->ClearSearchRects();
    m_pEngine->SetAnalyseStep(m_nAnalyseStep);
    for (const CRect& area : m_grid.Areas()) {
        m_pEngine->AddSearchRect(area);
    }
    // GetCurSel gives -1 when nothing is selected, which max turns into the first entry. Without
    // any channels the box is empty and channel 0 is used.
    const int channel = m_channels.empty() ? 0 : static_cast<int>(Control<ui::ComboBox>(kCamera)->GetItemData(
                                                     std::max(0, Control<ui::ComboBox>(kCamera)->GetCurSel())));
    m_pEngine->StartSearch(channel, start, end, GetTargetId());
    Control<ui::ProgressCtrl>(kProgress)->SetPos(0);
    UpdateButtons();
}

void CSearchOnMotionDlg::OnMotionChange(const plat::CalendarTime& t) {
    // The filter thins out changes by the detection interval; a rejected one reaches neither
    // m_times nor the tree.
    if (m_filter.Accept(t.GetTime())) {
        // Must come before AddListEntry, which uses the new size of m_times as the entry's number.
        m_times.push_back(t);
        AddListEntry(t);
    }
}

// Puts the time under the heading of its day and creates the heading at the day's first entry.
// Headings are found by their text, so the same day must always be formatted alike.
void CSearchOnMotionDlg::AddListEntry(const plat::CalendarTime& t) {
    const std::string day = t.Format(Text(392, "%B %d, %Y").c_str());
    ui::HTREEITEM dayItem = nullptr;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        if (m_pTree->GetItemText(m_pTree->topLevelItem(i)) == day) {
            dayItem = m_pTree->topLevelItem(i);
            break;
        }
    }
    const bool made = dayItem == nullptr;
    if (made) {
        dayItem = m_pTree->InsertItem(day);
        // 0 marks a heading; the entries count from 1.
        m_pTree->SetItemData(dayItem, 0);
        QFont bold = m_pTree->font();
        bold.setBold(true);
        dayItem->setFont(0, bold);
    }
    ui::HTREEITEM item = m_pTree->InsertItem(t.Format("%X"), -1, -1, dayItem);
    // The number is the index plus one: the third change stores 3 and is read back as m_times[2].
    m_pTree->SetItemData(item, m_times.size());
    if (made) {
        // Expanded once, when its first entry is in place, so a day that the user has collapsed
        // stays collapsed when more entries arrive.
        m_pTree->Expand(dayItem, true);
    }
}

void CSearchOnMotionDlg::PlaySelected() {
    ui::HTREEITEM item = m_pTree->GetSelectedItem();
    const uint64_t n = item != nullptr ? m_pTree->GetItemData(item) : 0;
    // 0 stands for no selection or a day heading, and neither has a time to play.
    if (n == 0 || n > m_times.size()) {
        return;
    }
    plat::SYSTEMTIME t{};
    m_times[static_cast<size_t>(n - 1)].GetAsSystemTime(t);
    if (m_playAt) {
        m_playAt(t);
    }
    // Hiding instead of closing keeps the list for the next visit, and a running search goes on.
    hide();
}

// Submenu 0 builds the grid button's menu, and any other value the one with the navigation steps.
// The check marks are worked out from the current members each time it opens.
void CSearchOnMotionDlg::ShowOptions(int buttonId, int submenu) {
    ui::PopupMenu menu;
    if (submenu == 0) {
        ui::PopupMenu& grid = menu.AddSubMenu("Grid Size");
        grid.Add(2198, "Small").Add(2296, "Medium").Add(2297, "Large");
        grid.Check(m_grid.Size() == 0 ? 2198 : m_grid.Size() == 1 ? 2296 : 2297, true);
        ui::PopupMenu& interval = menu.AddSubMenu("Detection Interval");
        for (int id = 2312; id <= 2317; ++id) {
            // The same function supplies the label, the check mark and, in OnCommand, the chosen
            // value, so the three can't drift apart.
            interval.Add(id, std::to_string(motiondlg::IntervalOfCommand(id)) + " s");
            interval.Check(id, motiondlg::IntervalOfCommand(id) == m_nInterval);
        }
        ui::PopupMenu& step = menu.AddSubMenu("Analyse");
        const char* names[] = {"Every block", "Every 2nd block", "Every 3rd block", "Every 5th block",
                               "Every 10th block", "Every 1 s", "Every 2 s", "Every 3 s", "Every 5 s", "Every 10 s"};
        for (int id = 2319; id <= 2328; ++id) {
            // The ten names go with ids 2319 to 2328 in order: 2324 picks names[5], "Every 1 s". A
            // change to the id range needs the same change in the table.
            step.Add(id, names[id - 2319]);
            step.Check(id, motiondlg::AnalyseStepOfCommand(id) == m_nAnalyseStep);
        }
    } else {
        for (int id = 2306; id <= 2309; ++id) {
            menu.Add(id, std::to_string(motiondlg::NavigationStepOfCommand(id)) + " s");
            menu.Check(id, motiondlg::NavigationStepOfCommand(id) == m_nNavigateSeconds);
        }
    }
    QPoint at = mapToGlobal(QPoint(0, 0));
    QToolButton* b = m_pSearchBar->Button(buttonId);
    // The button may sit on either tool bar. If neither has it, the menu opens at the dialog's top
    // left corner.
    if (b == nullptr && m_pNavBar != nullptr) {
        b = m_pNavBar->Button(buttonId);
    }
    if (b != nullptr) {
        at = b->mapToGlobal(QPoint(0, b->height()));
    }
    // 0 means that the menu was dismissed without a choice.
    if (const int chosen = menu.Track(this, at)) {
        OnCommand(chosen);
    }
}

// The three lookups come first and answer 0 for an id outside their group, so ids they recognise
// never reach the switch.
bool CSearchOnMotionDlg::OnCommand(int id) {
    if (const int interval = motiondlg::IntervalOfCommand(id)) {
        m_nInterval = interval;
        // A search that runs lists its next changes with the new interval.
        m_filter.SetInterval(interval);
        return true;
    }
    if (const int step = motiondlg::AnalyseStepOfCommand(id)) {
        // Handed to the engine in StartSearch, so a running search keeps its old step.
        m_nAnalyseStep = step;
        return true;
    }
    if (const int step = motiondlg::NavigationStepOfCommand(id)) {
        m_nNavigateSeconds = step;
        return true;
    }
    switch (id) {
    case kStart:
        StartSearch();
        return true;
    case kStop:
        if (m_bSearching) {
            // This just asks the engine to stop. m_bSearching stays true until WTM_SEARCHDONE
            // arrives, so a new search can't start before then.
            m_pEngine->Stop();
        }
        return true;
    case kClearGrid:
        m_grid.Clear();
        RefreshGrid();
        return true;
    case kGridOptions:
        ShowOptions(kGridOptions, 0);
        return true;
    case kNavigationMenu:
        ShowOptions(kNavigationMenu, 2);
        return true;
    case 2198:
    case 2296:
    case 2297:
        m_grid.SetSize(id == 2198 ? 0 : id == 2296 ? 1 : 2);
        // Stores the size that the grid reports after the change.
        RegSetInt(g_strSettingsKey, kSettingGridSize, m_grid.Size());
        RefreshGrid();
        return true;
    case kPlayEntry:
    case kPlayListEntry:
        PlaySelected();
        return true;
    case kHide:
        hide();
        return true;
    case kCloseDialog:
        if (m_bSearching) {
            // Anything but Yes keeps both the dialog and the search.
            if (ui::MessageBox(this, Text(646, "Would you like to cancel search on motion?"),
                               Text(621, "Search On Motion"), ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES) {
                return true;
            }
            m_pEngine->Stop();
        }
        // WA_DeleteOnClose makes this the end of the object, so nothing here may use its members
        // afterwards.
        close();
        return true;
    case kStepBack:
    case kStepForward: {
        plat::SYSTEMTIME t{};
        m_previewTime.GetAsSystemTime(t);
        // Steps from the previewed time, not from the Go pickers: with a step of 10 s, back passes
        // -10 and forward 10.
        Preview(m_pEngine->GetTimeOffset(t, id == kStepBack ? -m_nNavigateSeconds : m_nNavigateSeconds));
        return true;
    }
    case kGo:
        Go();
        return true;
    case kClearList:
        // Tree and times must be emptied together; an entry left behind would point to a missing
        // or a different time.
        m_pTree->DeleteAllItems();
        m_times.clear();
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

void CSearchOnMotionDlg::OnNotify(int id, int code) {
    if (id == kCamera && code == ui::CBN_SELCHANGE) {
        auto* camera = Control<ui::ComboBox>(kCamera);
        m_pEngine->SetChannel(static_cast<int>(camera->GetItemData(std::max(0, camera->GetCurSel()))));
        // Shows the new camera at the time in the Go pickers, which may bring up the question
        // about the nearest recording.
        Go();
        return;
    }
    if (id == kTree && code == ui::NM_DBLCLK) {
        PlaySelected();
        return;
    }
    if (id == kTree && code == ui::TVN_SELCHANGED) {
        ui::HTREEITEM item = m_pTree->GetSelectedItem();
        const uint64_t n = item != nullptr ? m_pTree->GetItemData(item) : 0;
        // A day heading has number 0 and leaves the preview unchanged.
        if (n > 0 && n <= m_times.size()) {
            plat::SYSTEMTIME t{};
            m_times[static_cast<size_t>(n - 1)].GetAsSystemTime(t);
            Preview(t);
        }
        return;
    }
    if (id == kTree && code == ui::NM_RCLICK) {
        ui::PopupMenu menu;
        menu.Add(kClearList, "Clear List").Add(kPlayListEntry, "Play");
        if (const int chosen = menu.Track(this, QCursor::pos())) {
            OnCommand(chosen);
        }
        return;
    }
    ui::Dialog::OnNotify(id, code);
}

// Receives the engine's reports on the dialog's side and handles them here, while other messages
// go on to the base class.
ui::LRESULT CSearchOnMotionDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == WTM_MOTIONCHANGE || message == WTM_SEARCHPROGRESS || message == WTM_SEARCHDONE) {
        // The sender gives up the report with the message. Taking it into a unique_ptr at once
        // frees it on each path, also when the report is ignored.
        const std::unique_ptr<CSearchReport> report(reinterpret_cast<CSearchReport*>(lParam));
        if (message == WTM_MOTIONCHANGE && report) {
            OnMotionChange(plat::CalendarTime(report->time));
        } else if (message == WTM_SEARCHPROGRESS && report && m_bSearching) {
            const int64_t t = plat::CalendarTime(report->time).GetTime();
            // Turns the reported time into a bar position within the range that StartSearch noted.
            const motiondlg::Progress p = motiondlg::ProgressOf(t, m_nRangeStart, m_nRangeEnd);
            Control<ui::ProgressCtrl>(kProgress)->SetPos(p.position);
            SetDlgItemText(kProgressText, plat::CalendarTime(report->time).Format("%x %X"));
            if (p.atEnd) {
                // The range has been covered, but the state doesn't change yet; that waits for
                // WTM_SEARCHDONE.
                m_pEngine->Stop();
            }
        } else if (message == WTM_SEARCHDONE) {
            // This branch doesn't look at the report, so a done message with a null lParam ends
            // the search as well.
            Control<ui::ProgressCtrl>(kProgress)->SetPos(1000);
            SetDlgItemText(kProgressText, Text(648, "Search is complete"));
            // Cleared before UpdateButtons, which then disables Stop, frees the camera box and
            // halts the animation.
            m_bSearching = false;
            UpdateButtons();
        }
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}
