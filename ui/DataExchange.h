#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace ui {

class ControlMap;

// Texts of the validation messages, replaceable by a language file under the
// ids the class library gives them.
inline constexpr uint32_t kIdsParseInt = 0xF110;
inline constexpr uint32_t kIdsParseIntRange = 0xF111;
inline constexpr uint32_t kIdsParseStringSize = 0xF113;

// Moves values between a dialog's controls and its members, both ways
// (a dialog's DoDataExchange): with save false the controls show the
// members; with save true the members take the controls' values and the
// checks run. The first failed check shows its message, gives its control
// the focus and fails the exchange; later calls then do nothing, so the
// members keep what they had.
class DataExchange {
public:
    DataExchange(ControlMap& controls, bool save, QWidget* messageOwner);

    bool IsSaving() const { return m_save; }
    bool Failed() const { return m_failed; }

    void Text(int id, std::string& value);
    void Int(int id, int& value);
    void UInt(int id, uint32_t& value);
    // Check box state (BST_*).
    void Check(int id, int& state);
    void Check(int id, bool& checked);
    // Index of the checked radio button in the group that starts at firstId.
    void Radio(int firstId, int& index);
    // Combo box and list box selection by index (-1: none), combo text.
    void ComboIndex(int id, int& index);
    void ComboText(int id, std::string& text);
    void ListIndex(int id, int& index);
    // Slider and progress position.
    void Position(int id, int& value);

    // Checks, after the exchange of the same control.
    void MinMax(int id, int value, int minimum, int maximum);
    void MaxChars(int id, const std::string& value, size_t maxChars);

private:
    bool Active() const { return !m_failed; }
    // Shows shown, or returns the control's number (nothing when not saving
    // or the text is not a number, which fails the exchange).
    std::optional<int64_t> ExchangeInt(int id, int64_t shown, bool isSigned);
    void Fail(int id, const std::string& message);

    ControlMap& m_controls;
    bool m_save;
    QWidget* m_messageOwner;
    bool m_failed = false;
};

} // namespace ui
