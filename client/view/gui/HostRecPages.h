#pragma once

#include "ui/PropertyPage.h"

#include <cstdint>
#include <string>

class CHostRecWizard;

// The five pages of the host archive wizard. Each reads and writes the
// wizard's request and state; user-interface thread only.

// Step 1: the period, the cameras and sound; names the file.
class CHostRecPage1 : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 105;
    static constexpr int kStartDateId = 2031;
    static constexpr int kStartTimeId = 2032;
    static constexpr int kEndDateId = 1271;
    static constexpr int kEndTimeId = 1272;
    static constexpr int kSoundId = 2033;
    static constexpr int kCameraListId = 1188;

    explicit CHostRecPage1(CHostRecWizard& wizard);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

private:
    CHostRecWizard& m_wizard;
};

// Step 2: the host builds the archive.
class CHostRecPage2 : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 106;
    static constexpr int kStepIconId = 2045;
    static constexpr int kStepLabelId = 2044;
    static constexpr int kStatusId = 2040;
    static constexpr int kProgressId = 2005;
    static constexpr int kAnimationId = 1111;

    explicit CHostRecPage2(CHostRecWizard& wizard);
    void SetProgress(int percent);
    void SetStatusText(const std::string& text);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;

private:
    CHostRecWizard& m_wizard;
    int m_lastPercent = 0;
};

// Step 3: the archive's size, the estimate and the file.
class CHostRecPage3 : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 107;
    static constexpr int kBrowseId = 2022;
    static constexpr int kTimeId = 2042;
    static constexpr int kPathId = 1491;
    static constexpr int kSizeId = 2041;

    explicit CHostRecPage3(CHostRecWizard& wizard);
    void SetSpeed(uint32_t bytesPerSecond) { m_speed = bytesPerSecond; }
    void OnBrowse();

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int id) override;
    int OnWizardBack() override;
    int OnWizardNext() override;

private:
    CHostRecWizard& m_wizard;
    uint32_t m_speed = 0;
};

// Step 4: the transfer.
class CHostRecPage4 : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 108;
    static constexpr int kPathId = 2047;
    static constexpr int kStepLabelId = 2048;
    static constexpr int kDoneIconId = 2045;
    static constexpr int kStepIconId = 2046;
    static constexpr int kStatusId = 2040;
    static constexpr int kProgressId = 2005;
    static constexpr ui::UINT kTimerId = 1794;

    explicit CHostRecPage4(CHostRecWizard& wizard);
    // The timer's work: bar and status from the bytes so far.
    void ShowProgress();

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnTimer(ui::UINT timerId) override;

private:
    CHostRecWizard& m_wizard;
};

// Step 5: the summary.
class CHostRecPage5 : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 109;
    static constexpr int kEndId = 2052;
    static constexpr int kPathId = 2050;
    static constexpr int kStartId = 2049;

    explicit CHostRecPage5(CHostRecWizard& wizard);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;

private:
    CHostRecWizard& m_wizard;
};
