/*
 * Creates a window's controls, keeps them by id and lets the window read and steer them through
 * that id. The Add methods build a control, register it through SetControl and, where it has
 * something to report, connect its Qt signals to lambdas that call OnCommand, OnNotify or OnScroll
 * with the id. Those three do nothing here. Radio buttons are also listed in m_radioGroups under
 * the id of their group's first button, which is what the index calls work from. The free
 * functions at the end store the id on the object itself, where the command state pass finds it as
 * well.
 */
#include "ui/ControlMap.h"

#include "ui/ControlNotify.h"
#include "ui/ListBox.h"
#include "ui/ScrollNotices.h"
#include "ui/ListCtrl.h"
#include "ui/TreeCtrl.h"

#include <QCalendarWidget>
#include <QLineEdit>

#include <charconv>

namespace ui {

namespace {

constexpr const char* kIdProperty = "kxControlId";

// Accepts blanks around the number, one leading plus and then digits up to the end, within 32
// bits. " +12 " gives 12, "12a" fails because parsing stops at the a, and "4294967295" passes only
// when isSigned is false.
bool ParseInt(const std::string& text, bool isSigned, int64_t& value)
{
    // Leading and trailing blanks are allowed, as in the product's edits.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (!isSigned && *begin == '-') {
        return false;
    }
    // std::from_chars takes a minus sign but no plus, so the plus is skipped by hand.
    if (*begin == '+') {
        ++begin;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc{} || ptr != end) {
        return false;
    }
    // Parsing fills 64 bits, so the 32-bit limits have to be checked separately.
    return isSigned ? value >= INT32_MIN && value <= INT32_MAX : value >= 0 && value <= UINT32_MAX;
}

} // namespace

// m_receiver is the context object of the connections made below. Qt cuts them when it is
// destroyed along with the map, so no lambda is left calling a dead this while the controls live
// on with their owner.
ControlMap::ControlMap(QWidget* owner) : m_owner(owner), m_receiver(std::make_unique<QObject>()) {}

ControlMap::~ControlMap() = default;

// control must not be null. An id used before now leads to the new control; the former widget is
// not deleted here. Id 12 gives the object name "ctl12".
void ControlMap::SetControl(int id, QWidget* control)
{
    SetControlId(control, id);
    control->setObjectName(QStringLiteral("ctl%1").arg(id));
    m_controls[id] = control;
}

// Callers pass the result straight to qobject_cast, which takes null, so an unknown id falls
// through their chains of casts without a check of its own.
QWidget* ControlMap::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// The first Qt kind that matches supplies the text. A spin box answers with its text as displayed,
// prefix and suffix included, and a date or time picker takes the same branch. An unknown id or a
// control of another kind gives an empty string.
std::string ControlMap::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return combo->currentText().toStdString();
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        return spin->text().toStdString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title().toStdString();
    }
    return {};
}

void ControlMap::SetDlgItemText(int id, const std::string& text)
{
    QWidget* control = GetDlgItem(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* ours = dynamic_cast<ComboBox*>(control)) {
        // A ComboBox is a QComboBox too, so it must be tested before the plain Qt branch to get
        // its own SetWindowText.
        ours->SetWindowText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable()) {
            combo->setEditText(value);
        } else {
            // findText gives -1 when no entry has this text, and that clears the selection.
            combo->setCurrentIndex(combo->findText(value));
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        // Text that is not a number becomes 0, and the spin box then holds the value within its
        // range.
        spin->setValue(value.toInt());
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(value);
    }
}

// Spin boxes and sliders give their number directly, so isSigned matters only for controls read
// through their text. A failure returns 0 just as a real 0 does; translated tells the two apart.
int64_t ControlMap::GetDlgItemInt(int id, bool* translated, bool isSigned) const
{
    QWidget* control = GetDlgItem(id);
    int64_t value = 0;
    bool ok = true;
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        value = spin->value();
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        value = slider->value();
    } else {
        ok = control != nullptr && ParseInt(GetDlgItemText(id), isSigned, value);
    }
    if (translated) {
        *translated = ok;
    }
    return ok ? value : 0;
}

void ControlMap::SetDlgItemInt(int id, int64_t value, bool isSigned)
{
    QWidget* control = GetDlgItem(id);
    if (!isSigned) {
        // Wraps a negative number into the unsigned range: -1 is written to a text control as
        // 4294967295.
        value = static_cast<uint32_t>(value);
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(static_cast<int>(value));
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        slider->setValue(static_cast<int>(value));
    } else {
        SetDlgItemText(id, std::to_string(value));
    }
}

int ControlMap::IsDlgButtonChecked(int id) const
{
    // A check box is a QAbstractButton as well, but isChecked cannot report the indeterminate
    // state, so it is tried first.
    if (auto* check = Control<QCheckBox>(id)) {
        switch (check->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    if (auto* button = Control<QAbstractButton>(id)) {
        return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    return BST_UNCHECKED;
}

// Sets the state without a click, so the clicked connections stay quiet and no OnCommand follows.
// A button that is not a check box has two states, and BST_INDETERMINATE unchecks it.
void ControlMap::CheckDlgButton(int id, int state)
{
    if (auto* check = Control<QCheckBox>(id)) {
        check->setCheckState(state == BST_CHECKED         ? Qt::Checked
                             : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                          : Qt::Unchecked);
    } else if (auto* button = Control<QAbstractButton>(id)) {
        if (state == BST_CHECKED) {
            button->setChecked(true);
        } else {
            // An auto-exclusive radio button will not uncheck itself.
            const bool exclusive = button->autoExclusive();
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(exclusive);
        }
    }
}

// Goes through the registered controls rather than the numbers, so gaps in the range do no harm
// and other kinds of control inside it are left alone. A checkId that matches no radio button in
// the range clears them all.
void ControlMap::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (const auto& [id, control] : m_controls) {
        if (id >= firstId && id <= lastId && qobject_cast<QRadioButton*>(control)) {
            CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

// 0 means that no radio button in the range is checked.
int ControlMap::GetCheckedRadioButton(int firstId, int lastId) const
{
    for (const auto& [id, control] : m_controls) {
        auto* radio = qobject_cast<QRadioButton*>(control);
        if (id >= firstId && id <= lastId && radio && radio->isChecked()) {
            return id;
        }
    }
    return 0;
}

// Turns the checked button into its place in the group: with 101, 102 and 103 added in that order
// and 102 checked, the result is 1. An unknown group and a group with nothing checked both give
// -1.
int ControlMap::GetRadioIndex(int firstId) const
{
    const auto group = m_radioGroups.find(firstId);
    if (group == m_radioGroups.end()) {
        return -1;
    }
    for (size_t i = 0; i < group->second.size(); ++i) {
        if (IsDlgButtonChecked(group->second[i]) == BST_CHECKED) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Every member is written, which keeps at most one checked; an index outside the group, such as
// -1, clears it.
void ControlMap::SetRadioIndex(int firstId, int index)
{
    const auto group = m_radioGroups.find(firstId);
    if (group == m_radioGroups.end()) {
        return;
    }
    for (size_t i = 0; i < group->second.size(); ++i) {
        CheckDlgButton(group->second[i], static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED);
    }
}

bool ControlMap::EnableDlgItem(int id, bool enable)
{
    QWidget* control = GetDlgItem(id);
    if (!control) {
        return false;
    }
    control->setEnabled(enable);
    return true;
}

// Qt also reports a control as disabled while a parent is disabled, so this can be false after
// EnableDlgItem turned the control on.
bool ControlMap::IsDlgItemEnabled(int id) const
{
    const QWidget* control = GetDlgItem(id);
    return control && control->isEnabled();
}

bool ControlMap::ShowDlgItem(int id, bool show)
{
    QWidget* control = GetDlgItem(id);
    if (!control) {
        return false;
    }
    control->setVisible(show);
    return true;
}

Button* ControlMap::AddButton(int id, const std::string& text)
{
    auto* button = new Button(text, m_owner);
    SetControl(id, button);
    if (id == kIdOk) {
        button->setDefault(true);
    }
    QObject::connect(button, &QPushButton::clicked, m_receiver.get(), [this, id] { OnCommand(id); });
    return button;
}

BitmapButton* ControlMap::AddBitmapButton(int id, const std::string& caption, const Bitmap& normal,
                                          const Bitmap& pressed, const Bitmap& disabled)
{
    auto* button = new BitmapButton(m_owner);
    button->SetWindowText(caption);
    button->LoadBitmaps(normal, pressed, disabled);
    SetControl(id, button);
    QObject::connect(button, &QPushButton::clicked, m_receiver.get(), [this, id] { OnCommand(id); });
    return button;
}

Edit* ControlMap::AddEdit(int id, int maxLength)
{
    auto* edit = new Edit(m_owner);
    // A maxLength of 0 or less leaves the edit's own limit in place.
    if (maxLength > 0) {
        edit->SetLimitText(maxLength);
    }
    SetControl(id, edit);
    // textEdited comes from the user's editing, not from setText, so SetDlgItemText raises no
    // EN_CHANGE.
    QObject::connect(edit, &QLineEdit::textEdited, m_receiver.get(), [this, id] { OnNotify(id, EN_CHANGE); });
    // editingFinished also comes when Return is pressed, so EN_KILLFOCUS can arrive while the edit
    // still has the focus.
    QObject::connect(edit, &QLineEdit::editingFinished, m_receiver.get(), [this, id] { OnNotify(id, EN_KILLFOCUS); });
    return edit;
}

Static* ControlMap::AddStatic(int id, const std::string& text)
{
    auto* label = new Static(text, m_owner);
    SetControl(id, label);
    return label;
}

GroupBox* ControlMap::AddGroupBox(int id, const std::string& text)
{
    auto* group = new GroupBox(text, m_owner);
    SetControl(id, group);
    return group;
}

CheckBox* ControlMap::AddCheckBox(int id, const std::string& text, bool threeState)
{
    auto* check = new CheckBox(text, m_owner);
    check->setTristate(threeState);
    SetControl(id, check);
    // clicked rather than a state signal, so CheckDlgButton does not come back as a command.
    QObject::connect(check, &QCheckBox::clicked, m_receiver.get(), [this, id] { OnCommand(id); });
    return check;
}

RadioButton* ControlMap::AddRadio(int id, const std::string& text, bool groupStart)
{
    auto* radio = new RadioButton(text, m_owner);
    // Groups are ours, not the parent's: two groups may share a parent.
    radio->setAutoExclusive(false);
    SetControl(id, radio);
    // 0 stands for no group opened yet, so the first radio button starts one even without
    // groupStart. Adding 101 (start), 102, 201 (start) and 202 gives group 101 with 101 and 102,
    // and group 201 with 201 and 202.
    if (groupStart || m_openRadioGroup == 0) {
        m_openRadioGroup = id;
    }
    m_radioGroups[m_openRadioGroup].push_back(id);
    // Copied for the lambda, because m_openRadioGroup moves on when the next group starts.
    const int group = m_openRadioGroup;
    // With auto-exclusion off, Qt neither clears the other buttons nor stops a click from
    // unchecking a checked one. SetRadioIndex puts both right, and does so before OnCommand so
    // that the owner reads the new choice.
    QObject::connect(radio, &QRadioButton::clicked, m_receiver.get(), [this, id, group] {
        const auto& members = m_radioGroups[group];
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i] == id) {
                SetRadioIndex(group, static_cast<int>(i));
            }
        }
        OnCommand(id);
    });
    return radio;
}

ComboBox* ControlMap::AddCombo(int id, bool editable)
{
    auto* combo = new ComboBox(editable, m_owner);
    SetControl(id, combo);
    // activated comes from the user's choice, not from setCurrentIndex, and also when the entry
    // already selected is picked again.
    QObject::connect(combo, &QComboBox::activated, m_receiver.get(), [this, id] { OnNotify(id, CBN_SELCHANGE); });
    if (QLineEdit* edit = combo->lineEdit()) {
        // Typing only: the owner setting the text raises no notice.
        QObject::connect(edit, &QLineEdit::textEdited, m_receiver.get(), [this, id] { OnNotify(id, CBN_EDITCHANGE); });
    }
    return combo;
}

ListBox* ControlMap::AddListBox(int id)
{
    auto* list = new ListBox(m_owner);
    SetControl(id, list);
    // Unlike the combo box's activated, Qt sends currentRowChanged for changes made by code as
    // well.
    QObject::connect(list, &QListWidget::currentRowChanged, m_receiver.get(), [this, id] { OnNotify(id, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, m_receiver.get(), [this, id] { OnNotify(id, LBN_DBLCLK); });
    return list;
}

SliderCtrl* ControlMap::AddSlider(int id, int minimum, int maximum, bool vertical)
{
    auto* slider = new SliderCtrl(vertical, m_owner);
    slider->SetRange(minimum, maximum);
    SetControl(id, slider);
    // Connected after SetRange, so a value moved by the new range raises no notice. Later changes
    // from code, as through SetDlgItemInt, do raise one.
    QObject::connect(slider, &QSlider::valueChanged, m_receiver.get(), [this, id] { OnNotify(id, TB_POSITIONCHANGED); });
    ConnectScrollNotices(*slider, m_receiver.get(), [this, id](int code, int position) { OnScroll(id, code, position); });
    return slider;
}

ScrollBar* ControlMap::AddScrollBar(int id, bool vertical)
{
    auto* bar = new ScrollBar(vertical, m_owner);
    SetControl(id, bar);
    ConnectScrollNotices(*bar, m_receiver.get(), [this, id](int code, int position) { OnScroll(id, code, position); });
    return bar;
}

SpinCtrl* ControlMap::AddSpin(int id, int minimum, int maximum)
{
    auto* spin = new SpinCtrl(m_owner);
    spin->SetRange(minimum, maximum);
    SetControl(id, spin);
    // As with the slider, the range is set before connecting, while a value later changed by code
    // is reported.
    QObject::connect(spin, &QSpinBox::valueChanged, m_receiver.get(), [this, id] { OnNotify(id, UDN_DELTAPOS); });
    return spin;
}

// Shared by the date and time pickers. The picker must not be null; dateTimeChanged covers a
// change of either part, so both kinds need just this one connection.
DateTimeCtrl* ControlMap::AddDateTime(int id, DateTimeCtrl* picker)
{
    SetControl(id, picker);
    QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, m_receiver.get(),
                     [this, id] { OnNotify(id, DTN_DATETIMECHANGE); });
    return picker;
}

DateTimeCtrl* ControlMap::AddDatePicker(int id)
{
    return AddDateTime(id, new DateTimeCtrl(DateTimeCtrl::Kind::Date, m_owner));
}

DateTimeCtrl* ControlMap::AddTimePicker(int id)
{
    return AddDateTime(id, new DateTimeCtrl(DateTimeCtrl::Kind::Time, m_owner));
}

MonthCalCtrl* ControlMap::AddMonthCalendar(int id)
{
    auto* calendar = new MonthCalCtrl(m_owner);
    SetControl(id, calendar);
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, m_receiver.get(),
                     [this, id] { OnNotify(id, MCN_SELCHANGE); });
    QObject::connect(calendar, &QCalendarWidget::activated, m_receiver.get(), [this, id] { OnNotify(id, MCN_SELECT); });
    // A double click sends activated as well as clicked, so the owner may get MCN_SELECT more than
    // once for it.
    QObject::connect(calendar, &QCalendarWidget::clicked, m_receiver.get(), [this, id] { OnNotify(id, MCN_SELECT); });
    return calendar;
}

ProgressCtrl* ControlMap::AddProgress(int id, int minimum, int maximum)
{
    auto* progress = new ProgressCtrl(m_owner);
    progress->SetRange(minimum, maximum);
    SetControl(id, progress);
    return progress;
}

AnimateCtrl* ControlMap::AddAnimation(int id)
{
    auto* animation = new AnimateCtrl(m_owner);
    SetControl(id, animation);
    animation->Play();
    return animation;
}

TreeCtrl* ControlMap::AddTree(int id)
{
    auto* tree = new TreeCtrl(m_owner);
    SetControl(id, tree);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, m_receiver.get(), [this, id] { OnNotify(id, TVN_SELCHANGED); });
    QObject::connect(tree, &QTreeWidget::itemChanged, m_receiver.get(), [this, id] { OnNotify(id, TVN_CHECKCHANGED); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, m_receiver.get(), [this, id] { OnNotify(id, NM_DBLCLK); });
    return tree;
}

ListCtrl* ControlMap::AddListCtrl(int id)
{
    auto* list = new ListCtrl(m_owner);
    SetControl(id, list);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, m_receiver.get(),
                     [this, id] { OnNotify(id, LVN_ITEMCHANGED); });
    // A change of selection and a change to an item arrive under the same code, so the owner has
    // to look at the list to tell them apart.
    QObject::connect(list, &QTreeWidget::itemChanged, m_receiver.get(), [this, id] { OnNotify(id, LVN_ITEMCHANGED); });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, m_receiver.get(), [this, id] { OnNotify(id, NM_DBLCLK); });
    // The column's index is dropped here; OnNotify carries just the control id and the code.
    list->OnColumnClick([this, id](int) { OnNotify(id, LVN_COLUMNCLICK); });
    return list;
}

void ControlMap::GotoDlgCtrl(int id)
{
    QWidget* control = GetDlgItem(id);
    if (!control) {
        return;
    }
    control->setFocus(Qt::TabFocusReason);
    // Selects the old text, so that typing replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    }
}

bool ControlMap::SetDlgItemToolTip(int id, const std::string& text)
{
    QWidget* control = GetDlgItem(id);
    if (!control) {
        return false;
    }
    control->setToolTip(QString::fromStdString(text));
    return true;
}

// click() emits clicked, so a connected button reaches OnCommand by the same path as a user's
// click, and a disabled one does nothing. An id without a button goes to OnCommand directly, so a
// command needs no control to run.
void ControlMap::ClickButton(int id)
{
    if (auto* button = Control<QAbstractButton>(id)) {
        button->click();
    } else {
        OnCommand(id);
    }
}

bool ControlMap::OnCommand(int)
{
    return false;
}

void ControlMap::OnNotify(int, int) {}

void ControlMap::OnScroll(int, int, int) {}

// Looks below root and not at root itself; with duplicate ids the first child found wins. id
// should not be 0, since that would match the first child that has no id.
QWidget* FindControl(QWidget* root, int id)
{
    if (root == nullptr) {
        return nullptr;
    }
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (ControlIdOf(child) == id) {
            return child;
        }
    }
    return nullptr;
}

// 0 covers both a null object and one that was given no id, which is why 0 cannot serve as a real
// control id.
int ControlIdOf(const QObject* object)
{
    const QVariant value = object ? object->property(kIdProperty) : QVariant();
    return value.isValid() ? value.toInt() : 0;
}

// Kept as a dynamic property, which QObject offers, so widgets and actions are handled alike.
// object must not be null.
void SetControlId(QObject* object, int id)
{
    object->setProperty(kIdProperty, id);
}

} // namespace ui
