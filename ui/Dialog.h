#pragma once

#include "ui/Window.h"

#include <QDialog>

#include <map>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// A dialog built in code. Each control is registered under the product's control
// id, which stays its handle: code and tests reach it by that id. The hooks are
// the product's: OnInitDialog before the dialog shows, OnOK / OnCancel for the two
// standard buttons (and Enter / Escape / closing), OnCommand for any other button,
// OnTimer for timers set on the dialog.
class Dialog : public QDialog, public Window {
public:
    explicit Dialog(uint32_t templateId, QWidget* parent = nullptr);

    uint32_t TemplateId() const { return m_templateId; }

    // Runs the dialog modally; returns the code given to EndDialog (IDOK, IDCANCEL, ...).
    int DoModal();
    // Shows the dialog without blocking.
    bool Create();
    void EndDialog(int result);

    void SetControl(int id, QWidget* control);
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Control(int id) const
    {
        return qobject_cast<T*>(GetDlgItem(id));
    }
    // Text of a label, edit field, button or combo box.
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);

    // Creates and registers common controls (the caller lays them out).
    QPushButton* AddButton(int id, const std::string& text);
    QLineEdit* AddEdit(int id, int maxLength);
    QLabel* AddStatic(int id, const std::string& text);

    // Presses the button with this id as the user would (tests use it too).
    void ClickButton(int id);

    void accept() override;
    void reject() override;

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Returns true when the command was handled.
    virtual bool OnCommand(int id);

private:
    void Initialise();

    uint32_t m_templateId;
    bool m_initialised = false;
    // EndDialog ran while the dialog was opening: DoModal returns at once.
    bool m_endRequested = false;
    std::map<int, QWidget*> m_controls;
};

// Finds a control registered under this id anywhere below root.
QWidget* FindControl(QWidget* root, int id);

} // namespace ui
