#include "client/view/ViewRecorderPeers.h"

#include "client/audio/SoundMgr.h"
#include "client/core/ProgramGlobals.h"
#include "client/shell/StatusBarsState.h"
#include "client/video/Compress.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/view/ViewSettings.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

constexpr int kMaxCameraWindows = 64;

// The camera windows as the recorder reads them. Pointers it hands out stay
// valid while the window exists, which is until the view ends (after the
// recording manager's thread).
class CViewCameraSource : public IRecCameraSource {
public:
    CViewCameraSource(std::shared_ptr<IVWndServices> windows, std::shared_ptr<CViewSettings> settings)
        : m_windows(std::move(windows)), m_settings(std::move(settings)) {}

    bool HasView() const override { return m_windows != nullptr; }
    int GetCameraCount() const override {
        const int count = m_windows ? m_windows->GetCameraCount() : 0;
        return count < 0 ? 0 : (count > kMaxCameraWindows ? kMaxCameraWindows : count);
    }
    bool HasWindow(int window) const override {
        const auto w = GetVWnd(window);
        return w && w->IsAssigned();
    }
    // The windows keep no kind of camera that rules recording out; every
    // window with a camera may record.
    int GetCameraKind(int) const override { return 0; }
    bool IsRecordingAllowed(int window) const override {
        const auto w = GetVWnd(window);
        return w && w->IsRecordingAllowed() != 0;
    }
    // The name the desk shows the camera by: with a group of hosts the
    // host's name with it, so that two hosts' "Lobby 0" stay apart in the
    // recording and in whatever is saved from it.
    std::string GetCameraName(int window) const override {
        const auto w = GetVWnd(window);
        if (!w) {
            return {};
        }
        const std::string host = w->GetHostName();
        if (m_windows && m_windows->IsGroupMode() && !host.empty()) {
            return host + " - " + w->GetCameraName();
        }
        return w->GetCameraName();
    }
    plat::SYSTEMTIME GetFrameTime(int window) const override {
        const auto w = GetVWnd(window);
        return w ? w->GetFrameTime() : plat::SYSTEMTIME{};
    }
    CBmpLock* GetBmpLock(int window) override {
        const auto w = GetVWnd(window);
        return w ? &w->GetBmpLock() : nullptr;
    }
    const BITMAPINFOHEADER* GetPictureHeader(int window) const override {
        const auto w = GetVWnd(window);
        return w ? &w->LiveHeader() : nullptr;
    }
    std::span<const uint8_t> GetPicturePixels(int window) const override {
        const auto w = GetVWnd(window);
        return w ? std::span<const uint8_t>(w->LiveBits()) : std::span<const uint8_t>();
    }
    std::unique_ptr<CCompress>& EncoderSlot(int window) override {
        const auto w = GetVWnd(window);
        return w ? w->Encoder() : m_noEncoder;
    }
    int GetSoundInputDevice() const override { return m_settings ? m_settings->Get().InputDeviceId : -1; }
    int GetAudioCompression() const override { return m_settings ? m_settings->Get().AudioCompression : 0; }

private:
    std::shared_ptr<IVWndServices> m_windows;
    std::shared_ptr<CViewSettings> m_settings;
    std::unique_ptr<CCompress> m_noEncoder;
};

// The sound manager's capture path (the program's one sound manager, which
// lives until the recording manager's thread has ended).
class CViewSoundCapture : public IRecSoundCapture {
public:
    bool IsCapturing() const override { return g_pSoundMgr != nullptr && g_pSoundMgr->IsCapturing(); }
    void StartCapture(int device) override {
        if (g_pSoundMgr != nullptr) {
            g_pSoundMgr->StartCapture(device);
        }
    }
    void StopCapture() override {
        if (g_pSoundMgr != nullptr) {
            g_pSoundMgr->StopCapture(kAllSoundChannels);
        }
    }
};

// The recorder's reports: the file size to the recording bar, the start and
// mode to the drive bar.
class CRecorderBars : public IRecorderStatus {
public:
    CRecorderBars(std::shared_ptr<RecStatState> recStat, std::shared_ptr<DriveStatState> driveStat)
        : m_recStat(std::move(recStat)), m_driveStat(std::move(driveStat)) {}
    void SetFileSizeMiB(uint32_t sizeMiB) override {
        if (m_recStat) {
            m_recStat->SetFileSize(static_cast<int32_t>(sizeMiB > 0x7FFFFFFFu ? 0x7FFFFFFFu : sizeMiB));
        }
    }
    void SetRecordingStart(const plat::SYSTEMTIME& start) override {
        if (m_driveStat) {
            m_driveStat->SetRecordingStart(&start);
        }
    }
    void SetRecordingState(bool overwriting) override {
        if (m_driveStat) {
            m_driveStat->SetRecordingState(overwriting);
        }
    }

private:
    std::shared_ptr<RecStatState> m_recStat;
    std::shared_ptr<DriveStatState> m_driveStat;
};

// The recording manager's reports: messages on the user-interface thread,
// drive figures to the drive bar.
class CRecManagerBars : public IRecManagerUi {
public:
    explicit CRecManagerBars(std::shared_ptr<DriveStatState> driveStat) : m_driveStat(std::move(driveStat)) {}
    void ShowMessage(int stringId) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [stringId] {
                ui::MessageBox(nullptr, ui::LoadString(static_cast<uint32_t>(stringId)), g_strProductName);
            },
            Qt::QueuedConnection);
    }
    void SetRecordingState(bool overwriting) override {
        if (m_driveStat) {
            m_driveStat->SetRecordingState(overwriting);
        }
    }
    void SetDriveSpace(char letter, double usableGB, double usableTotalGB) override {
        if (m_driveStat) {
            m_driveStat->SetDriveSpace(letter, usableGB, usableTotalGB);
        }
    }
    void SetUsageBars(double usedGB, double usedTotalGB) override {
        if (m_driveStat) {
            m_driveStat->SetUsageBars(usedGB, usedTotalGB);
        }
    }
    void SetStartTime(const plat::SYSTEMTIME& oldest) override {
        if (m_driveStat) {
            m_driveStat->SetRecordingStart(&oldest);
        }
    }

private:
    std::shared_ptr<DriveStatState> m_driveStat;
};

class CSoundToRecorder : public ISoundRecorder {
public:
    explicit CSoundToRecorder(IRecorder& recorder) : m_recorder(recorder) {}
    // The recording's own choice, which the recording wizard may change between recordings.
    bool IsRecordingSound() const override { return m_recorder.IsRecordingSound(); }
    void AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                       const plat::SYSTEMTIME* time) override {
        m_recorder.AddSoundBlock(channel, bytes, length, time);
    }

private:
    IRecorder& m_recorder;
};

} // namespace

RecorderPeers MakeViewRecorderPeers(std::shared_ptr<IVWndServices> windows,
                                    std::shared_ptr<CViewSettings> settings,
                                    std::shared_ptr<RecStatState> recStat,
                                    std::shared_ptr<DriveStatState> driveStat) {
    RecorderPeers peers;
    peers.cameras = std::make_shared<CViewCameraSource>(std::move(windows), std::move(settings));
    peers.sound = std::make_shared<CViewSoundCapture>();
    peers.status = std::make_shared<CRecorderBars>(recStat, driveStat);
    peers.ui = std::make_shared<CRecManagerBars>(driveStat);
    return peers;
}

std::shared_ptr<ISoundRecorder> MakeSoundRecorder(IRecorder& recorder) {
    return std::make_shared<CSoundToRecorder>(recorder);
}
