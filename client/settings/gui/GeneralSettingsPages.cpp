/*
 * Implements the six pages of the general settings dialog, which share one pattern. The
 * constructor lays out the controls, OnInitDialog turns the stored settings into a page struct
 * through an Init rule and shows it, and Current reads the controls back into a struct for the
 * dialog's OK. Before initialisation Current returns nullopt, so controls that were never filled
 * are not mistaken for choices. Start Up also keeps its struct between calls, because its list
 * follows a check box. Appearance has two buttons that act at once, outside the OK path.
 */
#include "client/settings/gui/GeneralSettingsPages.h"

#include "client/core/Settings.h"
#include "client/settings/InterfaceShortcuts.h"
#include "ui/ControlNotify.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

namespace {

using namespace general_settings;

// String ids for SetInterface: 703 and 705 are the questions, 704 is the title they share.
constexpr uint32_t IDS_SET_Q6 = 703;
constexpr uint32_t IDS_DEFAULT_INTERFACE = 704;
constexpr uint32_t IDS_SET_Q5 = 705;

// Any state other than BST_CHECKED counts as off.
bool Checked(const ui::ControlMap& map, int id) {
    return map.IsDlgButtonChecked(id) == ui::BST_CHECKED;
}

void Check(ui::ControlMap& map, int id, bool on) {
    map.CheckDlgButton(id, on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

// A group box holding check boxes one under the other.
ui::GroupBox* CheckGroup(ui::ControlMap& map, const std::string& title,
                         std::initializer_list<std::pair<int, const char*>> boxes) {
    // The box gets id 0 because no page looks it up later; the check boxes need their own ids, by
    // which OnInitDialog and Current reach them.
    ui::GroupBox* group = map.AddGroupBox(0, title);
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    for (const auto& [id, label] : boxes) {
        column->Add(map.AddCheckBox(id, label));
    }
    ui::SetLayoutOf(group, column);
    return group;
}

// The page is the parent here, which makes this its outermost layout. Inner layouts are created
// without a parent and attached through SetLayoutOf or AddLayout.
ui::BoxLayout* PageColumn(QWidget* page) {
    return new ui::BoxLayout(ui::BoxLayout::Direction::Column, page);
}

} // namespace

// --- Start Up ---

CPageStartup::CPageStartup(const ViewSettingsValues& values, std::vector<std::string> entryNames)
    : ui::PropertyPage(2030, "Start Up"), m_values(values), m_names(std::move(entryNames)) {
    auto* column = PageColumn(this);
    ui::GroupBox* group = AddGroupBox(0, "Startup Options");
    auto* inner = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    inner->Add(AddCheckBox(kRemember, "Skip Login Dialog"));
    inner->Add(AddCheckBox(kAutoLogin, "Logged In State"));
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    row->Add(AddCheckBox(kAutoConnect, "Auto Connect"));
    row->Add(AddCombo(kEntries), 1);
    inner->AddLayout(row);
    ui::SetLayoutOf(group, inner);
    column->Add(group);
    column->AddStretch();
}

bool CPageStartup::OnInitDialog() {
    // Holding a value in m_page also marks the page as initialised: OnCommand and Current both
    // test it.
    m_page = InitStartup(m_values, m_names);
    Check(*this, kRemember, m_page->remember);
    Check(*this, kAutoLogin, m_page->autoLogin);
    Check(*this, kAutoConnect, m_page->autoConnect);
    auto* list = Control<ui::ComboBox>(kEntries);
    // The rows follow m_page->entries, not m_names, because the selected index refers to that list
    // both here and in SelectEntry.
    for (const std::string& name : m_page->entries) {
        list->AddString(name);
    }
    list->SetCurSel(m_page->selected);
    EnableDlgItem(kAutoConnect, m_page->autoConnectEnabled);
    EnableDlgItem(kEntries, m_page->listEnabled);
    return true;
}

// Ticking "Auto Connect" updates m_page through the rule, and the list is then enabled or greyed
// to match. The test of m_page guards against a command that arrives before OnInitDialog, when
// there is no struct to change.
bool CPageStartup::OnCommand(int id) {
    if (id == kAutoConnect && m_page) {
        SetAutoConnect(*m_page, Checked(*this, kAutoConnect));
        EnableDlgItem(kEntries, m_page->listEnabled);
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

std::optional<StartupPage> CPageStartup::Current() const {
    if (!m_page) {
        return std::nullopt;
    }
    // Works on a copy, so asking for the current values leaves the page as it is. Starting from
    // m_page brings along what has no control value of its own, such as the entry names.
    StartupPage page = *m_page;
    page.remember = Checked(*this, kRemember);
    page.autoLogin = Checked(*this, kAutoLogin);
    // Goes through the rule instead of a plain assignment, so that dependent fields such as
    // listEnabled stay in step with the check box.
    SetAutoConnect(page, Checked(*this, kAutoConnect));
    SelectEntry(page, Control<ui::ComboBox>(kEntries)->GetCurSel());
    return page;
}

// --- Alarm ---

CPageAlarm::CPageAlarm(const ViewSettingsValues& values) : ui::PropertyPage(3005, "Alarm"), m_values(values) {
    auto* column = PageColumn(this);
    ui::GroupBox* group = AddGroupBox(0, "Alarm Settings");
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    row->Add(AddStatic(0, "Auto Rearm in "));
    row->Add(AddCombo(kRearm), 1);
    ui::SetLayoutOf(group, row);
    column->Add(group);
    column->AddStretch();
}

bool CPageAlarm::OnInitDialog() {
    auto* list = Control<ui::ComboBox>(kRearm);
    for (const AlarmChoice& choice : AlarmChoices()) {
        // The milliseconds travel with the row, but Current reports only the row index. The rows
        // must therefore stay in the order of AlarmChoices, which is also what the initial
        // selection counts on.
        list->AddString(choice.label, choice.valueMs);
    }
    list->SetCurSel(InitAlarm(m_values).selected);
    return true;
}

std::optional<AlarmPage> CPageAlarm::Current() const {
    if (!IsInitialised()) {
        return std::nullopt;
    }
    // The third row gives AlarmPage{2}; turning that index into a time is left to whoever applies
    // the page.
    return AlarmPage{Control<ui::ComboBox>(kRearm)->GetCurSel()};
}

// --- Video ---

CPageVideo::CPageVideo(const ViewSettingsValues& values) : ui::PropertyPage(102, "Video"), m_values(values) {
    auto* column = PageColumn(this);
    ui::GroupBox* group = AddGroupBox(0, "Live Video from Video Server");
    auto* inner = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    inner->Add(AddCheckBox(kBigFrames, "Maximum quality for Full Screen and Normal View"));
    inner->Add(AddStatic(0, "Recommended for LAN"));
    inner->Add(AddCheckBox(kDirectDraw, "Use Direct Draw"));
    inner->Add(AddStatic(0, "To get the best performance use High Color 16 bit"));
    inner->Add(AddCheckBox(kAspectRatio, "Maintain Aspect Ratio"));
    ui::SetLayoutOf(group, inner);
    column->Add(group);
    column->AddStretch();
}

bool CPageVideo::OnInitDialog() {
    const VideoPage page = InitVideo(m_values);
    Check(*this, kBigFrames, page.bigFrames);
    Check(*this, kDirectDraw, page.useDirectDraw);
    Check(*this, kAspectRatio, page.maintainAspectRatio);
    // The box keeps its tick when disabled, and Current still reads it, so a stored choice is
    // passed back unchanged.
    EnableDlgItem(kDirectDraw, page.directDrawEnabled);
    return true;
}

std::optional<VideoPage> CPageVideo::Current() const {
    if (!IsInitialised()) {
        return std::nullopt;
    }
    // directDrawEnabled is not filled in here and keeps the struct's default; only the three check
    // box values come from the operator.
    VideoPage page;
    page.bigFrames = Checked(*this, kBigFrames);
    page.useDirectDraw = Checked(*this, kDirectDraw);
    page.maintainAspectRatio = Checked(*this, kAspectRatio);
    return page;
}

// --- Display ---

CPageNotify::CPageNotify(const ViewSettingsValues& values)
    : ui::PropertyPage(2029, "Display"), m_values(values) {
    auto* column = PageColumn(this);
    ui::GroupBox* osd = AddGroupBox(0, "OnScreen Display");
    auto* grid = new ui::GridLayout;
    grid->Add(AddCheckBox(kRecNotify, "Recording ( REC )"), 0, 0, 1, 2);
    grid->Add(AddCheckBox(kAnchor, "Display On Screen Control Window"), 1, 0, 1, 2);
    grid->Add(AddCheckBox(kCameraNotify, "Camera Name"), 2, 0);
    grid->Add(AddCombo(kCameraPos), 2, 1);
    grid->Add(AddCheckBox(kDateTimeNotify, "Date/Time"), 3, 0);
    grid->Add(AddCombo(kDateTimePos), 3, 1);
    // Column 1 takes the spare width, so the position lists widen and the check boxes keep their
    // size.
    grid->SetColumnStretch(1, 1);
    ui::SetLayoutOf(osd, grid);
    column->Add(osd);
    column->Add(CheckGroup(*this, "Full Screen Mode", {{kDoubleClick, "Double click to FULL Screen"}}));
    column->AddStretch();
}

bool CPageNotify::OnInitDialog() {
    const DisplayPage page = InitDisplay(m_values);
    Check(*this, kRecNotify, page.recNotify);
    Check(*this, kAnchor, page.anchor);
    Check(*this, kCameraNotify, page.cameraNotify);
    Check(*this, kDateTimeNotify, page.dateTimeNotify);
    Check(*this, kDoubleClick, page.doubleClickFullScreen);
    // Both lists offer the same names and must be filled before SetCurSel below, which needs its
    // row to exist.
    for (int id : {kCameraPos, kDateTimePos}) {
        auto* box = Control<ui::ComboBox>(id);
        for (const char* name : kPositionNames) {
            box->AddString(name);
        }
    }
    Control<ui::ComboBox>(kCameraPos)->SetCurSel(page.cameraPos);
    Control<ui::ComboBox>(kDateTimePos)->SetCurSel(page.dateTimePos);
    return true;
}

std::optional<DisplayPage> CPageNotify::Current() const {
    if (!IsInitialised()) {
        return std::nullopt;
    }
    DisplayPage page;
    page.recNotify = Checked(*this, kRecNotify);
    page.anchor = Checked(*this, kAnchor);
    page.cameraNotify = Checked(*this, kCameraNotify);
    // The position is read whether or not its check box is ticked: with "Camera Name" off and the
    // third position chosen, the page reports false and 2, so the place is not lost while the text
    // is hidden. The date and time pair works the same way.
    page.cameraPos = Control<ui::ComboBox>(kCameraPos)->GetCurSel();
    page.dateTimeNotify = Checked(*this, kDateTimeNotify);
    page.dateTimePos = Control<ui::ComboBox>(kDateTimePos)->GetCurSel();
    page.doubleClickFullScreen = Checked(*this, kDoubleClick);
    return page;
}

// --- General ---

CPageGeneral::CPageGeneral(const ViewSettingsValues& values)
    : ui::PropertyPage(3037, "General"), m_values(values) {
    auto* column = PageColumn(this);
    column->Add(CheckGroup(*this, "OnScreen PTZ Control",
                           {{kReversePan, "Reverse Pan Direction"},
                            {kReverseTilt, "Reverse Tilt Direction"},
                            {kFullScreenPlayback, "Full Screen On Remote Playback"},
                            {kTouchScreen, "Touch Screen Mode"}}));
    column->AddStretch();
}

bool CPageGeneral::OnInitDialog() {
    // A further option needs a row in the constructor's list, a Check here and a line in Current.
    // Without the line in Current, OK would pass on the struct's default in place of the
    // operator's choice.
    const GeneralPage page = InitGeneral(m_values);
    Check(*this, kReversePan, page.reversePan);
    Check(*this, kReverseTilt, page.reverseTilt);
    Check(*this, kFullScreenPlayback, page.fullScreenOnRemotePlayback);
    Check(*this, kTouchScreen, page.touchScreen);
    return true;
}

std::optional<GeneralPage> CPageGeneral::Current() const {
    if (!IsInitialised()) {
        return std::nullopt;
    }
    GeneralPage page;
    page.reversePan = Checked(*this, kReversePan);
    page.reverseTilt = Checked(*this, kReverseTilt);
    page.fullScreenOnRemotePlayback = Checked(*this, kFullScreenPlayback);
    page.touchScreen = Checked(*this, kTouchScreen);
    return page;
}

// --- Appearance ---

CPageSkin::CPageSkin(const ViewSettingsValues& values, std::string settingsKey, std::string programFolder)
    : ui::PropertyPage(4007, "Appearance"), m_values(values), m_settingsKey(std::move(settingsKey)),
      m_programFolder(std::move(programFolder)) {
    auto* column = PageColumn(this);
    column->Add(CheckGroup(*this, "Manage Controls",
                           {{kAutoHideToolbar, "Auto-Hide Toolbar"},
                            {kAutoHideManagerBar, "Auto-Hide Manager Bar"},
                            {kAutoHideControlBar, "Auto-Hide Control Bar"},
                            {kMaintainRatio, "Maintain Ratio for Full Screen"}}));
    ui::GroupBox* group = AddGroupBox(0, "Select Program Interface");
    auto* grid = new ui::GridLayout;
    ui::Static* q5 = AddStatic(0, "Q5 is a default DVR Interface");
    ui::Static* q6 = AddStatic(
        0, "Q6 Interface offers multiple monitor support, advanced screen configuration, and much more");
    // Both texts are long; wrapping lets them break into lines instead of demanding a very wide
    // page.
    q5->SetWordWrap(true);
    q6->SetWordWrap(true);
    grid->Add(q5, 0, 0);
    // Aligned to the top so that the button stays level with the first line when the text beside
    // it wraps.
    grid->Add(AddButton(kSetQ5, "Set"), 0, 1, 1, 1, ui::Align::Top);
    grid->Add(q6, 1, 0);
    grid->Add(AddButton(kSetQ6, "Set"), 1, 1, 1, 1, ui::Align::Top);
    grid->SetColumnStretch(0, 1);
    ui::SetLayoutOf(group, grid);
    column->Add(group);
    column->AddStretch();
}

bool CPageSkin::OnInitDialog() {
    const AppearancePage page = InitAppearance(m_values);
    Check(*this, kAutoHideToolbar, page.autoHideToolbar);
    Check(*this, kAutoHideManagerBar, page.autoHideManagerBar);
    Check(*this, kAutoHideControlBar, page.autoHideControlBar);
    Check(*this, kMaintainRatio, page.maintainRatioForFullScreen);
    // A program that is not installed beside this one cannot be the default.
    using namespace interface_shortcuts;
    // Tests the same lookup that SetInterface uses, so a button is enabled only if its program was
    // found when the page opened.
    EnableDlgItem(kSetQ5, !InterfaceProgram(m_programFolder, kQ5Program).empty());
    EnableDlgItem(kSetQ6, !InterfaceProgram(m_programFolder, kQ6Program).empty());
    return true;
}

// The "Set" buttons take effect as soon as the question is answered. Their result is not part of
// Current, so Cancel in the dialog does not take it back.
bool CPageSkin::OnCommand(int id) {
    if (id == kSetQ5) {
        SetInterface(interface_shortcuts::kQ5Program, IDS_SET_Q5);
        return true;
    }
    if (id == kSetQ6) {
        SetInterface(interface_shortcuts::kQ6Program, IDS_SET_Q6);
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

// Asks first, then finds the program and makes it the default. questionId must belong to the same
// program, as nothing here checks that the two match.
void CPageSkin::SetInterface(const char* program, uint32_t questionId) {
    // No, Cancel and closing the box all count as a refusal; only Yes goes on.
    if (ui::MessageBox(this, ui::LoadString(questionId), ui::LoadString(IDS_DEFAULT_INTERFACE),
                       ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES) {
        return;
    }
    // Looked up again at the click, because the program may have been removed since OnInitDialog
    // enabled the button. An empty path ends the call without touching the default.
    const std::string target = interface_shortcuts::InterfaceProgram(m_programFolder, program);
    if (target.empty()) {
        return;
    }
    // The OEM name is read from the settings store at this moment, with kDefaultOemName as the
    // fallback.
    interface_shortcuts::SetDefaultInterface(
        target, RegGetString(m_settingsKey, "OEM Name", interface_shortcuts::kDefaultOemName));
}

std::optional<AppearancePage> CPageSkin::Current() const {
    if (!IsInitialised()) {
        return std::nullopt;
    }
    // Covers just the four check boxes; the choice of program interface has already been carried
    // out by SetInterface.
    AppearancePage page;
    page.autoHideToolbar = Checked(*this, kAutoHideToolbar);
    page.autoHideManagerBar = Checked(*this, kAutoHideManagerBar);
    page.autoHideControlBar = Checked(*this, kAutoHideControlBar);
    page.maintainRatioForFullScreen = Checked(*this, kMaintainRatio);
    return page;
}
