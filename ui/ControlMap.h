#pragma once

#include "ui/AnimateCtrl.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/ControlId.h"
#include "ui/DateTimeCtrl.h"
#include "ui/Edit.h"
#include "ui/MonthCalCtrl.h"
#include "ui/ProgressCtrl.h"
#include "ui/ScrollBar.h"
#include "ui/SliderCtrl.h"
#include "ui/SpinCtrl.h"
#include "ui/Static.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ListBox;
class ListCtrl;
class TreeCtrl;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The controls of a dialog or dialog bar by the product's control ids, which
// stay their handles: code and tests reach every control by its id. The Add
// functions create a control of each kind under the owner widget (the caller
// puts it into a layout, see Layout.h) and hand out the layer's control, so a
// window fills and reads its controls without reaching into Qt. They route
// the notifications to OnCommand (buttons), OnScroll (scroll bars and
// sliders, codes of ScrollNotices.h) and OnNotify (everything else, with the
// codes of ControlNotify.h).
//
// A radio group starts with the radio button added with groupStart and takes
// every radio button added after it until the next group starts; its value is
// the index of the checked button in the group, -1 when none is.
class ControlMap {
public:
    explicit ControlMap(QWidget* owner);
    virtual ~ControlMap();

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

    Button* AddButton(int id, const std::string& text);
    // A button showing pictures; the caption becomes its tip.
    BitmapButton* AddBitmapButton(int id, const std::string& caption, const Bitmap& normal,
                                  const Bitmap& pressed = {}, const Bitmap& disabled = {});
    Edit* AddEdit(int id, int maxLength);
    Static* AddStatic(int id, const std::string& text);
    GroupBox* AddGroupBox(int id, const std::string& text);
    CheckBox* AddCheckBox(int id, const std::string& text, bool threeState = false);
    RadioButton* AddRadio(int id, const std::string& text, bool groupStart);
    ComboBox* AddCombo(int id, bool editable = false);
    ListBox* AddListBox(int id);
    SliderCtrl* AddSlider(int id, int minimum, int maximum, bool vertical = false);
    ScrollBar* AddScrollBar(int id, bool vertical = true);
    SpinCtrl* AddSpin(int id, int minimum, int maximum);
    DateTimeCtrl* AddDatePicker(int id);
    DateTimeCtrl* AddTimePicker(int id);
    MonthCalCtrl* AddMonthCalendar(int id);
    ProgressCtrl* AddProgress(int id, int minimum = 0, int maximum = 100);
    // A busy animation, playing from the start.
    AnimateCtrl* AddAnimation(int id);
    TreeCtrl* AddTree(int id);
    ListCtrl* AddListCtrl(int id);

    // Gives the control keyboard focus (and selects an edit's text, as moving
    // to it with Tab does).
    void GotoDlgCtrl(int id);
    // The tip shown while the pointer rests on the control.
    bool SetDlgItemToolTip(int id, const std::string& text);

    // Presses the button with this id as the user would (tests use it too).
    void ClickButton(int id);

    // Every registered control, by id (the command-state pass walks them).
    const std::map<int, QWidget*>& Controls() const { return m_controls; }

protected:
    // A button was pressed; true when handled.
    virtual bool OnCommand(int id);
    // Any other control changed (codes of ControlNotify.h).
    virtual void OnNotify(int id, int code);
    // The user moved a scroll bar or slider (codes of ScrollNotices.h); the
    // position is where the move leads.
    virtual void OnScroll(int id, int code, int position);

private:
    DateTimeCtrl* AddDateTime(int id, DateTimeCtrl* picker);

    QWidget* m_owner;
    // The context of every notice connection: it goes with the map, so a
    // control that outlives it (a dialog's widgets are destroyed after the
    // derived window, and a hiding dialog still moves the focus) never calls
    // into a map that is gone.
    std::unique_ptr<QObject> m_receiver;
    std::map<int, QWidget*> m_controls;
    // Radio groups: the first button's id -> the ids of the group, in order.
    std::map<int, std::vector<int>> m_radioGroups;
    int m_openRadioGroup = 0;
};

} // namespace ui
