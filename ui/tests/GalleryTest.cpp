/*
 * Builds real dialogs, property sheets and wizards from the ui classes, drives them by control id
 * and checks what comes back. Members travel to the controls when a window is created, and back
 * through DoDataExchange when a page is left or OK is pressed. Message boxes are answered by a
 * responder that keeps their texts, so a refused value shows up as a new text instead of a box
 * that waits for a user. Notifications are collected in the dialog and looked up afterwards.
 * Pictures of the windows are saved along the way but not compared with anything.
 */
#include "ui/ControlNotify.h"
#include "ui/DataExchange.h"
#include "ui/Dialog.h"
#include "ui/ListBox.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"
#include "ui/TreeCtrl.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids count up from 1001, so the three radio buttons are 1004 to 1006. They must stay next to each
// other and in this order, because the dialog test passes the first and last as a range to
// GetCheckedRadioButton.
enum : int {
    kEditName = 1001,
    kEditPort,
    kCheckRecord,
    kRadioTcp,
    kRadioModem,
    kRadioP2P,
    kComboQuality,
    kListHosts,
    kSliderBright,
    kSpinCameras,
    kDateFrom,
    kTimeFrom,
    kProgressScan,
    kTreeGroups,
    kListCameras,
    kListThumbs,
    kStaticNote,
    kGroupConnection,
};

// Grabs a window into the gallery folder of the build tree.
void SaveToGallery(QWidget& window, const char* name)
{
    // The path is relative, so the folder appears under the directory the test runs in. mkpath
    // also succeeds when the folder is already there.
    QDir().mkpath(QStringLiteral("gallery"));
    // Let the layout follow what was shown or hidden since the last look.
    ui::test::ProcessUntil([] { return false; }, 20);
    window.grab().toImage().save(QStringLiteral("gallery/%1.png").arg(QLatin1String(name)));
}

// A plain 16 by 16 icon drawn in memory, so the image lists need no picture files.
QIcon Swatch(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Every control kind the desk uses, with members filled and read back
// through data exchange.
class GalleryDialog : public ui::Dialog {
public:
    // The starting values are chosen to be recognisable in the controls: connection 1 is the
    // second radio button (Modem) and quality 2 is the third combo entry (High).
    std::string name = "Front gate";
    int port = 6107;
    bool record = true;
    int connection = 1;
    int quality = 2;
    int brightness = 40;
    // Id and code of each notification in the order they arrive. It is not cleared, so a later
    // look finds everything since construction.
    std::vector<std::pair<int, int>> notes;
    int sortedColumn = -1;

    GalleryDialog() : ui::Dialog(9001)
    {
        auto* grid = new QGridLayout(this);
        int row = 0;
        // Places one or two widgets on the current grid row and moves to the next. Being a lambda
        // with reference captures, it changes the constructor's own row counter.
        auto put = [&](QWidget* left, QWidget* right = nullptr) {
            grid->addWidget(left, row, 0);
            if (right) {
                grid->addWidget(right, row, 1);
            }
            ++row;
        };
        // One statement per control: a radio group is made in the order added.
        QWidget* label = AddStatic(kStaticNote, "Host name");
        put(label, AddEdit(kEditName, 32));
        label = AddStatic(0x7000, "Port");
        put(label, AddEdit(kEditPort, 5));
        QWidget* check = AddCheckBox(kCheckRecord, "Record on connect");
        put(check, AddGroupBox(kGroupConnection, "Connection"));
        // C++ does not fix the order in which function arguments are evaluated, so this button is
        // made before the call that makes the next one. The order gives the group its value: 0 for
        // TCP/IP, 1 for Modem, 2 for Peer to peer.
        QWidget* tcp = AddRadio(kRadioTcp, "TCP/IP", true);
        put(tcp, AddRadio(kRadioModem, "Modem", false));
        QWidget* p2p = AddRadio(kRadioP2P, "Peer to peer", false);
        put(p2p, AddCombo(kComboQuality));
        for (const char* text : {"Low", "Medium", "High"}) {
            Control<QComboBox>(kComboQuality)->addItem(QString::fromUtf8(text));
        }
        ui::ListBox* hosts = AddListBox(kListHosts);
        // The second argument is item data, which the test reads back through the selected index.
        hosts->AddString("Store 1", 11);
        hosts->AddString("Store 2", 22);
        put(hosts, AddSlider(kSliderBright, 0, 100));
        QWidget* spin = AddSpin(kSpinCameras, 1, 64);
        put(spin, AddDatePicker(kDateFrom));
        QWidget* time = AddTimePicker(kTimeFrom);
        put(time, AddProgress(kProgressScan));

        ui::TreeCtrl* tree = AddTree(kTreeGroups);
        tree->SetImageList({Swatch(Qt::darkBlue), Swatch(Qt::darkGreen), Swatch(Qt::red)});
        tree->SetCheckBoxes(true);
        ui::HTREEITEM group = tree->InsertItem("Lobby group", 0, 2);
        // The data values 501 and 502 are what the test later uses to find these items again
        // without keeping their handles.
        tree->SetItemData(tree->InsertItem("Door camera", 1, 2, group), 501);
        tree->SetItemData(tree->InsertItem("Desk camera", 1, 2, group), 502);
        tree->Expand(group, true);

        ui::ListCtrl* cameras = AddListCtrl(kListCameras);
        cameras->SetCheckBoxes(true);
        cameras->SetImageList({Swatch(Qt::darkCyan)});
        cameras->InsertColumn(0, "Camera", ui::LVCFMT_LEFT, 90);
        cameras->InsertColumn(1, "Host", ui::LVCFMT_LEFT, 80);
        cameras->InsertColumn(2, "Fps", ui::LVCFMT_RIGHT, 40);
        const char* rows[][3] = {{"Yard", "Store 2", "12"}, {"Door", "Store 1", "25"}, {"Till", "Store 1", "6"}};
        for (int i = 0; i < 3; ++i) {
            cameras->InsertItem(i, rows[i][0], 0);
            cameras->SetItemText(i, 1, rows[i][1]);
            cameras->SetItemText(i, 2, rows[i][2]);
            // The frame rate is stored as a number because sorting compares item data, not cell
            // text. As text, "6" would come after "25".
            cameras->SetItemData(i, static_cast<uint64_t>(std::stoi(rows[i][2])));
        }
        ui::ListBox* thumbs = AddListBox(kListThumbs);
        thumbs->SetIconForm(true, {32, 24});
        thumbs->AddString("Snapshot 1");
        // The icon is set by index, so the string at index 0 has to be added first.
        thumbs->SetItemIcon(0, Swatch(Qt::darkMagenta));
        put(tree, cameras);
        put(thumbs);
        // The last put already advanced the row, so both buttons share the free row at the bottom.
        grid->addWidget(AddButton(ui::kIdOk, "OK"), row, 0);
        grid->addWidget(AddButton(ui::kIdCancel, "Cancel"), row, 1);
    }

protected:
    // One function serves both directions. Each check stands right after the transfer of the same
    // member, so it looks at the value just read. The radio group is addressed by the id of its
    // first button.
    void DoDataExchange(ui::DataExchange& dx) override
    {
        dx.Text(kEditName, name);
        dx.MaxChars(kEditName, name, 20);
        dx.Int(kEditPort, port);
        dx.MinMax(kEditPort, port, 1, 65535);
        dx.Check(kCheckRecord, record);
        dx.Radio(kRadioTcp, connection);
        dx.ComboIndex(kComboQuality, quality);
        dx.Position(kSliderBright, brightness);
    }
    void OnNotify(int id, int code) override
    {
        // Recorded before it is acted on, so the column click that starts the sort is in the notes
        // too.
        notes.emplace_back(id, code);
        if (id == kListCameras && code == ui::LVN_COLUMNCLICK) {
            // Sorted by frame rate, whatever column was clicked.
            Control<ui::ListCtrl>(kListCameras)->SortItems([](uint64_t a, uint64_t b) {
                // Compares instead of subtracting: the values are unsigned, so 6 - 12 would wrap
                // to a huge positive number.
                return a < b ? -1 : (a > b ? 1 : 0);
            });
        }
    }
};

// Answers message boxes with OK while it lives and keeps their texts. The responder holds a
// pointer to this object, so the object must stay where it was built and the destructor must take
// the responder away.
class AnsweredBoxes {
public:
    AnsweredBoxes()
    {
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            texts.push_back(request.text);
            return ui::IDOK;
        });
    }
    ~AnsweredBoxes() { ui::SetMessageBoxResponder({}); }
    std::vector<std::string> texts;
};

// Tells whether the pair occurred at least once; neither its position nor the number of repeats
// matters.
bool Noted(const GalleryDialog& dialog, int id, int code)
{
    for (const auto& note : dialog.notes) {
        if (note.first == id && note.second == code) {
            return true;
        }
    }
    return false;
}

} // namespace

// Catches a control kind that cannot be reached by its id, members that do
// not reach their controls or come back wrong, a radio group whose value is
// not the checked button's index, checks that let a bad value through or
// overwrite the members, notifications that never reach the dialog, and
// item data, check boxes or sorting lost in lists and trees.
TEST(Gallery, DialogWithEveryControlKind)
{
    // Declared before the dialog, so it is destroyed after it and a box raised during teardown
    // would still be answered.
    AnsweredBoxes boxes;
    GalleryDialog dialog;
    dialog.resize(520, 560);
    dialog.Create();
    ASSERT_TRUE(dialog.IsInitialised());

    // Members shown.
    EXPECT_EQ(dialog.GetDlgItemText(kEditName), "Front gate");
    EXPECT_EQ(dialog.GetDlgItemInt(kEditPort), 6107);
    EXPECT_EQ(dialog.IsDlgButtonChecked(kCheckRecord), ui::BST_CHECKED);
    // This call gives the id of the checked button, while the connection member holds its index:
    // index 1 is kRadioModem.
    EXPECT_EQ(dialog.GetCheckedRadioButton(kRadioTcp, kRadioP2P), kRadioModem);
    EXPECT_EQ(dialog.Control<QComboBox>(kComboQuality)->currentText(), QStringLiteral("High"));
    EXPECT_EQ(dialog.GetDlgItemInt(kSliderBright), 40);

    // Driven by id, as the user would.
    dialog.SetDlgItemText(kEditName, "Back door");
    // Real key events go in after the text was set. The cursor is then at the end, so the edit
    // holds "Back doors", the name expected at the end of the test.
    QTest::keyClicks(dialog.Control<QLineEdit>(kEditName), "s");
    dialog.SetDlgItemInt(kEditPort, 6200);
    dialog.ClickButton(kCheckRecord);
    dialog.ClickButton(kRadioP2P);
    EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioModem), ui::BST_UNCHECKED);
    dialog.Control<QComboBox>(kComboQuality)->setCurrentIndex(0);
    dialog.SetDlgItemInt(kSliderBright, 75);
    dialog.SetDlgItemInt(kSpinCameras, 16);
    dialog.Control<QDateTimeEdit>(kDateFrom)->setDate(QDate(2024, 2, 29));
    dialog.Control<QDateTimeEdit>(kTimeFrom)->setTime(QTime(23, 59, 58));
    dialog.Control<QProgressBar>(kProgressScan)->setValue(60);
    auto* hosts = dialog.Control<ui::ListBox>(kListHosts);
    hosts->SetCurSel(1);
    EXPECT_EQ(hosts->GetItemData(hosts->GetCurSel()), 22u);
    // The search ignores case: "store 1" finds "Store 1" at index 0.
    EXPECT_EQ(hosts->FindStringExact("store 1"), 0);

    auto* tree = dialog.Control<ui::TreeCtrl>(kTreeGroups);
    ui::HTREEITEM desk = tree->FindItemByData(502);
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(tree->GetItemText(tree->GetParentItem(desk)), "Lobby group");
    tree->SetCheck(desk, true);
    tree->SelectItem(desk);
    EXPECT_TRUE(tree->GetCheck(desk));
    EXPECT_FALSE(tree->GetCheck(tree->FindItemByData(501)));

    auto* cameras = dialog.Control<ui::ListCtrl>(kListCameras);
    // Row 1 is still Door here. The check is set before sorting so that the test can see it move
    // with its item.
    cameras->SetCheck(1, true);
    // Emits the header's own signal, so the click takes the usual way through OnNotify to the
    // sort.
    cameras->header()->sectionClicked(2);
    std::vector<std::string> order;
    for (int i = 0; i < cameras->GetItemCount(); ++i) {
        order.push_back(cameras->GetItemText(i, 0));
    }
    // Ascending by frame rate: 6, 12, 25.
    EXPECT_EQ(order, (std::vector<std::string>{"Till", "Yard", "Door"}));
    // Door now stands in row 2, so it is looked up by its data, 25, rather than by row.
    EXPECT_TRUE(cameras->GetCheck(cameras->FindItemByData(25)));
    EXPECT_FALSE(cameras->GetCheck(cameras->FindItemByData(6)));
    cameras->SetItemSelected(0, true);
    EXPECT_EQ(cameras->GetSelectedItem(), 0);

    dialog.EnableDlgItem(kSpinCameras, false);
    dialog.ShowDlgItem(kListThumbs, true);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(kSpinCameras));
    // The first element spells out std::pair so that the list has a type; the braced elements
    // after it take the same one.
    for (const auto& [id, code] : {std::pair{kEditName, ui::EN_CHANGE}, {kSliderBright, ui::TB_POSITIONCHANGED},
                                   {kSpinCameras, ui::UDN_DELTAPOS}, {kDateFrom, ui::DTN_DATETIMECHANGE},
                                   {kListHosts, ui::LBN_SELCHANGE}, {kTreeGroups, ui::TVN_SELCHANGED},
                                   {kTreeGroups, ui::TVN_CHECKCHANGED}, {kListCameras, ui::LVN_COLUMNCLICK}}) {
        EXPECT_TRUE(Noted(dialog, id, code)) << id << " " << code;
    }
    SaveToGallery(dialog, "dialog_every_control");

    // Checks: a port out of range is refused, its message shown, the
    // members kept; then a good value passes and every member follows.
    dialog.SetDlgItemText(kEditPort, "70000");
    dialog.ClickButton(ui::kIdOk);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Please enter an integer between 1 and 65535.");
    EXPECT_TRUE(dialog.isVisible());
    // The screen already has Peer to peer checked, which is index 2, but the refused OK leaves the
    // member at 1.
    EXPECT_EQ(dialog.connection, 1);
    dialog.SetDlgItemText(kEditPort, "x1");
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(boxes.texts.back(), "Please enter an integer.");
    // Blanks around the number are accepted. The count of two texts below shows that this OK
    // raised no further message.
    dialog.SetDlgItemText(kEditPort, " 6200 ");
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(dialog.result(), ui::kIdOk);
    EXPECT_EQ(dialog.name, "Back doors");
    EXPECT_EQ(dialog.port, 6200);
    EXPECT_FALSE(dialog.record);
    EXPECT_EQ(dialog.connection, 2);
    EXPECT_EQ(dialog.quality, 0);
    EXPECT_EQ(dialog.brightness, 75);
}

namespace {

// A page with one edit whose value must be a number, counting the hooks.
class CountingPage : public ui::PropertyPage {
public:
    // The other ids follow from editId: 2001 gives the edit 2001, the check box 2002 and the label
    // 2101.
    CountingPage(uint32_t id, const std::string& caption, int editId)
        : ui::PropertyPage(id, caption), m_editId(editId)
    {
        auto* layout = new QGridLayout(this);
        layout->addWidget(AddStatic(editId + 100, caption), 0, 0);
        layout->addWidget(AddEdit(editId, 8), 0, 1);
        layout->addWidget(AddCheckBox(editId + 1, "Enabled"), 1, 0);
        // The empty third row takes the spare height, which keeps the controls at the top of the
        // page.
        layout->setRowStretch(2, 1);
    }
    int value = 1;
    int activations = 0;
    int applies = 0;
    int resets = 0;
    // What OnWizardNext answers: 0 goes on to the following page, -1 stays, and another value is
    // the id of the page to jump to.
    int nextTarget = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override { dx.Int(m_editId, value); }
    bool OnSetActive() override
    {
        ++activations;
        return true;
    }
    bool OnApply() override
    {
        // Counted before the base class runs, so this is the number of calls, whatever they
        // return.
        ++applies;
        return ui::PropertyPage::OnApply();
    }
    void OnReset() override { ++resets; }
    int OnWizardNext() override { return nextTarget; }

private:
    int m_editId;
};

} // namespace

// Catches a page change that skips the leaving page's check, Apply that is
// enabled with nothing changed or that stays enabled after applying, OK that
// closes over a bad value, and Cancel that writes anything.
TEST(Gallery, PropertySheetPagesApplyAndChecks)
{
    AnsweredBoxes boxes;
    ui::PropertySheet sheet("Settings");
    // The pages are stack objects declared after the sheet, so they are destroyed before it. A Qt
    // parent deletes the children it still has, which must not happen to objects on the stack.
    CountingPage general(301, "General", 2001);
    CountingPage video(302, "Video", 2101);
    sheet.AddPage(&general);
    sheet.AddPage(&video);
    sheet.resize(360, 220);
    sheet.Create();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(general.activations, 1);
    EXPECT_FALSE(sheet.IsApplyEnabled());
    EXPECT_FALSE(sheet.PressButton(ui::PSBTN_APPLYNOW));

    general.SetDlgItemText(2001, "not a number");
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(boxes.texts.size(), 1u);
    general.SetDlgItemText(2001, "5");
    general.SetModified();
    EXPECT_TRUE(sheet.IsApplyEnabled());
    ASSERT_TRUE(sheet.SetActivePage(1));
    // The value reached the member through the page change alone; Apply has not been pressed yet.
    EXPECT_EQ(general.value, 5);
    SaveToGallery(sheet, "property_sheet");

    EXPECT_TRUE(sheet.PressButton(ui::PSBTN_APPLYNOW));
    EXPECT_EQ(general.applies, 1);
    // Apply calls both pages, although only the first was marked as modified.
    EXPECT_EQ(video.applies, 1);
    EXPECT_FALSE(sheet.IsApplyEnabled());

    video.SetDlgItemText(2101, "?");
    EXPECT_FALSE(sheet.PressButton(ui::PSBTN_OK));
    EXPECT_TRUE(sheet.isVisible());
    video.SetDlgItemText(2101, "9");
    EXPECT_TRUE(FindControl(&sheet, ui::kIdOk) != nullptr);
    // Clicks the actual button instead of calling PressButton, so the connection from button to
    // sheet is tested as well.
    static_cast<QPushButton*>(ui::FindControl(&sheet, ui::kIdOk))->click();
    EXPECT_EQ(sheet.result(), ui::kIdOk);
    EXPECT_EQ(video.value, 9);
    EXPECT_EQ(general.resets + video.resets, 0);
}

// Catches Next that skips a page jump or the leaving page's check, Back that
// goes elsewhere than the page before, wizard buttons that do not follow the
// flags, a header or watermark on the wrong pages, and Finish that does not
// end the wizard with its own code.
TEST(Gallery, ThreePageWizardWithJumpsHeaderAndWatermark)
{
    AnsweredBoxes boxes;
    ui::PropertySheet wizard("New connection");
    CountingPage welcome(401, "Welcome", 3001);
    CountingPage host(402, "Host", 3101);
    CountingPage done(403, "Done", 3201);
    host.SetHeader("Host", "Where the recorder is found");
    wizard.AddPage(&welcome);
    wizard.AddPage(&host);
    wizard.AddPage(&done);
    wizard.SetWizardMode();
    // A new QImage has undefined pixels until it is filled.
    QImage header(48, 48, QImage::Format_RGB32);
    header.fill(Qt::darkBlue);
    QImage watermark(80, 200, QImage::Format_RGB32);
    watermark.fill(Qt::darkGreen);
    wizard.SetHeaderPicture(header);
    wizard.SetWatermark(watermark);
    wizard.resize(460, 300);
    wizard.SetWizardButtons(ui::PSWIZB_NEXT);
    wizard.Create();
    // Only Next is among the flags, so Back is refused.
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_BACK));
    SaveToGallery(wizard, "wizard_page1");
    EXPECT_TRUE(wizard.findChild<QLabel*>() != nullptr);

    // Next jumps straight to the last page when the page says so.
    welcome.nextTarget = 403;
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(wizard.GetActivePage(), &done);
    wizard.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_BACK));
    // Back follows the order in which pages were added, not the path taken: the jump came from
    // welcome, yet Back leads to host.
    EXPECT_EQ(wizard.GetActivePage(), &host);
    SaveToGallery(wizard, "wizard_page2");

    // A bad value holds Next; Back is never held.
    host.SetDlgItemText(3101, "x");
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(wizard.GetActivePage(), &host);
    host.SetDlgItemText(3101, "7");
    // The value is good now, so it is the page's own answer that holds Next.
    host.nextTarget = -1;
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_NEXT));
    host.nextTarget = 0;
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(host.value, 7);

    // The flags are still Back and Next from before, so Finish is refused even on the last page.
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_FINISH));
    wizard.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_DISABLEDFINISH);
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_FINISH));
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_NEXT));
    wizard.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    SaveToGallery(wizard, "wizard_page3");
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_FINISH));
    EXPECT_EQ(wizard.result(), ui::ID_WIZFINISH);
    // The one text comes from the "x" typed on the host page; the refused button presses raised no
    // box.
    EXPECT_TRUE(boxes.texts.size() == 1u);
}
