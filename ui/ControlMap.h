#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace ui {

class ListBox;
class ListCtrl;
class TreeCtrl;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The controls of a dialog or dialog bar by the product's control ids, which
// stay their handles: code and tests reach every control by its id. The Add
// functions create a control of each kind under the owner widget (the caller
// lays it out) and route its notifications to OnCommand (buttons) and
// OnNotify (everything else, with the codes of ControlNotify.h).
//
// A radio group starts with the radio button added with groupStart and takes
// every radio button added after it until the next group starts; its value is
// the index of the checked button in the group, -1 when none is.
class ControlMap {
public:
    explicit ControlMap(QWidget* owner);
    virtual ~ControlMap() = default;

    ControlMap(const ControlMap&) = delete;
    ControlMap& operator=(const ControlMap&) = delete;

    void SetControl(int id, QWidget* control);
    QWidget* GetDlgItem(int id) const;
    // dynamic_cast: the layer's own control classes carry no meta-object.
    template <class T> T* Control(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }

    // Text of a label, edit, button, combo box, spin box or date field.
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    // The control's text as a decimal number (a spin box's or slider's value).
    // translated is false, and 0 returned, when the text is not a number in range.
    int64_t GetDlgItemInt(int id, bool* translated = nullptr, bool isSigned = true) const;
    void SetDlgItemInt(int id, int64_t value, bool isSigned = true);

    // Check boxes and radio buttons (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
    int IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, int state);
    // Checks checkId and clears every other radio button with an id in [firstId, lastId].
    void CheckRadioButton(int firstId, int lastId, int checkId);
    // The checked radio button with an id in [firstId, lastId], or 0.
    int GetCheckedRadioButton(int firstId, int lastId) const;
    // The index of the checked button in the group that starts at firstId, or -1.
    int GetRadioIndex(int firstId) const;
    void SetRadioIndex(int firstId, int index);

    bool EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    bool ShowDlgItem(int id, bool show);

    QPushButton* AddButton(int id, const std::string& text);
    QLineEdit* AddEdit(int id, int maxLength);
    QLabel* AddStatic(int id, const std::string& text);
    QGroupBox* AddGroupBox(int id, const std::string& text);
    QCheckBox* AddCheckBox(int id, const std::string& text, bool threeState = false);
    QRadioButton* AddRadio(int id, const std::string& text, bool groupStart);
    QComboBox* AddCombo(int id, bool editable = false);
    ListBox* AddListBox(int id);
    QSlider* AddSlider(int id, int minimum, int maximum);
    QSpinBox* AddSpin(int id, int minimum, int maximum);
    QDateTimeEdit* AddDatePicker(int id);
    QDateTimeEdit* AddTimePicker(int id);
    QProgressBar* AddProgress(int id, int minimum = 0, int maximum = 100);
    TreeCtrl* AddTree(int id);
    ListCtrl* AddListCtrl(int id);

    // Presses the button with this id as the user would (tests use it too).
    void ClickButton(int id);

    // Every registered control, by id (the command-state pass walks them).
    const std::map<int, QWidget*>& Controls() const { return m_controls; }

protected:
    // A button was pressed; true when handled.
    virtual bool OnCommand(int id);
    // Any other control changed (codes of ControlNotify.h).
    virtual void OnNotify(int id, int code);

private:
    QDateTimeEdit* AddDateTime(int id, QDateTimeEdit* picker);

    QWidget* m_owner;
    std::map<int, QWidget*> m_controls;
    // Radio groups: the first button's id -> the ids of the group, in order.
    std::map<int, std::vector<int>> m_radioGroups;
    int m_openRadioGroup = 0;
};

// Finds a control registered under this id anywhere below root.
QWidget* FindControl(QWidget* root, int id);
// The control id of a widget or action, or 0.
int ControlIdOf(const QObject* object);
// Gives a widget or action its control id (what FindControl and the command
// state pass look for).
void SetControlId(QObject* object, int id);

} // namespace ui
