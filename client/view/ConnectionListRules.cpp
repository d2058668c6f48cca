/*
 * Keeps a sorted copy of the connection directory's names with one selected row, and runs the
 * operator's commands on it. FillList rebuilds the rows and drops the selection, so the methods
 * that call it select again afterwards, by name or by index. Add, Edit and Delete pass through
 * RunCommand, which refuses them while a session exists, marks the window busy and redraws at the
 * end. The directory is fetched from the host when needed and may be null, and the window pointer
 * is tested before it is used.
 */
#include "client/view/ConnectionListRules.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionWizardLauncher.h"
#include "client/view/ViewSettings.h"

#include <algorithm>
#include <cctype>

namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower needs a value in the unsigned char range, and a plain char above 127 may be
        // negative.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> Names(const std::vector<ICallWinConnectionList::Row>& rows) {
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto& row : rows) {
        names.push_back(row.name);
    }
    return names;
}

} // namespace

std::string FormatInserts(const std::string& format, const std::vector<std::string>& inserts) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                // An insert is copied without being scanned again, so a "%s" inside a name stays
                // text; a missing insert becomes nothing.
                out += next < inserts.size() ? inserts[next] : std::string();
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // A percent sign at the end or before any other letter lands here and is kept: "100%"
        // stays "100%".
        out += format[i];
    }
    return out;
}

CConnectionListRules::CConnectionListRules(IConnectionListHost& host) : m_host(host) {}

void CConnectionListRules::Initialise() {
    FillList();
    SelectByName(m_host.Settings().Get(&ViewSettingsValues::AutoConnectEntry));
    Changed();
}

void CConnectionListRules::FillList() {
    m_rows.clear();
    m_selected = -1;
    if (const CConnectionEntryMngr* directory = m_host.Directory()) {
        for (int i = 0; i < directory->GetHostCount(); ++i) {
            const tagHOSTENTRY* host = directory->GetHostEntry(i);
            if (host != nullptr && !host->Name.empty()) {
                m_rows.push_back({host->Name, false});
            }
        }
        for (int i = 0; i < directory->GetGroupCount(); ++i) {
            const tagGROUPENTRY* group = directory->GetGroupEntry(i);
            if (group != nullptr && !group->Name.empty()) {
                m_rows.push_back({group->Name, true});
            }
        }
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const Row& a, const Row& b) { return LessIgnoringCase(a.name, b.name); });
}

void CConnectionListRules::SelectByName(const std::string& name) {
    if (m_rows.empty()) {
        m_selected = -1;
        return;
    }
    m_selected = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].name == name) {
            m_selected = static_cast<int>(i);
            return;
        }
    }
}

void CConnectionListRules::Reload() {
    // The name is copied before FillList clears the rows; the old index could point at another
    // entry after the refill.
    const std::string selected = m_selected >= 0 ? m_rows[static_cast<size_t>(m_selected)].name : std::string();
    FillList();
    SelectByName(selected);
    Changed();
}

void CConnectionListRules::SelectRow(int index) {
    if (m_rows.empty()) {
        m_selected = -1;
        return;
    }
    const int count = static_cast<int>(m_rows.size());
    // After the last of three rows (index 2) is deleted, count is 2, so row 1 is taken; an index
    // of -1 is raised to 0.
    m_selected = std::clamp(index < count ? index : index - 1, 0, count - 1);
}

void CConnectionListRules::SetSelection(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_rows.size()) ? index : -1;
}

void CConnectionListRules::OnDoubleClick(int index) {
    // With -1 the current selection stays, and the connect below may still follow.
    if (index != -1) {
        SelectRow(index);
        Changed();
    }
    if (!m_host.HasSessions()) {
        m_host.ConnectDisconnect();
    }
}

void CConnectionListRules::RunCommand(void (CConnectionListRules::*action)()) {
    // The operator disconnects first; nothing is said.
    if (m_host.HasSessions()) {
        return;
    }
    if (m_ui != nullptr) {
        m_ui->SetBusy(true);
    }
    (this->*action)();
    // Tested again because the window may have been detached while the action ran.
    if (m_ui != nullptr) {
        m_ui->SetBusy(false);
    }
    Changed();
}

void CConnectionListRules::OnAdd() {
    RunCommand(&CConnectionListRules::OnAddEntry);
}

void CConnectionListRules::OnEdit() {
    RunCommand(&CConnectionListRules::OnEditEntry);
}

void CConnectionListRules::OnDelete() {
    RunCommand(&CConnectionListRules::DeleteSelectedEntry);
}

void CConnectionListRules::OnFirstRunTimer() {
    if (m_rows.empty()) {
        // OnAdd goes through RunCommand, so a session that has come up by then also stops the
        // wizard.
        OnAdd();
    }
}

void CConnectionListRules::EditEntry(bool edit) {
    // A second wizard is not started while the first one runs, and Edit needs a row.
    if (m_wizardOpen || (edit && m_selected < 0)) {
        return;
    }
    CConnectionEntryMngr* directory = m_host.Directory();
    if (directory == nullptr) {
        return;
    }
    std::string name;
    int page = kNewEntryPage;
    if (edit) {
        const Row row = m_rows[static_cast<size_t>(m_selected)];
        name = row.name;
        page = row.group ? kEditGroupPage : kEditHostPage;
        const bool found = row.group ? directory->GetGroupEntryByName(name) != nullptr
                                     : directory->GetHostEntryByName(name, 0) != nullptr;
        // An entry gone from the directory since the list was filled is not offered for editing.
        if (!found) {
            return;
        }
    }
    // Taken before the wizard runs, to be compared with the refilled list: after "Lab" is renamed
    // "Lab 2", only "Lab 2" is missing here.
    const std::vector<std::string> before = Names(m_rows);
    m_wizardOpen = true;
    const bool saved = m_host.WizardLauncher().RunWizard(page, name);
    m_wizardOpen = false;
    if (!saved) {
        return;
    }
    // What the wizard changed is written at once, not only when the program ends.
    if (CConnectionEntryMngr* stored = m_host.Directory()) {
        stored->SaveEntries();
    }
    FillList();
    // The entry the wizard saved: a name that is new in the list (an added or
    // renamed entry), else the edited one.
    std::string savedName = name;
    for (const Row& row : m_rows) {
        if (std::find(before.begin(), before.end(), row.name) == before.end()) {
            savedName = row.name;
            break;
        }
    }
    SelectByName(savedName);
}

void CConnectionListRules::DeleteSelectedEntry() {
    if (m_selected < 0) {
        return;
    }
    CConnectionEntryMngr* directory = m_host.Directory();
    if (directory == nullptr || m_ui == nullptr) {
        return;
    }
    // The index is kept because FillList resets the selection; SelectRow then picks the entry that
    // moves up into the gap.
    const int oldIndex = m_selected;
    const Row row = m_rows[static_cast<size_t>(m_selected)];
    std::string text;
    if (row.group) {
        text = FormatInserts(m_ui->LoadString(kGroupDeleteText), {row.name});
    } else {
        const tagHOSTENTRY* host = directory->GetHostEntryByName(row.name, 0);
        text = FormatInserts(m_ui->LoadString(kHostDeleteText), {row.name, host ? host->Phone : std::string()});
    }
    if (!m_ui->AskOkCancel(text, m_ui->LoadString(kDeleteCaption))) {
        return;
    }
    // Otherwise the settings would go on naming an entry that no longer exists.
    if (row.name == m_host.Settings().Get(&ViewSettingsValues::AutoConnectEntry)) {
        // Stored at once: the view's save at exit must not bring it back.
        m_host.Settings().Modify([](ViewSettingsValues& v) {
            v.AutoConnect = false;
            v.AutoConnectEntry.clear();
        });
        m_host.SaveSettings();
    }
    directory->DeleteEntry(row.name);
    directory->SaveEntries();
    FillList();
    SelectRow(oldIndex);
}

bool CConnectionListRules::IsAutoConnectEntrySelected() const {
    return m_selected >= 0 &&
           m_rows[static_cast<size_t>(m_selected)].name == m_host.Settings().Get(&ViewSettingsValues::AutoConnectEntry);
}

bool CConnectionListRules::AutoConnect() {
    // The shot is used up even when the settings then refuse, so no later call connects.
    if (!m_host.TakeAutoConnectShot()) {
        return false;
    }
    // Initialise falls back to row 0 when the stored entry is missing; the name test keeps that
    // row from being connected instead.
    if (!m_host.Settings().Get(&ViewSettingsValues::AutoConnect) || !IsAutoConnectEntrySelected()) {
        return false;
    }
    m_host.ConnectDisconnect();
    return true;
}

std::optional<ICallWinConnectionList::Row> CConnectionListRules::GetRow(int index) const {
    // -1 asks for the selected row; with nothing selected it is still -1 and yields no value.
    const int row = index == -1 ? m_selected : index;
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return std::nullopt;
    }
    return m_rows[static_cast<size_t>(row)];
}

void CConnectionListRules::OnHostAnswer(const std::string& hostName, bool answered) {
    m_host.WizardLauncher().OnHostAnswer(hostName, answered);
}

void CConnectionListRules::Changed() {
    if (m_ui != nullptr) {
        m_ui->Refresh();
    }
}
