/*
 * Declares a two-step wizard that owns its pages, while the pages refer back to it. They read
 * their starting values through Settings() and Drives(), and the wizard calls Apply and
 * ApplyDriveTable on them when it finishes. Since the pages are members of the wizard, their
 * references to it stay valid for as long as they exist.
 */
#pragma once

#include "client/settings/RecordingPagesRules.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

#include <functional>
#include <string>

// Declared ahead because the pages hold references to the wizard, which in turn needs their full
// definitions for its members.
class CRecordingWizard;
class QLabel;

// Step 1: circular recording, sound, quality and re-indexing.
class CPageRecordOptions : public ui::PropertyPage {
public:
    static constexpr int kCircular = 2013;
    static constexpr int kSound = 2014;
    static constexpr int kQuality = 1115;
    static constexpr int kQualityText = 5000;
    static constexpr int kReindex = 2004;
    explicit CPageRecordOptions(CRecordingWizard& wizard);
    void Apply(RecSettings& settings) const;

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int id) override;
    void OnScroll(int id, int code, int position) override;

private:
    CRecordingWizard& m_wizard;
};

// Step 2: the share of each drive that recording may fill.
class CPageDriveSettings : public ui::PropertyPage {
public:
    static constexpr int kList = 1493;
    static constexpr int kDrive = 1492;
    static constexpr int kTypeIcon = 1494;
    static constexpr int kSpace = 1490;
    static constexpr int kFree = 1495;
    static constexpr int kUsage = 1498;
    static constexpr int kUsageSpin = 1499;
    static constexpr int kUsageGb = 1497;
    static constexpr int kApply = 1496;
    explicit CPageDriveSettings(CRecordingWizard& wizard);
    void ApplyDriveTable(RecDriveSettings& settings) const;
    const recording_pages::DrivesPage& State() const { return m_page; }

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;

private:
    void ShowProperties(int row);
    void ShowUsageGb();

    CRecordingWizard& m_wizard;
    // The working state behind the list and fields: the rows, the selected index, negative when
    // there is none, and the percentage being edited.
    recording_pages::DrivesPage m_page;
    QLabel* m_icon = nullptr;
    // True while code, not the user, is changing the controls; OnNotify returns at once then.
    bool m_showing = false;
};

// The recording settings wizard over a copy of the recording manager's
// settings. Finish applies both pages to the copy and hands it to finish();
// Cancel drops it. "Reindex Recordings" acts at once through reindex().
class CRecordingWizard : public ui::PropertySheet {
public:
    struct Services {
        RecSettings settings;
        // A reference, unlike the settings, so the drives object must outlive the wizard.
        const IRecDrives& drives;
        std::function<void(const RecSettings&)> finish;
        std::function<void()> reindex;
    };
    explicit CRecordingWizard(Services services, QWidget* parent = nullptr);
    ~CRecordingWizard() override;

    const RecSettings& Settings() const { return m_services.settings; }
    const IRecDrives& Drives() const { return m_services.drives; }
    void Reindex();
    void Finish();

    CPageRecordOptions& Options() { return m_options; }
    CPageDriveSettings& DrivesPage() { return m_drives; }

private:
    // Declared before the pages, so it is constructed first and destroyed last.
    Services m_services;
    CPageRecordOptions m_options;
    CPageDriveSettings m_drives;
};
