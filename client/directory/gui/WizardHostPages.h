/*
 * Declares the three pages on which the connection wizard asks for a host's data, from the choice
 * between one host and a group to storing the entry. The pages share no fields with one another,
 * but each holds a reference to the same CConnectionWizard. Accessors and class names count from 1
 * while the page numbers count from 0, so CConnectionPage1 is page 0.
 */
#pragma once

#include "client/directory/ConnectionWizardModel.h"
#include "ui/PropertyPage.h"

class CConnectionWizard;

// Page 0: a single host or a group.
class CConnectionPage1 : public ui::PropertyPage {
public:
    // The two ids are consecutive because CheckRadioButton takes them as the ends of a radio
    // range.
    static constexpr int kSingle = 2066;
    static constexpr int kMultiple = 2067;
    explicit CConnectionPage1(CConnectionWizard& sheet);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

private:
    // Bound at construction and not owned, so the sheet has to outlive the page.
    CConnectionWizard& m_sheet;
};

// Page 1: a host's name, connection and login.
class CConnectionPage2 : public ui::PropertyPage {
public:
    static constexpr int kName = 1065;
    static constexpr int kModem = 1117;
    static constexpr int kTcpIp = 1119;
    static constexpr int kDynamicIP = 2043;
    static constexpr int kUserPort = 1181;
    static constexpr int kPort = 5001;
    // Available with kDynamicIP checked and kUserPort clear. Checking kUserPort or clearing
    // kDynamicIP also removes the check mark.
    static constexpr int kHolePunching = 1577;
    static constexpr int kPhone = 1066;
    static constexpr int kLogin = 1069;
    static constexpr int kPassword = 1067;
    explicit CConnectionPage2(CConnectionWizard& sheet);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    bool OnCommand(int id) override;

private:
    wizard::HostConnectionFields ReadFields() const;
    void ShowRules();

    CConnectionWizard& m_sheet;
};

// Page 2: a host's compression and audio settings; Finish stores the host.
class CConnectionPage3 : public ui::PropertyPage {
public:
    static constexpr int kQuality = 1071;
    static constexpr int kKeyFrame = 1073;
    static constexpr int kCodec = 2036;
    static constexpr int kDefault = 1074;
    static constexpr int kCircHost = 1220;
    static constexpr int kLineCorrection = 1221;
    static constexpr int kReceiveAudio = 2076;
    static constexpr int kSendAudio = 2077;
    static constexpr int kCallMe = 5036;
    static constexpr int kCallMePhone = 1400;
    explicit CConnectionPage3(CConnectionWizard& sheet);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;

private:
    wizard::CompressionFields ReadFields() const;
    void ShowFields(const wizard::CompressionFields& fields);
    void ShowRules();

    CConnectionWizard& m_sheet;
};
