#pragma once

#include "client/view/HostArchiveRules.h"
#include "client/view/ViewDialogs.h"
#include "client/view/gui/HostRecPages.h"
#include "ui/PropertySheet.h"

#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

class CKXCommRemote;
class IRemoteViewHost;

// The host archive download wizard: the operator asks the one connected host
// for an archive of a period and cameras, the host builds it, and its blocks
// are written byte for byte into a local ".kxa" file.
//
// Threads: the session calls (IHostRecWizard) come on session workers under
// the view's lock A, which the view holds while the wizard is handed to
// sessions and takes once more to let it go before destroying it. They copy
// what they got and post it to the wizard on the user-interface thread (a
// post for a wizard that has gone does nothing); no box or widget is touched
// and nothing is waited for under the lock. The archive's blocks are the
// exception that makes the download fast: each is checked and written into
// the kept-open file by the transfer on the worker that received it, and the
// session asks for the next one from there. Only the end of the transfer
// (whole, or failed with its message) is posted; page 4's timer reads the
// progress.
//
// Lock order: lock A, then the transfer's own lock. The user-interface
// thread takes either alone, never while it waits for a worker. When the
// wizard's window ends (Finish, Cancel, a lost host) a running transfer is
// ended at once: no block is written after that, and its file is removed.
class CHostRecWizard : public ui::PropertySheet, public IHostArchiveWizard {
public:
    static constexpr uint32_t kCaptionId = 104;
    static constexpr const char* kCodecTag = "mjpg";

    CHostRecWizard(std::unique_ptr<IRemoteViewHost> host, QWidget* parent);
    ~CHostRecWizard() override;

    // --- IHostArchiveWizard ---
    bool RunModal() override;
    void OnHostLost(uint64_t clientId) override;
    // Takes the one connected host's session and holds host audio back; false
    // without a single session. RunModal starts with it.
    bool BeginSession();
    // The host session was lost: a transfer in progress loses its file; the
    // wizard ends without Finish.
    void OnSessionClosed();

    // --- IHostRecWizard (session workers, under lock A) ---
    void SetGenerateProgress(int percent) override;
    void SetGenerateStatus(const std::string& text) override;
    void SetArchiveSize(uint32_t size) override;
    void OnArchiveError(int result) override;
    void OnArchiveReady(uint32_t bytesPerSecond) override;
    void OnArchiveData(uint64_t clientId, uint32_t offset, std::span<const uint8_t> block,
                       const std::function<void(uint32_t)>& askNext) override;

    // --- For the pages (user-interface thread) ---
    IRemoteViewHost& Host() { return *m_host; }
    std::shared_ptr<CKXCommRemote> Session() const;
    time_t m_start = 0;
    time_t m_end = 0;
    std::array<uint8_t, 64> m_cameras{};
    uint8_t m_sound = 0;
    bool m_fileChosen = false;
    std::string m_archivePath;
    std::string m_archiveFolder;
    time_t m_transferStart = 0;
    uint64_t GetArchiveSize() const { return m_archiveSize.load(); }
    hostarc::CArchiveTransfer& Transfer() { return m_transfer; }

    // Page 2 asks the host for the archive; page 3 starts the transfer.
    void SendGenerateArchive();
    void StartTransfer();

    CHostRecPage1& Page1() { return m_page1; }
    CHostRecPage2& Page2() { return m_page2; }
    CHostRecPage3& Page3() { return m_page3; }
    CHostRecPage4& Page4() { return m_page4; }
    CHostRecPage5& Page5() { return m_page5; }

    // User-interface thread: what the posted session calls do.
    void ShowArchiveError(int code);
    void ShowArchiveReady(uint32_t bytesPerSecond);
    void ShowTransferComplete();
    void ShowTransferFailed(const std::string& message);

protected:
    void done(int result) override;

private:
    std::unique_ptr<IRemoteViewHost> m_host;
    std::atomic<uint64_t> m_clientId{0};
    std::atomic<uint64_t> m_archiveSize{0};
    hostarc::CArchiveTransfer m_transfer;
    CHostRecPage1 m_page1;
    CHostRecPage2 m_page2;
    CHostRecPage3 m_page3;
    CHostRecPage4 m_page4;
    CHostRecPage5 m_page5;
};
