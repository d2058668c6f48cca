#pragma once

#include "ui/AcceleratorTable.h"
#include "ui/ControlMap.h"
#include "ui/Window.h"

#include <QDialog>

namespace ui {

class DataExchange;

// A dialog built in code. Each control is registered under the product's control
// id, which stays its handle: code and tests reach it by that id (ControlMap).
// The hooks are the product's: OnInitDialog before the dialog shows (by default
// it fills the controls through DoDataExchange), OnOK / OnCancel for the two
// standard buttons (and Enter / Escape / closing; OnOK by default takes the
// controls' values through DoDataExchange and ends only when they pass),
// OnCommand for any other button, OnNotify for the other controls, OnTimer for
// timers set on the dialog.
class Dialog : public QDialog, public Window, public ControlMap {
public:
    explicit Dialog(uint32_t templateId, QWidget* parent = nullptr);

    uint32_t TemplateId() const { return m_templateId; }
    // The caption.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // OnInitDialog has run.
    bool IsInitialised() const { return m_initialised; }

    // Runs the dialog modally; returns the code given to EndDialog (IDOK, IDCANCEL, ...).
    int DoModal();
    // Shows the dialog without blocking.
    bool Create();
    // Keys of this table run their commands through OnCommand before the
    // focused control or the dialog's own keys (Enter, Escape) see them.
    void SetAccelerators(AcceleratorTable table);
    // The dialog runs without ever showing on screen (a job's progress that
    // another window reports instead).
    void StayHidden();
    void EndDialog(int result);

    // Moves data between the controls and the members: save true takes the
    // controls' values (false when a check failed, its message shown), save
    // false shows the members.
    bool UpdateData(bool save = true);

    void accept() override;
    void reject() override;

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    bool OnCommand(int id) override;
    virtual void DoDataExchange(DataExchange& dx);

    // Runs OnInitDialog once (pages and sheets call it when they first show).
    void Initialise();
    void showEvent(QShowEvent* event) override;

private:
    uint32_t m_templateId;
    bool m_initialised = false;
    // EndDialog ran while the dialog was opening: DoModal returns at once.
    bool m_endRequested = false;
};

} // namespace ui
