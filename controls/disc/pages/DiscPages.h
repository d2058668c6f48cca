#pragma once

#include "controls/disc/BurnJob.h"
#include "controls/disc/DiscContents.h"
#include "controls/disc/WriterProbe.h"
#include "controls/disc/pages/DiscWizardState.h"
#include "ui/PropertyPage.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace plat::disc {
class MediaMonitor;
}

namespace kxdisc {

// The writer page: writers, what media they take, the medium's state and speeds.
class WriterPage : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplate = 223;
    static constexpr int kWriters = 248;
    static constexpr int kSpeeds = 245;
    static constexpr int kStatus = 284;
    static constexpr int kProfiles = 305;
    static constexpr unsigned kPollTimer = 2345;

    explicit WriterPage(DiscPageHost& host);
    ~WriterPage() override;
    void Refresh();
    // A media notice from the system (also what tests call).
    void OnMediaNotice();
    const WriterProbe& LastProbe() const { return m_probe; }

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnNotify(int id, int code) override;
    void OnTimer(ui::UINT timerId) override;

private:
    bool IsActivePage() const;

    DiscPageHost& m_host;
    std::vector<std::string> m_writers;
    WriterProbe m_probe;
    int m_lastMediaType = -1;
    std::unique_ptr<plat::disc::MediaMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
};

// The disc contents page: the archives (or recording files of a time range),
// the label, the player, the used space.
class ContentsPage : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplate = 109;
    static constexpr int kList = 241;
    static constexpr int kAdd = 240;
    static constexpr int kRemove = 246;
    static constexpr int kUsed = 261;
    static constexpr int kLabel = 247;
    static constexpr int kViewer = 237;
    static constexpr int kGroup = 309;
    static constexpr int kFromTime = 294;
    static constexpr int kFromDate = 300;
    static constexpr int kToTime = 299;
    static constexpr int kToDate = 297;
    static constexpr int kAddRange = 298;

    explicit ContentsPage(DiscPageHost& host);
    const DiscContents& Contents() const { return m_contents; }

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnCommand(int id) override;

private:
    void ShowList();
    void UpdateSpaceAndButtons();
    void NoSpaceMessage();
    void AddArchive();
    void RemoveSelected();
    void AddRange();
    void SyncViewer();

    DiscPageHost& m_host;
    DiscContents m_contents;
    std::string m_lastFolder;
};

// The insert-media page: passed over when blank media is there already.
class InsertMediaPage : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplate = 111;
    explicit InsertMediaPage(DiscPageHost& host);

protected:
    bool OnSetActive() override;
    int OnWizardNext() override;

private:
    DiscPageHost& m_host;
};

// The burn page: runs one burn each time it becomes active and shows it.
class BurnPage : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplate = 110;
    static constexpr int kPreparing = 274;
    static constexpr int kWriting = 276;
    static constexpr int kClosing = 277;
    static constexpr int kDone = 278;
    static constexpr int kAnimation = 266;
    static constexpr int kProgress = 259;
    static constexpr int kProgressText = 306;
    static constexpr int kBuffer = 260;
    static constexpr int kBufferText = 307;
    static constexpr int kTotalTime = 308;
    static constexpr int kTimeLeft = 309;

    explicit BurnPage(DiscPageHost& host);
    ~BurnPage() override;

    bool IsBurning() const { return m_burning; }
    // The wizard's Cancel while burning: asks, then requests the cancel.
    // True when the wizard may close (nothing is burning).
    bool QueryCancel();
    // Escape on the page is the wizard's Cancel (which asks a running burn).
    void reject() override;
    // Handlers of what the burn sends (on the user-interface thread).
    void OnStatus(const std::string& text);
    bool OnProgress(int action, const ProgressRecord& record);
    void OnEnd(const BurnEnd& end);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;

private:
    struct Channel;
    void ShowMarker(int id);
    void StopWorker();

    DiscPageHost& m_host;
    bool m_burning = false;
    int m_lastSectorCount = 0;
    std::shared_ptr<CancelState> m_cancel;
    std::shared_ptr<Channel> m_channel;
    std::thread m_worker;
};

} // namespace kxdisc
