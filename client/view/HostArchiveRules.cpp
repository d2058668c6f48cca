/*
 * Names, checks and estimates a host's archive download and writes its blocks to disk. The free
 * functions are plain calculations, and the estimates answer nullopt where no figure can be given.
 * CArchiveTransfer runs from Begin through one Accept per block until the received count reaches
 * the size; Accept opens the file at the first block. Each end before completion goes through
 * StopLocked, which clears the running state and, when asked, deletes the file this transfer
 * created.
 */
#include "client/view/HostArchiveRules.h"

#include "platform/file/FileSystem.h"

#include <cstdio>
#include <system_error>

namespace hostarc {

// Exactly 5 seconds passes, for example 100 to 105; an end before the start gives a negative
// length and is refused.
bool IsRequestAcceptable(int64_t startSeconds, int64_t endSeconds, bool anyCamera) {
    return anyCamera && endSeconds - startSeconds >= kMinSeconds;
}

uint32_t ErrorStringId(int code) {
    switch (code) {
    case 1: return 326;
    case 2: return 327;
    default: return 328;
    }
}

std::string ArchiveBaseName(const plat::SYSTEMTIME& start) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 falls back to Jan, so the table is never read out of bounds.
    const char* month = start.wMonth >= 1 && start.wMonth <= 12 ? kMonths[start.wMonth - 1] : "Jan";
    char text[64];
    std::snprintf(text, sizeof text, "d_%s_%04u_%02u_%02u_%02u", month, unsigned{start.wYear}, unsigned{start.wHour},
                  unsigned{start.wMinute}, unsigned{start.wSecond});
    return text;
}

std::string ChooseArchivePath(const std::string& folder, const std::string& baseName,
                              const std::function<bool(const std::string&)>& exists) {
    std::string path = folder + "/" + baseName + ".kxa";
    // With base.kxa and base_1.kxa taken, the result is base_2.kxa. The loop ends only when exists
    // answers false.
    for (int n = 1; exists(path); ++n) {
        path = folder + "/" + baseName + "_" + std::to_string(n) + ".kxa";
    }
    return path;
}

std::optional<int64_t> EstimatedSeconds(uint64_t size, uint32_t bytesPerSecond) {
    // This limit also keeps a speed of 0 from the division. The result is cut to whole seconds:
    // 5000 bytes at 2048 give 2.
    if (bytesPerSecond < kMinEstimateSpeed) {
        return std::nullopt;
    }
    return static_cast<int64_t>(size / bytesPerSecond);
}

std::optional<int> ProgressPercent(uint64_t received, uint64_t size) {
    if (size < 1 || received > size) {
        return std::nullopt;
    }
    // Doubles keep the product from overflowing 64 bits; 512 of 2048 bytes give 25.
    return static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(size));
}

std::optional<int64_t> RemainingSeconds(int64_t elapsedSeconds, uint64_t received, uint64_t size) {
    if (elapsedSeconds <= 0 || received == 0 || received > size) {
        return std::nullopt;
    }
    // Scales the time so far to the full size: 250 of 1000 bytes in 10 seconds give a total of 40,
    // so 30 are left.
    const double total = static_cast<double>(elapsedSeconds) * static_cast<double>(size) / static_cast<double>(received);
    return static_cast<int64_t>(total - static_cast<double>(elapsedSeconds));
}

namespace {

std::string Fill(const char* format, const std::string& first, const std::string* second = nullptr) {
    std::string out = format;
    size_t at = out.find("%s");
    if (at != std::string::npos) {
        out.replace(at, 2, first);
        // The search goes on behind the inserted text, so a "%s" within the path is not taken for
        // the second place.
        at = out.find("%s", at + first.size());
        if (at != std::string::npos && second != nullptr) {
            out.replace(at, 2, *second);
        }
    }
    return out;
}

} // namespace

CArchiveTransfer::~CArchiveTransfer() {
    Abort();
}

void CArchiveTransfer::Begin(uint64_t clientId, std::string path, uint64_t size) {
    std::lock_guard lock(m_lock);
    if (m_running) {
        // Must come before m_path changes, since StopLocked deletes the file under the old path.
        StopLocked(true);
    }
    m_running = true;
    m_clientId = clientId;
    m_path = std::move(path);
    m_size = size;
    m_received = 0;
}

CArchiveTransfer::Result CArchiveTransfer::Accept(uint64_t clientId, uint64_t offset, std::span<const uint8_t> block,
                                                  const std::function<void(uint64_t)>& askNext) {
    std::lock_guard lock(m_lock);
    // The offset must equal the bytes written so far, so a repeated or early block is ignored and
    // the file grows without gaps.
    if (!m_running || clientId != m_clientId || offset != m_received || block.empty()) {
        return {};
    }
    if (!m_file.IsOpen()) {
        try {
            m_file = plat::File(m_path, plat::File::modeCreate | plat::File::modeWrite | plat::File::modeRegularOnly);
            m_created = true;
        } catch (const plat::FileException& e) {
            const std::string reason = std::system_category().message(static_cast<int>(e.m_lOsError));
            Result failed{Outcome::Failed, 0, Fill(kOpenFailedFormat, m_path, &reason)};
            StopLocked(false); // nothing of ours to remove
            return failed;
        }
    }
    const uint64_t received = m_received.load() + block.size();
    // Runs under m_lock, which is not recursive: askNext must not call this object's locking
    // methods. The last block asks for nothing.
    if (received < m_size && askNext) {
        askNext(received);
    }
    try {
        m_file.Write(block.data(), block.size());
    } catch (const plat::FileException& e) {
        Result failed{Outcome::Failed, 0, Fill(kWriteFailedFormat, std::system_category().message(static_cast<int>(e.m_lOsError)))};
        StopLocked(true);
        return failed;
    }
    m_received = received;
    if (received < m_size) {
        return Result{Outcome::Next, received, {}};
    }
    try {
        m_file.Close();
    } catch (const plat::FileException& e) {
        // The last bytes may not have reached the disk: the archive is not whole.
        Result failed{Outcome::Failed, 0, Fill(kWriteFailedFormat, std::system_category().message(static_cast<int>(e.m_lOsError)))};
        StopLocked(true);
        return failed;
    }
    m_running = false;
    m_created = false; // the file is whole: it stays
    return Result{Outcome::Complete, received, {}};
}

bool CArchiveTransfer::Abort() {
    std::lock_guard lock(m_lock);
    if (!m_running) {
        return false;
    }
    StopLocked(true);
    return true;
}

void CArchiveTransfer::StopLocked(bool removeFile) {
    const bool hadFile = m_created;
    // The file is let go before it is deleted below.
    m_file.Abort();
    m_created = false;
    if (removeFile && hadFile) {
        plat::DeleteFile(m_path); // a failure to delete is ignored
    }
    m_running = false;
}

bool CArchiveTransfer::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

uint64_t CArchiveTransfer::GetReceived() const {
    return m_received.load();
}

uint64_t CArchiveTransfer::GetSize() const {
    std::lock_guard lock(m_lock);
    return m_size;
}

} // namespace hostarc
