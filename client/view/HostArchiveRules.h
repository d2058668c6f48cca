#pragma once

#include "platform/file/File.h"
#include "platform/time/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

// The rules of the host archive download without windows: what page 1
// accepts, the archive's file name, the host's error texts, the estimates,
// and the transfer that writes the host's blocks into the file.
namespace hostarc {

inline constexpr int64_t kMinSeconds = 5;
inline constexpr uint32_t kVerifyTextId = 324;
inline constexpr uint32_t kVerifyCaptionId = 325;
inline constexpr uint32_t kErrorCaptionId = 329;
// Below this speed (bytes per second) no transfer time is estimated.
inline constexpr uint32_t kMinEstimateSpeed = 1024;

// Page 1 goes on with at least 5 seconds and one camera.
bool IsRequestAcceptable(int64_t startSeconds, int64_t endSeconds, bool anyCamera);

// The text id of a host's archive error code.
uint32_t ErrorStringId(int code);

// "d_Mar_2025_14_05_09": the start time with English month abbreviations.
std::string ArchiveBaseName(const plat::SYSTEMTIME& start);
// folder/base.kxa, or folder/base_1.kxa, _2, ... : the first name no file has.
std::string ChooseArchivePath(const std::string& folder, const std::string& baseName,
                              const std::function<bool(const std::string&)>& exists);

// Whole seconds the transfer should take; none below the minimum speed.
std::optional<int64_t> EstimatedSeconds(uint64_t size, uint32_t bytesPerSecond);
// Page 4's bar (0..100); none while nothing is known or more came than announced.
std::optional<int> ProgressPercent(uint64_t received, uint64_t size);
// Seconds left at the pace so far; none before anything came.
std::optional<int64_t> RemainingSeconds(int64_t elapsedSeconds, uint64_t received, uint64_t size);

// The transfer of one archive: blocks are taken only while it runs, only
// from its session and only at the offset asked for (one request is out at a
// time). The file is created at the first block and kept open; a failure to
// open or write it ends the transfer and removes the file.
//
// Threads: blocks are accepted on the session's worker (under the view's
// lock A), Begin and Abort come from the user-interface thread, and the
// progress is read by page 4's timer. m_lock guards the file and the state
// and is held for one block's write at most; it is taken after lock A and
// nothing else is taken under it. The byte count is read without the lock,
// so the timer never waits behind a write. Once Abort has returned no block
// is written any more.
class CArchiveTransfer {
public:
    enum class Outcome {
        Ignored,  // not running, another session, another offset or an empty block
        Next,     // written; ask for nextOffset (asked already when the caller passed askNext)
        Complete, // written; the archive is whole
        Failed,   // not written: the file could not be opened or written (error)
    };
    struct Result {
        Outcome outcome = Outcome::Ignored;
        uint64_t nextOffset = 0;
        // Failed: the message for the operator.
        std::string error;
    };

    ~CArchiveTransfer();

    // Starts taking blocks for the session into path; offset 0 is asked first.
    void Begin(uint64_t clientId, std::string path, uint64_t size);
    // askNext, when given, is called with the next offset once the block is
    // taken and before it is written, so the next block can be on its way
    // meanwhile; a write that then fails still ends the transfer (a block
    // that comes for that request finds it ended).
    Result Accept(uint64_t clientId, uint64_t offset, std::span<const uint8_t> block,
                  const std::function<void(uint64_t)>& askNext = {});
    // Ends a running transfer; its partial file is deleted. False when none ran.
    bool Abort();

    bool IsRunning() const;
    uint64_t GetReceived() const;
    uint64_t GetSize() const;
    const std::string& GetPath() const { return m_path; }

    // The message formats of a failure ("%s" the path, then the system's text).
    static constexpr const char* kOpenFailedFormat = "Could not open '%s': %s";
    static constexpr const char* kWriteFailedFormat = "Error in archiving File.- %s";

private:
    // Caller holds m_lock.
    void StopLocked(bool removeFile);

    mutable std::mutex m_lock;
    bool m_running = false;
    uint64_t m_clientId = 0;
    std::string m_path;
    uint64_t m_size = 0;
    std::atomic<uint64_t> m_received{0};
    plat::File m_file;
    bool m_created = false; // this transfer created the file (removed when it fails)
};

} // namespace hostarc
