// The gallery of the layer's controls, built the way product windows build
// theirs: through the ui wrappers and layouts only, with texts from the string
// table, once with the program's texts and once with a language file whose
// texts are twice as long. Each window is saved to gallery/ for a person to
// look at, and no text may be clipped.
#include "ui/Bitmap.h"
#include "ui/ControlMap.h"
#include "ui/ControlNotify.h"
#include "ui/Dialog.h"
#include "ui/Layout.h"
#include "ui/ListBox.h"
#include "ui/ListCtrl.h"
#include "ui/OwnerDrawCtrl.h"
#include "ui/PromptText.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"
#include "ui/StatusBar.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/TrackingToolTip.h"
#include "ui/TreeCtrl.h"
#include "ui/tests/GalleryShots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The gallery's texts, by string id.
enum : uint32_t {
    // The ids count up from 64001 in step with the numbers written out in kTexts, so kTextOk is
    // 64022 in both. An id inserted in the middle shifts each one after it; the numbers in kTexts
    // must then move along, or controls show their neighbour's text.
    kTextCaption = 64001,
    kTextHost,
    kTextQuality,
    kTextAddress,
    kTextRecord,
    kTextConnection,
    kTextTcp,
    kTextModem,
    kTextPeer,
    kTextBrightness,
    kTextRows,
    kTextCameras,
    kTextDay,
    kTextTime,
    kTextCalendar,
    kTextProgress,
    kTextBusy,
    kTextSnapshot,
    kTextLow,
    kTextHigh,
    kTextNote,
    kTextOk,
    kTextCancel,
    kTextSheet,
    kTextGeneral,
    kTextVideo,
    kTextWizard,
    kTextWelcome,
    kTextStepTitle,
    kTextStepSubtitle,
    kTextReady,
    kTextSpeed,
    kTextPlayTip,
};
// Command ids double as string ids: the entries 774, 773 and 32782 at the end of kTexts hold the
// status prompt and the tip of these three commands.
constexpr int kCmdPlay = 774;
constexpr int kCmdStop = 773;
constexpr int kCmdSnapshot = 32782;

// One "id, tab, text" entry per line, as StringTable::Load reads it. In the command entries "\\n"
// is a backslash and an n, not a line end, so the entry stays on one line. Keep format conversions
// such as %d out of these texts: doubling a text would double its conversions too, and a
// translation should keep those of its default.
const char* const kTexts = "64001\tEvery control of the layer\n"
                           "64002\tHost name:\n"
                           "64003\tPicture quality:\n"
                           "64004\tAddress or phone number:\n"
                           "64005\tRecord on connect\n"
                           "64006\tConnection\n"
                           "64007\tTCP/IP\n"
                           "64008\tModem\n"
                           "64009\tPeer to peer\n"
                           "64010\tBrightness:\n"
                           "64011\tFirst row:\n"
                           "64012\tCameras:\n"
                           "64013\tDay:\n"
                           "64014\tTime of day:\n"
                           "64015\tRecorded days:\n"
                           "64016\tScanning:\n"
                           "64017\tWorking:\n"
                           "64018\tSnapshot\n"
                           "64019\tLow\n"
                           "64020\tHigh\n"
                           "64021\tRed marks the days with recorded video.\n"
                           "64022\tOK\n"
                           "64023\tCancel\n"
                           "64024\tSettings\n"
                           "64025\tGeneral\n"
                           "64026\tVideo\n"
                           "64027\tConnection Wizard\n"
                           "64028\tWelcome to the connection wizard\n"
                           "64029\tHost address\n"
                           "64030\tType the address of the host to connect to.\n"
                           "64031\tReady\n"
                           "64032\tPan speed:\n"
                           "774\tStart playing the recording\\nPlay\n"
                           "773\tStop playing\\nStop\n"
                           "32782\tCopy picture to the clipboard\\nSnapshot\n";

// Looks the text up at the moment of the call and hands back a string of its own. A window built
// before LoadTexts has run would therefore not get the gallery's texts.
std::string T(uint32_t id)
{
    return ui::LoadString(id);
}

// Loads the gallery's texts; long: a language file with each text twice.
void LoadTexts(bool longTexts)
{
    // The string table is shared by the whole program, so texts left by an earlier test are
    // dropped first. The defaults are then loaded in both runs, and the long texts are laid over
    // them as a language.
    ui::Strings().Clear();
    ui::Strings().Load(kTexts);
    if (!longTexts) {
        return;
    }
    std::string language;
    std::string table = kTexts;
    size_t start = 0;
    while (start < table.size()) {
        const size_t end = table.find('\n', start);
        const std::string line = table.substr(start, end - start);
        // A last line without a line end gives npos: substr then takes the rest of the table, and
        // start moves to the table's size, which ends the loop.
        start = end == std::string::npos ? table.size() : end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const std::string id = line.substr(0, tab);
        const std::string text = line.substr(tab + 1);
        // A "prompt\ntip" text (written with an escaped line end) doubles each half.
        const size_t split = text.find("\\n");
        // Without a separator split is npos and the prompt is the whole text, so "Low" becomes
        // "Low Low". With one, "Stop playing\\nStop" becomes "Stop playing Stop playing\\nStop
        // Stop". Doubling the text as a whole would put a second separator in it and mix the
        // prompt with the tip.
        const std::string prompt = text.substr(0, split);
        std::string doubled = prompt + " " + prompt;
        if (split != std::string::npos) {
            const std::string tip = text.substr(split + 2);
            doubled += "\\n" + tip + " " + tip;
        }
        language += id + "\t" + doubled + "\n";
    }
    ui::Strings().LoadLanguage(language);
}

// The name ends the picture files' names, so the second run does not overwrite the first run's
// pictures, and it is also the parameter's name in the test names. GoogleTest takes only letters,
// digits and underscores there, and each name must be unique.
const char* LanguageName(bool longTexts)
{
    return longTexts ? "long" : "default";
}

enum : int {
    // Ids by which the tests find the controls again through Control<T>(). The three radio buttons
    // stand in a row, 1006 to 1008, and the group is addressed by the first of them alone, so keep
    // them together and in this order.
    kEditHost = 1001,
    kComboQuality,
    kComboAddress,
    kCheckRecord,
    kGroupConnection,
    kRadioTcp,
    kRadioModem,
    kRadioPeer,
    kSliderBright,
    kScrollRows,
    kSpinCameras,
    kDateDay,
    kTimeDay,
    kCalendar,
    kProgressScan,
    kAnimation,
    kButtonSnapshot,
    kListHosts,
    kListCameras,
    kTreeGroups,
    kOwnerDrawn,
    kStaticNote,
};

// One dialog with a control of every kind the layer hands out.
class EveryControlDialog : public ui::Dialog {
public:
    // Raised by the paint handler of the owner-drawn control; above zero after the picture is
    // taken, it shows that the handler was reached.
    int paints = 0;
    std::vector<std::pair<int, int>> scrolls;

    // Builds two columns side by side: a form of labelled rows on the left, and the calendar,
    // lists, tree and buttons stacked on the right. All texts are read here, so the string table
    // must be filled before the dialog is constructed.
    EveryControlDialog() : ui::Dialog(9101)
    {
        SetWindowText(T(kTextCaption));
        auto* columns = new ui::BoxLayout(ui::BoxLayout::Direction::Row, this);

        auto* form = new ui::FormLayout;
        form->AddRow(T(kTextHost), AddEdit(kEditHost, 32));
        ui::ComboBox* quality = AddCombo(kComboQuality);
        quality->AddString(T(kTextLow), 10);
        quality->AddString(T(kTextHigh), 90);
        // Selects by the value stored with the item, not by position: 90 belongs to the second
        // entry, and the test expects that entry's text back.
        quality->SelectItemData(90);
        form->AddRow(T(kTextQuality), quality);
        ui::ComboBox* address = AddCombo(kComboAddress, true);
        address->AddString("192.168.100.20");
        // This address is not among the strings of the list, so the box has to show a text of its
        // own beside its entries.
        address->SetWindowText("10.1.2.3");
        form->AddRow(T(kTextAddress), address);
        form->AddRow(AddCheckBox(kCheckRecord, T(kTextRecord)));
        ui::GroupBox* group = AddGroupBox(kGroupConnection, T(kTextConnection));
        auto* radios = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
        radios->Add(AddRadio(kRadioTcp, T(kTextTcp), true));
        radios->Add(AddRadio(kRadioModem, T(kTextModem), false));
        radios->Add(AddRadio(kRadioPeer, T(kTextPeer), false));
        ui::SetLayoutOf(group, radios);
        // The buttons were added in the order TCP/IP, modem, peer. The test reads the same index
        // back through the same first id.
        SetRadioIndex(kRadioTcp, 1);
        form->AddRow(group);
        form->AddRow(T(kTextBrightness), AddSlider(kSliderBright, 0, 100));
        ui::ScrollBar* rows = AddScrollBar(kScrollRows, false);
        rows->SetScrollRange(0, 31);
        rows->SetPageSize(3);
        form->AddRow(T(kTextRows), rows);
        form->AddRow(T(kTextCameras), AddSpin(kSpinCameras, 1, 64));
        form->AddRow(T(kTextDay), AddDatePicker(kDateDay));
        form->AddRow(T(kTextTime), AddTimePicker(kTimeDay));
        ui::ProgressCtrl* progress = AddProgress(kProgressScan);
        progress->SetPos(60);
        form->AddRow(T(kTextProgress), progress);
        form->AddRow(T(kTextBusy), AddAnimation(kAnimation));
        columns->AddLayout(form, 1);

        auto* right = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
        right->Add(AddStatic(0, T(kTextCalendar)));
        ui::MonthCalCtrl* calendar = AddMonthCalendar(kCalendar);
        plat::SYSTEMTIME day{};
        day.wYear = 2024;
        day.wMonth = 6;
        day.wDay = 15;
        calendar->SetCurSel(day);
        // The same structure is used again with only the day changed: 15 June 2024 is selected and
        // 3 June 2024 is marked. Selection and mark fall on different days, so both can be seen in
        // the picture.
        day.wDay = 3;
        calendar->MarkDay(day, 0x0000FF);
        right->Add(calendar);
        ui::Static* note = AddStatic(kStaticNote, T(kTextNote));
        // Wrapping lets the sentence grow downwards when it is doubled, instead of needing one
        // very wide line.
        note->SetWordWrap(true);
        right->Add(note);
        ui::BitmapButton* snapshot = AddBitmapButton(kButtonSnapshot, T(kTextSnapshot),
                                                     ui::Bitmap::Filled(32, 24, 0x3060C0),
                                                     ui::Bitmap::Filled(32, 24, 0x204080));
        right->Add(snapshot, 0, ui::Align::Left);
        ui::ListBox* hosts = AddListBox(kListHosts);
        hosts->AddString("Store 1", 11);
        hosts->AddString("Store 2", 22);
        right->Add(hosts);
        ui::ListCtrl* cameras = AddListCtrl(kListCameras);
        cameras->InsertColumn(0, T(kTextCameras), ui::LVCFMT_LEFT, 120);
        cameras->InsertItem(0, "Yard", 0);
        right->Add(cameras);
        ui::TreeCtrl* tree = AddTree(kTreeGroups);
        tree->Expand(tree->InsertItem("Lobby group"), true);
        right->Add(tree);
        ui::OwnerDrawCtrl* drawn = new ui::OwnerDrawCtrl(this);
        SetControl(kOwnerDrawn, drawn);
        // The control has no text or items to take a size from, so it is given one; the handler
        // needs an area to be called for.
        drawn->SetPreferredSize(200, 24);
        drawn->SetPaintHandler([this](QPainter&, int, int) { ++paints; });
        right->Add(drawn);
        right->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, T(kTextOk)), AddButton(ui::kIdCancel, T(kTextCancel))}));
        columns->AddLayout(right);
        // Comes last, when each row and text is in place, since the size is taken from the
        // finished layout. A control added after this would not be counted in it.
        ui::FixSizeToLayout(this);
    }

protected:
    void OnScroll(int id, int code, int) override { scrolls.emplace_back(id, code); }
};

// One page of a sheet or wizard, laid out with a form.
class FormPage : public ui::PropertyPage {
public:
    // Uses four ids in a row from firstId, so pages need starting ids at least four apart; the
    // tests use 2001 and 2101. The caption is looked up here, once, and a later change of language
    // does not reach it.
    FormPage(uint32_t templateId, uint32_t caption, int firstId) : ui::PropertyPage(templateId, T(caption))
    {
        auto* form = new ui::FormLayout(this);
        form->AddRow(T(kTextHost), AddEdit(firstId, 64));
        form->AddRow(T(kTextSpeed), AddSlider(firstId + 1, 1, 8));
        form->AddRow(AddCheckBox(firstId + 2, T(kTextRecord)));
        ui::Static* note = AddStatic(firstId + 3, T(kTextNote));
        note->SetWordWrap(true);
        form->AddRow(note);
    }
};

// The parameter chooses the texts: false for the program's own, true for the doubled ones. Each
// test below runs once with either.
class WrapperGallery : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget, and the windows read their
        // texts while they are constructed, so both steps belong here and not after a window is
        // made.
        ui::test::StartApp();
        LoadTexts(GetParam());
    }
    void TearDown() override { ui::Strings().Clear(); }
};

// Would catch a control kind that cannot be made or filled through the
// wrappers, or a dialog whose layout clips a text when the texts grow.
TEST_P(WrapperGallery, DialogOfEveryControlKindFitsItsTexts)
{
    EveryControlDialog dialog;
    dialog.Create();
    ui::test::SaveShot(dialog, std::string("wrappers_every_control_") + LanguageName(GetParam()));
    EXPECT_EQ(ui::test::ClippedTexts(dialog), std::vector<std::string>{});
    EXPECT_GT(dialog.paints, 0) << "the owner-drawn control paints through its handler";
    // Reads back what the constructor chose by value, which shows that the choice survived
    // Create().
    EXPECT_EQ(dialog.Control<ui::ComboBox>(kComboQuality)->GetWindowText(), T(kTextHigh));
    EXPECT_EQ(dialog.GetRadioIndex(kRadioTcp), 1);
    // The constructor sets no tip on this button, so the check expects the button's text to serve
    // as its tip.
    EXPECT_EQ(dialog.Control<ui::BitmapButton>(kButtonSnapshot)->GetToolTip(), T(kTextSnapshot));
    // Nothing in the dialog starts the animation; it has to be playing by itself once the dialog
    // is up.
    EXPECT_TRUE(dialog.Control<ui::AnimateCtrl>(kAnimation)->IsPlaying());
    EXPECT_EQ(dialog.Control<ui::MonthCalCtrl>(kCalendar)->MarkedDays(), 1);
}

// Would catch a sheet or wizard whose tabs, header or pages clip their texts
// when the texts grow, or a wizard that cannot be walked.
TEST_P(WrapperGallery, PropertySheetAndWizardFitTheirTexts)
{
    const std::string language = LanguageName(GetParam());
    {
        // The sheet is given the addresses of pages that live on the stack. Declared after the
        // sheet, they are destroyed before it; the block ends all three before the wizard is
        // built.
        ui::PropertySheet sheet(T(kTextSheet));
        FormPage general(401, kTextGeneral, 2001);
        FormPage video(402, kTextVideo, 2101);
        sheet.AddPage(&general);
        sheet.AddPage(&video);
        sheet.Create();
        ui::test::SaveShot(sheet, "wrappers_sheet_" + language);
        EXPECT_EQ(ui::test::ClippedTexts(sheet), std::vector<std::string>{});
        sheet.PressButton(ui::PSBTN_CANCEL);
    }
    ui::PropertySheet wizard(T(kTextWizard));
    FormPage welcome(501, kTextWelcome, 3001);
    FormPage step(502, kTextStepTitle, 3101);
    // Only the second page gets a header with title and subtitle; the first is the welcome page,
    // pictured with the watermark. That is why both pages are shot and checked for clipping
    // separately.
    step.SetHeader(T(kTextStepTitle), T(kTextStepSubtitle));
    wizard.AddPage(&welcome);
    wizard.AddPage(&step);
    wizard.SetWizardMode();
    wizard.SetWatermark(ui::Bitmap::Filled(96, 160, 0x2050A0));
    wizard.SetHeaderPicture(ui::Bitmap::Filled(48, 48, 0x40A040));
    wizard.Create();
    ui::test::SaveShot(wizard, "wrappers_wizard_welcome_" + language);
    EXPECT_EQ(ui::test::ClippedTexts(wizard), std::vector<std::string>{});
    // A failure ends the test here, because the checks that follow would otherwise look at the
    // welcome page a second time. Pages count from 0, so the step page is 1.
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    ui::test::SaveShot(wizard, "wrappers_wizard_step_" + language);
    EXPECT_EQ(ui::test::ClippedTexts(wizard), std::vector<std::string>{});
    wizard.PressButton(ui::PSBTN_CANCEL);
}

// A frame-like window: a tool bar with tips, a drawn area with a tip that
// follows the pointer, and a status bar with parts and menu prompts.
class BarsDialog : public ui::Dialog {
public:
    ui::ToolBar* toolBar;
    ui::StatusBar* statusBar;
    ui::OwnerDrawCtrl* area;

    BarsDialog() : ui::Dialog(9102)
    {
        SetWindowText(T(kTextCaption));
        auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
        toolBar = new ui::ToolBar(this);
        toolBar->AddButton(kCmdPlay, ui::Bitmap::Filled(32, 32, 0x20A020), T(kTextOk));
        toolBar->AddButton(kCmdStop, ui::Bitmap::Filled(32, 32, 0xA02020), T(kTextCancel));
        toolBar->AddButton(kCmdSnapshot, ui::Bitmap::Filled(32, 32, 0x2020A0), T(kTextSnapshot));
        // Called once the buttons exist: it takes their tips from the string table by command id.
        // The play button then has the label "OK" but the tip "Play".
        toolBar->SetTipsFromStrings();
        layout->Add(toolBar);
        area = new ui::OwnerDrawCtrl(this);
        area->SetPreferredSize(360, 120);
        layout->Add(area, 1);
        statusBar = new ui::StatusBar(this);
        // The parts are made before texts are put in them. Part 0 shows the idle text or a
        // command's prompt, while parts 1 and 2 keep the texts set here.
        statusBar->SetParts({-1, 120, 60});
        statusBar->SetIdleText(T(kTextReady));
        statusBar->SetPaneText(1, T(kTextHost));
        statusBar->SetPaneText(2, T(kTextModem));
        statusBar->TrackToolBar(toolBar);
        layout->Add(statusBar);
        ui::FixSizeToLayout(this);
    }
};

// Would catch tool-bar tips or status prompts that take the wrong half of a
// "prompt\ntip" text, a prompt that stays after the pointer left, a tracking
// tip that does not follow the pointer, and bars that clip their texts.
TEST_P(WrapperGallery, BarsShowTipsAndPromptsAndFitTheirTexts)
{
    BarsDialog window;
    // Left of x = 50 the callback returns an empty text, further right the position itself, so the
    // checks below can tell from the text which position was used. The tip refers to the window's
    // area and, declared after the window, is destroyed before it.
    ui::TrackingToolTip tip(*window.area, [](int x, int) { return x < 50 ? std::string() : "x=" + std::to_string(x); });
    window.Create();
    ui::test::SaveShot(window, std::string("wrappers_bars_") + LanguageName(GetParam()));
    EXPECT_EQ(ui::test::ClippedTexts(window), std::vector<std::string>{});

    struct Case {
        int command;
        std::string tip;
        std::string prompt;
    };
    const ui::PromptText play = ui::CommandPrompt(kCmdPlay);
    const ui::PromptText snapshot = ui::CommandPrompt(kCmdSnapshot);
    for (const Case& c : {Case{kCmdPlay, play.tip, play.prompt}, Case{kCmdSnapshot, snapshot.tip, snapshot.prompt}}) {
        EXPECT_EQ(window.toolBar->GetButtonTip(c.command), c.tip);
        // The prompt is asked for directly, without moving a pointer over the tool bar.
        window.statusBar->ShowPrompt(c.command);
        EXPECT_EQ(window.statusBar->GetPaneText(0), c.prompt);
    }
    // The loop compares the bars with CommandPrompt itself and would pass even if that swapped the
    // halves, so the prompt is also held against fixed words. "recording Start" occurs only where
    // the doubled prompt joins: "...the recording Start playing...".
    EXPECT_NE(play.prompt.find(GetParam() ? "recording Start" : "Start playing"), std::string::npos);
    // Command 0 stands for no command, as when the pointer has left: part 0 goes back to the idle
    // text and part 1 must be untouched.
    window.statusBar->ShowPrompt(0);
    EXPECT_EQ(window.statusBar->GetPaneText(0), T(kTextReady));
    EXPECT_EQ(window.statusBar->GetPaneText(1), T(kTextHost));

    tip.TrackPosition(80, 10);
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.Text(), "x=80");
    const int firstX = tip.ScreenPosition().x();
    tip.TrackPosition(120, 10);
    // Only the difference is checked, since the place of the window on the screen is not fixed:
    // 120 - 80 = 40.
    EXPECT_EQ(tip.ScreenPosition().x() - firstX, 40) << "the tip moves with the pointer";
    tip.TrackPosition(20, 10);
    EXPECT_FALSE(tip.IsShown()) << "an empty text hides the tip";
}

// Bool() gives false and then true, and the function names the two runs "default" and "long" in
// the test list instead of by number.
INSTANTIATE_TEST_SUITE_P(Languages, WrapperGallery, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return LanguageName(info.param); });

} // namespace
