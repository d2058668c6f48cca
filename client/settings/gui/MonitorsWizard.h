#pragma once

#include "client/settings/MonitorsWizardRules.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

class CMonitorsConfigurationWizard;

// The wizard's one page: a row per display; the fields of the selected one.
class CMonitorsConfigurationStartup : public ui::PropertyPage {
public:
    static constexpr int kList = 1580;
    static constexpr int kMonitor = 1563;
    static constexpr int kName = 1579;
    static constexpr int kEnable = 1066;
    static constexpr int kView = 1311;
    static constexpr int kApply = 1581;
    explicit CMonitorsConfigurationStartup(CMonitorsConfiguration& table);
    const monitors_wizard::Page& State() const { return m_page; }

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;

private:
    void ShowEntry(int index);
    void ShowRow(int index);

    CMonitorsConfiguration& m_table;
    monitors_wizard::Page m_page;
    bool m_showing = false;
};

// The monitors configuration wizard over the main view's monitor table;
// Finish stores the table.
class CMonitorsConfigurationWizard : public ui::PropertySheet {
public:
    explicit CMonitorsConfigurationWizard(CMonitorsConfiguration& table, QWidget* parent = nullptr);
    CMonitorsConfigurationStartup& Page() { return m_page; }

private:
    CMonitorsConfigurationStartup m_page;
};
