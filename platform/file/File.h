#pragma once

#include "platform/file/FileException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// A file handle with the class library's open flags, 64-bit offsets and file
// exceptions. Unbuffered: every Read and Write is one or more system calls.
//
// Linux has no share modes. A file opened for writing (modeWrite or
// modeReadWrite, unless shareDenyNone is given) is registered as "open for
// writing" in this process and holds an exclusive open-file-description lock,
// so a second writer - in this process or another one - fails with
// sharingViolation, and scans can skip live files (IsOpenForWrite,
// IsLockedByOther). Readers are never refused.
class File {
public:
    // Open flags, combined with '|', values as in the class library.
    static constexpr uint32_t modeRead = 0x0000;
    static constexpr uint32_t modeWrite = 0x0001;
    static constexpr uint32_t modeReadWrite = 0x0002;
    static constexpr uint32_t shareCompat = 0x0000;
    static constexpr uint32_t shareExclusive = 0x0010;
    static constexpr uint32_t shareDenyWrite = 0x0020;
    static constexpr uint32_t shareDenyRead = 0x0030;
    // Writers opened with this flag take no write lock (shared logs).
    static constexpr uint32_t shareDenyNone = 0x0040;
    static constexpr uint32_t modeNoInherit = 0x0080;
    // Create the file; truncate it unless modeNoTruncate is given too.
    static constexpr uint32_t modeCreate = 0x1000;
    static constexpr uint32_t modeNoTruncate = 0x2000;
    static constexpr uint32_t typeText = 0x4000;   // ignored: no text translation here
    static constexpr uint32_t typeBinary = 0x8000; // ignored
    // Our own addition: every write goes to the end of the file.
    static constexpr uint32_t modeAppend = 0x10000;
    // Our own addition: only a regular file that the name itself is. A link
    // is not followed, and a FIFO or device named like the file is refused
    // without waiting for a writer (accessDenied).
    static constexpr uint32_t modeRegularOnly = 0x20000;
    // Our own addition: with modeCreate, a name that exists already is
    // refused (fileExists's cause): never truncates, never opens another's file.
    static constexpr uint32_t modeCreateNew = 0x40000;

    enum SeekPosition { begin = 0, current = 1, end = 2 };

    File() = default;
    // Throwing form: opens or throws FileException.
    File(const std::string& path, uint32_t openFlags);
    ~File();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Length and change times (nanoseconds since 1970) of a file.
    struct Status {
        uint64_t length = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
    };

    // Non-throwing form: false on failure, with the cause in *error when given.
    // *status, when given, receives what the opened file's handle showed on
    // opening (before any truncation): no second look is needed.
    bool Open(const std::string& path, uint32_t openFlags, FileException* error = nullptr,
              Status* status = nullptr) noexcept;

    // Reads up to count bytes; returns the number read (short only at the end
    // of the file). Throws FileException on an error.
    size_t Read(void* buffer, size_t count);
    // Writes all count bytes or throws (diskFull, hardIO, ...).
    void Write(const void* buffer, size_t count);

    // Moves the position; returns the new position. A position before the
    // start throws badSeek.
    uint64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    uint64_t GetPosition() const;
    uint64_t GetLength() const;
    void SetLength(uint64_t newLength);

    // Data is handed to the kernel by every Write already; durable=true also
    // waits until it is on the disk (fsync).
    void Flush(bool durable = false);

    // Closes the file; throws when the final close reports an error.
    void Close();
    // Closes without throwing (for clean-up paths).
    void Abort() noexcept;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_path; }
    int Handle() const { return m_fd; }

private:
    friend class TempFile;
    void AdoptDescriptor(int fd, std::string path);
    void Release() noexcept;
    [[noreturn]] void ThrowErrno(int err) const;

    int m_fd = -1;
    std::string m_path;
    bool m_writeRegistered = false;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
};

// True when this process holds the file open for writing through plat::File.
bool IsOpenForWrite(const std::string& path);
// True when an open file description (of any process, this one included) holds
// a write lock on the file. False for a missing or unreadable file.
bool IsLockedByOther(const std::string& path);

} // namespace plat
