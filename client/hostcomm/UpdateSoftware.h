#pragma once

#include "client/hostcomm/CommClient.h"
#include "platform/file/TempFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

// What the update client reports to its dialog. Called on the engine's worker
// (and the connecting thread): implementations pass it on to their own thread.
class IUpdateSink {
public:
    virtual ~IUpdateSink() = default;
    virtual void AddStatusLine(const std::string& text) = 0;
    // The version list was written to the list file.
    virtual void OnVersionList() = 0;
    virtual void SetProgressRange(uint32_t upper) = 0;
    virtual void SetProgress(uint32_t position) = 0;
    virtual void SetIndicatorA(bool on) = 0;
    virtual void SetIndicatorB(bool on) = 0;
};

// Where the update client writes: the version list, and the folder of the
// download, which it keeps private (0700, ours, not a link).
struct UpdateFiles {
    std::string versionList;
    std::string downloadFolder;
    // The downloaded installer inside the folder.
    std::string DownloadPath() const { return downloadFolder + "/Update"; }
};

// The default places: the version list where the version check reads it,
// the download in "Update" under the user's state folder.
UpdateFiles DefaultUpdateFiles();

// Makes folder (and its parents) when missing; true when it is a folder of
// ours that no one else may read or write (not a link).
bool PreparePrivateFolder(const std::string& folder);

// Fetches the version list and the installer from an update server: log in,
// ask for the list once the login is accepted, then (RequestFile) the file's
// block count T and blocks 1 to T + 1, appended to a private file that takes
// its final name only when complete. A block count is taken only in answer to
// RequestFile. A failed download ends the session. Received lengths are believed only as
// far as the packet reaches; more than kMaxBlocks blocks or kMaxFileBytes
// bytes end the download like a server error.
//
// Handlers run on the engine's worker under one lock. Owned by one thread
// (the dialog's), which destroys it only after WTM_DISCONNECT for it arrived
// or hands it to the client reaper.
class CUpdateSoftware : public CCommClient {
public:
    static constexpr uint32_t kUpdatePort = 6108;
    static constexpr uint32_t kMaxBlocks = 65535;
    static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

    CUpdateSoftware(uint32_t transportKind, const char* modemPort, std::shared_ptr<IUpdateSink> sink,
                    UpdateFiles files, uint32_t port = kUpdatePort);
    ~CUpdateSoftware() override;

    // Connects to the server's address (or dials its number).
    bool Start(const std::string& address, int redialCount);
    void SetRequestedFileName(std::string name);
    // Asks for the file; the download follows.
    void RequestFile();

    bool IsDownloaded() const { return m_bDownloaded.load(); }
    const UpdateFiles& Files() const { return m_files; }

    // --- CCommClient ---
    void OnConnected() override;
    void OnReceiveCommand(CCommProtocol* engine, const uint8_t* cmd, uint32_t length) override;
    void OnClosing(CCommProtocol* engine) override;
    void SetStatusText(const char* text) override;
    void OnConnectionClosed() override;
    void OnIndicatorA(uint8_t flag) override;
    void OnIndicatorB(uint8_t flag) override;

private:
    void OnVersionList(std::span<const uint8_t> body);
    void OnBlockCount(std::span<const uint8_t> body);
    void OnBlock(std::span<const uint8_t> body);
    void SendBlockRequest(uint32_t block);
    void Fail(const char* first, const char* second = nullptr);
    void CloseAfterError();

    std::shared_ptr<IUpdateSink> m_sink;
    UpdateFiles m_files;
    uint32_t m_nPort;
    std::mutex m_lock; // one received command at a time; guards what follows
    uint32_t m_nBlockCount = 0;
    uint32_t m_nCurrentBlock = 0;
    uint64_t m_nFileBytes = 0;
    plat::TempFile m_download;
    std::string m_strFileName;
    int64_t m_nStartTime = 0;
    std::atomic<bool> m_bClosed{false};
    std::atomic<bool> m_bDownloaded{false};
    std::atomic<bool> m_bAccepted{false};
    // The operator asked for the file (RequestFile) and its block count has
    // not come yet: the only time a block count is taken.
    bool m_bFileRequested = false;
};
