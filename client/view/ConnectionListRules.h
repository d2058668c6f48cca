#pragma once

#include "client/view/CallWinPages.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CConnectionEntryMngr;
class CViewSettings;
class IConnectionWizardLauncher;

// What the connection list asks of the desk. User-interface thread only.
class IConnectionListHost {
public:
    virtual ~IConnectionListHost() = default;
    // A host session exists.
    virtual bool HasSessions() const = 0;
    // The main view's connect/disconnect command: without sessions it
    // connects the list's selection through the status window.
    virtual void ConnectDisconnect() = 0;
    // The connection directory; null once the status window is gone.
    virtual CConnectionEntryMngr* Directory() = 0;
    virtual CViewSettings& Settings() = 0;
    // Stores the view settings now, in one batch; false when refused.
    virtual bool SaveSettings() = 0;
    virtual IConnectionWizardLauncher& WizardLauncher() = 0;
    // True on the first call of the program run only.
    virtual bool TakeAutoConnectShot() = 0;
};

// What the list's rules ask of its window.
class IConnectionListUi {
public:
    virtual ~IConnectionListUi() = default;
    // The rows, the selection or the button states changed.
    virtual void Refresh() = 0;
    // Asks with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    virtual std::string LoadString(uint32_t id) = 0;
    // A wizard or a question of the list is open: its panel stays.
    virtual void SetBusy(bool busy) = 0;
};

// The rules of the connection list of the primary monitor's menu panel: the
// directory's hosts and groups sorted by name without regard to letter case,
// the selection, Add / Edit / Del through the connection wizard, the
// double click that connects, the first-run Add and the one-shot auto-connect.
// Name matching (selection, auto-connect, deletion) is case-sensitive.
// User-interface thread only; the status window reads it as its connection list.
class CConnectionListRules : public ICallWinConnectionList {
public:
    static constexpr uint32_t kHostDeleteText = 150;
    static constexpr uint32_t kGroupDeleteText = 151;
    static constexpr uint32_t kDeleteCaption = 152;
    static constexpr int kNewEntryPage = 0;
    static constexpr int kEditHostPage = 1;
    static constexpr int kEditGroupPage = 3;

    using Row = ICallWinConnectionList::Row;

    explicit CConnectionListRules(IConnectionListHost& host);

    // null: the window is gone.
    void SetUi(IConnectionListUi* ui) { m_ui = ui; }

    // Fills the list, selects the auto-connect entry (else row 0).
    void Initialise();
    // Lists every named host, then every named group, sorted by name
    // ignoring case (equal names keep that order). The selection is cleared.
    void FillList();
    // Row 0 when there is one, then the first row of exactly this name.
    void SelectByName(const std::string& name);
    // The directory was replaced (a downloaded list): fills the list again,
    // keeps the selected entry by its name (else row 0) and redraws.
    void Reload();
    // Row index, or the last row when index is past the end.
    void SelectRow(int index);
    int GetSelectedIndex() const { return m_selected; }
    const std::vector<Row>& Rows() const { return m_rows; }
    // Edit and Del need a row; Add is always there.
    bool CanEditOrDelete() const { return !m_rows.empty(); }
    bool IsWizardOpen() const { return m_wizardOpen; }

    // --- What the operator does ---
    // The user clicked a row (-1: none).
    void SetSelection(int index);
    // Selects the row; connects it when no session exists.
    void OnDoubleClick(int index);
    // Add, Edit, Del: nothing while a session exists.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // Two seconds after start: Add when the list is empty.
    void OnFirstRunTimer();
    // The start-up auto-connect; runs on the program run's first call only.
    // True when it connected.
    bool AutoConnect();
    bool IsAutoConnectEntrySelected() const;

    // --- ICallWinConnectionList ---
    std::optional<Row> GetRow(int index) const override;
    void OnHostAnswer(const std::string& hostName, bool answered) override;

private:
    void RunCommand(void (CConnectionListRules::*action)());
    void OnAddEntry() { EditEntry(false); }
    void OnEditEntry() { EditEntry(true); }
    void EditEntry(bool edit);
    void DeleteSelectedEntry();
    void Changed();

    IConnectionListHost& m_host;
    IConnectionListUi* m_ui = nullptr;
    std::vector<Row> m_rows;
    int m_selected = -1;
    bool m_wizardOpen = false;
};

// "%s" inserts in order, as the string table's deletion questions use them.
std::string FormatInserts(const std::string& format, const std::vector<std::string>& inserts);
