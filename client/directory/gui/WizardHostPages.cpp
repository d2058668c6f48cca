/*
 * Runs three wizard pages: the choice between one host and several, then the connection and
 * compression settings of a single host. The pages pass data through the sheet's State(), which
 * holds singleMode, the edit flag and workingHost. On the two settings pages, OnInitDialog fills
 * the controls from workingHost, ReadFields gathers them back into a plain struct, and ShowRules
 * enables or disables controls from the outcome of a rule function. Between those steps the
 * entered values live only in the controls. The connection page hands its values on when Next is
 * pressed, the compression page when Finish is pressed, so the connection step has to succeed
 * first.
 */
#include "ui/Layout.h"
#include "ui/Static.h"
#include "client/directory/gui/WizardHostPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "client/core/ProgramGlobals.h"
#include "client/directory/gui/ConnectionWizard.h"
#include "client/directory/gui/ControlValues.h"
#include "ui/ComboBox.h"
#include "ui/Edit.h"
#include "ui/SliderCtrl.h"
#include "ui/SpinCtrl.h"
#include "ui/ControlNotify.h"
#include "ui/MessageBox.h"

using namespace wizard;

namespace {

// Shown by CConnectionPage2::OnWizardNext, one text for each way StoreConnectionFields can refuse
// the input.
constexpr const char* kInvalidFields = "All fields must be entered with valid information.";
constexpr const char* kDuplicateHost = "Duplicate host name exists.";

} // namespace

// --- Page 0 ---

CConnectionPage1::CConnectionPage1(CConnectionWizard& sheet) : ui::PropertyPage(2054, "Connection Wizard"), m_sheet(sheet) {
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->Add(new ui::Static("Connect to one camera location or multiple camera locations.", this));
    layout->AddSpacing(12);
    layout->Add(AddRadio(kSingle, "Single Host Connection", true));
    layout->Add(AddRadio(kMultiple, "Multiple Host Connection", false));
    layout->AddStretch(1);
}

bool CConnectionPage1::OnInitDialog() {
    // The first two arguments are a range of ids that is cleared before the third is ticked, so
    // exactly one of the two choices is set when the page opens.
    CheckRadioButton(kSingle, kMultiple, kSingle);
    return true;
}

bool CConnectionPage1::OnSetActive() {
    // Only Next is offered, because no page comes before this one.
    m_sheet.SetWizardButtons(ui::PSWIZB_NEXT);
    return true;
}

int CConnectionPage1::OnWizardNext() {
    // The choice is recorded before the jump, since later code reads the mode from State() and not
    // from these radio buttons.
    m_sheet.State().singleMode = IsDlgButtonChecked(kSingle) == ui::BST_CHECKED;
    // The return value is the id of the page to open, not a step count. 111 is the id
    // CConnectionPage2 passes to its base constructor, so changing it there means changing it here
    // too.
    return m_sheet.State().singleMode ? 111 : 2051;
}

// --- Page 1 ---

CConnectionPage2::CConnectionPage2(CConnectionWizard& sheet)
    : ui::PropertyPage(111, "Single Host Connection - Step 1 of 2"), m_sheet(sheet) {
    SetHeader("Connection Information", "Enter the specific connection information to particular Host location.");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* names = new ui::FormLayout;
    names->AddRow("Connection Name", AddEdit(kName, static_cast<int>(kMaxName)));
    layout->AddLayout(names);

    auto* kind = new ui::GroupBox("", this);
    auto* kindGrid = new ui::GridLayout(kind);
    // The two radio buttons span both grid columns; the options below them sit side by side, with
    // the port box next to the tick box that asks for a specific port.
    kindGrid->Add(AddRadio(kModem, "Modem to Modem ( non Internet )", true), 0, 0, 1, 2);
    kindGrid->Add(AddRadio(kTcpIp, "Internet, TCP/IP, LAN, WAN", false), 1, 0, 1, 2);
    kindGrid->Add(AddCheckBox(kDynamicIP, "Dynamic IP Address"), 2, 0);
    kindGrid->Add(AddCheckBox(kHolePunching, "Bypass Router Port Forwarding"), 2, 1);
    kindGrid->Add(AddCheckBox(kUserPort, "Use specific IP Port"), 3, 0);
    kindGrid->Add(AddEdit(kPort, static_cast<int>(kMaxPortText)), 3, 1);
    layout->Add(kind);

    auto* login = new ui::FormLayout;
    login->AddRow("Access Number", AddEdit(kPhone, static_cast<int>(kMaxPhone)));
    login->AddRow("Login Name", AddEdit(kLogin, static_cast<int>(kMaxLogin)));
    ui::Edit* password = AddEdit(kPassword, static_cast<int>(kMaxPassword));
    password->SetPasswordMode(true);
    login->AddRow("Password", password);
    layout->AddLayout(login);
    layout->AddStretch(1);
}

bool CConnectionPage2::OnInitDialog() {
    // The values come from workingHost for new and edited hosts alike, so this page needs no
    // separate path for edit mode.
    const HostConnectionFields f = LoadConnectionFields(m_sheet.State().workingHost);
    SetDlgItemText(kName, f.name);
    SetDlgItemText(kLogin, f.login);
    SetDlgItemText(kPassword, f.password);
    SetDlgItemText(kPhone, f.phone);
    CheckRadioButton(kModem, kTcpIp, f.tcpIp ? kTcpIp : kModem);
    CheckDlgButton(kDynamicIP, f.dynamicIP ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kUserPort, f.userPort ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kHolePunching, f.holePunching ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    SetDlgItemText(kPort, f.portText);
    // Has to come last: ShowRules reads the controls back, so calling it before they are filled
    // would apply the rules to blank values.
    ShowRules();
    return true;
}

HostConnectionFields CConnectionPage2::ReadFields() const {
    HostConnectionFields f;
    f.name = GetDlgItemText(kName);
    f.phone = GetDlgItemText(kPhone);
    f.login = GetDlgItemText(kLogin);
    f.password = GetDlgItemText(kPassword);
    // One flag stands for the radio pair. If kTcpIp is not ticked the host counts as a modem
    // connection, so kModem itself is not read.
    f.tcpIp = IsDlgButtonChecked(kTcpIp) == ui::BST_CHECKED;
    f.dynamicIP = IsDlgButtonChecked(kDynamicIP) == ui::BST_CHECKED;
    f.userPort = IsDlgButtonChecked(kUserPort) == ui::BST_CHECKED;
    f.portText = GetDlgItemText(kPort);
    f.holePunching = IsDlgButtonChecked(kHolePunching) == ui::BST_CHECKED;
    return f;
}

// Reads the page, lets ApplyConnectionRules work on that copy, then shows the result. The rules
// may change f.holePunching, which is why that box is written back; it is the only value returned
// to the controls, so a rule that altered another field would also need a line here.
void CConnectionPage2::ShowRules() {
    HostConnectionFields f = ReadFields();
    const HostConnectionEnables e = ApplyConnectionRules(f, m_sheet.State().edit);
    CheckDlgButton(kHolePunching, f.holePunching ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    EnableDlgItem(kDynamicIP, e.dynamicIP);
    EnableDlgItem(kUserPort, e.userPort);
    EnableDlgItem(kPort, e.portBox);
    EnableDlgItem(kHolePunching, e.holePunching);
    // The name becomes read-only instead of disabled, so its text can still be selected and
    // copied.
    Control<ui::Edit>(kName)->SetReadOnly(e.nameReadOnly);
}

bool CConnectionPage2::OnCommand(int id) {
    switch (id) {
    // These are the controls whose change reruns the rules. A new control that influences
    // ApplyConnectionRules needs a case here, or the enabled states go stale until the next listed
    // click.
    case kModem:
    case kTcpIp:
    case kDynamicIP:
    case kUserPort:
        ShowRules();
        return true;
    default:
        return ui::PropertyPage::OnCommand(id);
    }
}

bool CConnectionPage2::OnSetActive() {
    // The | binds tighter than ?:, so edit mode gets Next alone and a new host gets Back and Next.
    m_sheet.SetWizardButtons(m_sheet.State().edit ? ui::PSWIZB_NEXT : ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    // Set again here so that the mode is right even when the wizard reaches this page without
    // passing through CConnectionPage1::OnWizardNext.
    m_sheet.State().singleMode = true;
    return true;
}

// Validates and stores in one call. Either failure shows its message and returns -1, which keeps
// the user on this page with the typed text intact; 0 moves on to the next page in order.
int CConnectionPage2::OnWizardNext() {
    switch (StoreConnectionFields(ReadFields(), m_sheet.State().edit, m_sheet.Directory(), m_sheet.State().workingHost)) {
    case HostCheck::MissingField:
        ui::MessageBox(this, kInvalidFields, g_strProductName, ui::MB_ICONEXCLAMATION);
        return -1;
    case HostCheck::DuplicateName:
        ui::MessageBox(this, kDuplicateHost, g_strProductName, ui::MB_ICONEXCLAMATION);
        return -1;
    case HostCheck::Ok:
        break;
    }
    return 0;
}

// --- Page 2 ---

CConnectionPage3::CConnectionPage3(CConnectionWizard& sheet)
    : ui::PropertyPage(112, "Single Host Connection - Step 2 of 2"), m_sheet(sheet) {
    SetHeader("Compression settings", "Depending on bandwidth, greater picture quality may decrease frame rate.");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);

    auto* quality = new ui::GroupBox("Picture Quality", this);
    auto* qualityGrid = new ui::GridLayout(quality);
    // The slider spans all three columns, so the captions beneath line up with it: Min and Modem
    // in column 0 at the left end, DSL in column 1 at the middle, Max and LAN in column 2 at the
    // right end.
    qualityGrid->Add(AddSlider(kQuality, kQualityMin, kQualityMax), 0, 0, 1, 3);
    qualityGrid->Add(new ui::Static("Min", quality), 1, 0, 1, 1, ui::Align::Left);
    qualityGrid->Add(new ui::Static("Max", quality), 1, 2, 1, 1, ui::Align::Right);
    qualityGrid->Add(new ui::Static("Modem", quality), 2, 0, 1, 1, ui::Align::Left);
    qualityGrid->Add(new ui::Static("DSL", quality), 2, 1, 1, 1, ui::Align::Centre);
    qualityGrid->Add(new ui::Static("LAN", quality), 2, 2, 1, 1, ui::Align::Right);
    layout->Add(quality);

    auto* codec = new ui::FormLayout;
    codec->AddRow("Compressionn", AddCombo(kCodec));
    codec->AddRow("Key Frame Rate", AddSpin(kKeyFrame, kKeyFrameMin, kKeyFrameMax));
    layout->AddLayout(codec);
    auto* note = new ui::Static("NOTE: Suggested quality to speed settings. \nAdjust to suit your needs.", this);
    note->SetWordWrap(true);
    layout->Add(note);

    auto* options = new ui::GridLayout;
    options->Add(AddCheckBox(kCircHost, "Circular Host"), 0, 0);
    options->Add(AddCheckBox(kReceiveAudio, "Receive Audio"), 1, 0);
    options->Add(AddCheckBox(kSendAudio, "Send Audio"), 1, 1);
    options->Add(AddCheckBox(kCallMe, "Audio Call-Back"), 2, 0);
    options->Add(AddEdit(kCallMePhone, 99), 2, 1);
    layout->AddLayout(options);

    auto* line = new ui::GroupBox("Line Correction Protocol", this);
    auto* lineBox = new ui::BoxLayout(ui::BoxLayout::Direction::Column, line);
    auto* lineNote =
        new ui::Static("Added protocol ONLY to be used when having problems staying connected", line);
    lineNote->SetWordWrap(true);
    lineBox->Add(lineNote);
    lineBox->Add(AddCheckBox(kLineCorrection, "Line Correction Protocol"));
    layout->Add(line);

    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    buttons->AddStretch(1);
    buttons->Add(AddButton(kDefault, "Default"));
    layout->AddLayout(buttons);
    layout->AddStretch(1);
}

// Writes a whole set of fields to the controls, for both the first display and the Default button.
// It does not touch enabled states, so callers follow it with ShowRules.
void CConnectionPage3::ShowFields(const CompressionFields& f) {
    // Item 0 is the Motion JPEG entry added in OnInitDialog. Another codec value gives -1, which
    // leaves the list with no selection.
    const int codecItem = f.codec == kFourCCMjpg ? 0 : -1;
    Control<ui::ComboBox>(kCodec)->SetCurSel(codecItem);
    Control<ui::SliderCtrl>(kQuality)->SetPos(f.quality);
    Control<ui::SpinCtrl>(kKeyFrame)->SetPos(f.keyFrame);
    CheckDlgButton(kCircHost, f.circHost ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kReceiveAudio, f.receiveAudio ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kSendAudio, f.sendAudio ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kLineCorrection, f.lineCorrection ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kCallMe, f.callMe ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    SetDlgItemText(kCallMePhone, f.callMePhone);
}

CompressionFields CConnectionPage3::ReadFields() const {
    CompressionFields f;
    const int item = Control<ui::ComboBox>(kCodec)->GetCurSel();
    // The codec is the item data stored with the list entry, not its position. With no selection
    // GetCurSel gives -1, and the codec is reported as 0 without asking for the data of a missing
    // item.
    f.codec = item >= 0 ? static_cast<uint32_t>(Control<ui::ComboBox>(kCodec)->GetItemData(item)) : 0;
    f.quality = Control<ui::SliderCtrl>(kQuality)->GetPos();
    f.keyFrame = Control<ui::SpinCtrl>(kKeyFrame)->GetPos();
    f.circHost = IsDlgButtonChecked(kCircHost) == ui::BST_CHECKED;
    f.receiveAudio = IsDlgButtonChecked(kReceiveAudio) == ui::BST_CHECKED;
    f.sendAudio = IsDlgButtonChecked(kSendAudio) == ui::BST_CHECKED;
    f.lineCorrection = IsDlgButtonChecked(kLineCorrection) == ui::BST_CHECKED;
    f.callMe = IsDlgButtonChecked(kCallMe) == ui::BST_CHECKED;
    f.callMePhone = GetDlgItemText(kCallMePhone);
    return f;
}

bool CConnectionPage3::OnInitDialog() {
    // The list is emptied and filled before ShowFields runs, because selecting item 0 needs that
    // item to exist.
    Control<ui::ComboBox>(kCodec)->ResetContent();
    Control<ui::ComboBox>(kCodec)->AddString("Motion JPEG", kFourCCMjpg);
    const CompressionFields f = InitCompressionFields(m_sheet.State().workingHost, m_sheet.State().edit);
    ShowFields(f);
    // The box appears only if the loaded fields already have the option set. A hidden box starts
    // unticked, and ReadFields still reads it, so the option then stays off.
    ShowDlgItem(kCircHost, f.circHost);
    ShowRules();
    return true;
}

// The outcome depends on the current controls and on workingHost, so it must be worked out again
// when either changes. Both audio directions follow a single flag.
void CConnectionPage3::ShowRules() {
    const CompressionEnables e = CompressionRules(ReadFields(), m_sheet.State().workingHost);
    EnableDlgItem(kKeyFrame, e.keyFrame);
    EnableDlgItem(kReceiveAudio, e.audio);
    EnableDlgItem(kSendAudio, e.audio);
}

bool CConnectionPage3::OnSetActive() {
    // Repeated on each activation because the user may have gone back and changed the connection
    // settings, while OnInitDialog does not run again.
    ShowRules();
    m_sheet.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    return true;
}

bool CConnectionPage3::OnCommand(int id) {
    if (id == kDefault) {
        // Starting from the current controls, not an empty struct, keeps whatever
        // ApplyCompressionDefaults leaves alone as the user entered it.
        CompressionFields f = ReadFields();
        ApplyCompressionDefaults(f, m_sheet.State().workingHost);
        ShowFields(f);
        // Called directly, because selecting a list item from code does not send CBN_SELCHANGE,
        // the notification that otherwise leads here.
        ShowRules();
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

void CConnectionPage3::OnNotify(int id, int code) {
    if (id == kCodec && code == ui::CBN_SELCHANGE) {
        ShowRules();
    }
}

bool CConnectionPage3::OnWizardFinish() {
    // The point where this page's values leave the controls. FinishHost receives them with the
    // shared state, which carries the connection step's results, and the directory. Returning true
    // lets the wizard close.
    FinishHost(m_sheet.State(), ReadFields(), m_sheet.Directory());
    return true;
}
