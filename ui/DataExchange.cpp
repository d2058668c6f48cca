/*
 * Carries one value per call between a member and the control with the given id, in the direction
 * m_save fixes at construction. Once Fail has set m_failed, the remaining calls of the same run do
 * nothing; members taken before that keep their new values, as nothing is rolled back. MinMax and
 * MaxChars test the value passed in, not the control, so they must come after the call that read
 * it.
 */
#include "ui/DataExchange.h"

#include "ui/ControlMap.h"
#include "ui/ControlNotify.h"
#include "ui/ListBox.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QProgressBar>

namespace ui {

DataExchange::DataExchange(ControlMap& controls, bool save, QWidget* messageOwner)
    : m_controls(controls), m_save(save), m_messageOwner(messageOwner)
{
}

// The flag is set first and does not depend on the control: an id without a control still fails
// the exchange and only skips the focus step.
void DataExchange::Fail(int id, const std::string& message)
{
    m_failed = true;
    MessageBox(m_messageOwner, message, {}, MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* control = m_controls.GetDlgItem(id)) {
        control->setFocus();
    }
}

void DataExchange::Text(int id, std::string& value)
{
    if (!Active()) {
        return;
    }
    if (m_save) {
        value = m_controls.GetDlgItemText(id);
    } else {
        m_controls.SetDlgItemText(id, value);
    }
}

// Shared by Int and UInt. An empty result tells them to leave the member alone, whether the
// exchange had already failed, the value was only shown, or the text did not parse.
std::optional<int64_t> DataExchange::ExchangeInt(int id, int64_t shown, bool isSigned)
{
    if (!Active()) {
        return std::nullopt;
    }
    if (!m_save) {
        m_controls.SetDlgItemInt(id, shown, isSigned);
        return std::nullopt;
    }
    // Needed to tell an entered 0 from text that is not a number, since both read as 0.
    bool ok = false;
    const int64_t read = m_controls.GetDlgItemInt(id, &ok, isSigned);
    if (!ok) {
        Fail(id, Strings().GetFormat(kIdsParseInt, "Please enter an integer."));
        return std::nullopt;
    }
    return read;
}

void DataExchange::Int(int id, int& value)
{
    if (const auto read = ExchangeInt(id, value, true)) {
        value = static_cast<int>(*read);
    }
}

void DataExchange::UInt(int id, uint32_t& value)
{
    if (const auto read = ExchangeInt(id, value, false)) {
        value = static_cast<uint32_t>(*read);
    }
}

void DataExchange::Check(int id, int& state)
{
    if (!Active()) {
        return;
    }
    if (m_save) {
        state = m_controls.IsDlgButtonChecked(id);
    } else {
        m_controls.CheckDlgButton(id, state);
    }
}

// Works through the int overload on a local state. When showing, or after a failure, the state
// comes back unchanged and checked gets its own value again; when saving, BST_INDETERMINATE ends
// up as false.
void DataExchange::Check(int id, bool& checked)
{
    int state = checked ? BST_CHECKED : BST_UNCHECKED;
    Check(id, state);
    checked = state == BST_CHECKED;
}

void DataExchange::Radio(int firstId, int& index)
{
    if (!Active()) {
        return;
    }
    if (m_save) {
        index = m_controls.GetRadioIndex(firstId);
    } else {
        m_controls.SetRadioIndex(firstId, index);
    }
}

void DataExchange::ComboIndex(int id, int& index)
{
    // An id without a combo box makes this a no-op that does not fail the exchange; ListIndex
    // treats a missing list box the same way.
    auto* combo = m_controls.Control<QComboBox>(id);
    if (!Active() || !combo) {
        return;
    }
    if (m_save) {
        index = combo->currentIndex();
    } else {
        combo->setCurrentIndex(index);
    }
}

void DataExchange::ComboText(int id, std::string& text)
{
    Text(id, text);
}

void DataExchange::ListIndex(int id, int& index)
{
    auto* list = m_controls.Control<ListBox>(id);
    if (!Active() || !list) {
        return;
    }
    if (m_save) {
        index = list->GetCurSel();
    } else {
        list->SetCurSel(index);
    }
}

// Takes whatever derives from QAbstractSlider, or a QProgressBar. For another kind of control or
// an unknown id both casts give null and value stays as it was.
void DataExchange::Position(int id, int& value)
{
    if (!Active()) {
        return;
    }
    QWidget* control = m_controls.GetDlgItem(id);
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        if (m_save) {
            value = slider->value();
        } else {
            slider->setValue(value);
        }
    } else if (auto* progress = qobject_cast<QProgressBar*>(control)) {
        if (m_save) {
            value = progress->value();
        } else {
            progress->setValue(value);
        }
    }
}

// Both bounds are inclusive: with 1 and 10, a value of 10 passes and 11 fails. Nothing is tested
// when showing, so a member outside the range can still be displayed.
void DataExchange::MinMax(int id, int value, int minimum, int maximum)
{
    if (!Active() || !m_save || (value >= minimum && value <= maximum)) {
        return;
    }
    Fail(id, FormatText(Strings().GetFormat(kIdsParseIntRange, "Please enter an integer between %1 and %2."),
                        {std::to_string(minimum), std::to_string(maximum)}));
}

// A size equal to the limit passes: with maxChars 8, size 8 is accepted and 9 fails.
void DataExchange::MaxChars(int id, const std::string& value, size_t maxChars)
{
    if (!Active() || !m_save || value.size() <= maxChars) {
        return;
    }
    Fail(id, FormatText(Strings().GetFormat(kIdsParseStringSize, "Please enter no more than %1 characters."),
                        {std::to_string(maxChars)}));
}

} // namespace ui
