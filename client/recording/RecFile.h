#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Catalogue entry of one closed recording file: its period, sizes and block
// count. The file is opened only for the length of one call.
class CRecFile {
public:
    // How a header read went. Only Garbage may lead to deleting the file.
    enum class HeaderStatus {
        Ok,
        Garbage,    // opened and read as unclosed or shorter than its header
        Damaged,    // closed, but its tables do not fit the length: kept as it is
        Empty,      // closed with no block: nothing to list, kept as it is
        Unreadable, // could not be opened or read (access, descriptors, I/O)
        Busy,       // open for writing (the recorder's current file)
    };

    // Ids for many entries made together (the files of an index): one
    // reservation instead of one atomic step for each entry.
    class IdBlock {
    public:
        explicit IdBlock(uint64_t count);
        // The next id reserved; a fresh one once they are used up.
        uint64_t Next();

    private:
        uint64_t m_next;
        uint64_t m_end;
    };

    explicit CRecFile(std::string path);
    CRecFile(std::string path, IdBlock& ids);
    virtual ~CRecFile() = default;
    CRecFile(const CRecFile&) = delete;
    CRecFile& operator=(const CRecFile&) = delete;

    // Makes this entry a new one for path: a new id, no period, sizes or
    // blocks. Its storage is kept: a rescan reuses the entries it dropped
    // instead of freeing and allocating thousands of them.
    void Renew(std::string_view path, IdBlock& ids);

    // True when the file is a closed recording file; fills the catalogue fields.
    bool ReadHeader() { return ReadHeaderStatus() == HeaderStatus::Ok; }
    HeaderStatus ReadHeaderStatus();
    // Deletes the file and its ".kxs" companion; the MiB freed, less those of
    // a file whose removal failed.
    uint32_t DeleteFiles();
    // The first block whose time is at or after t (0 before the start, the last
    // block after the end); -1 when the file cannot be read.
    int FindBlock(const plat::SYSTEMTIME& t);
    // The time of block n (an invalid time walks back to an earlier valid one,
    // entry 1 at most). False for n outside the table or a failed read.
    bool ReadBlockTime(plat::SYSTEMTIME& out, int block);

    // Process-wide unique, never reused: positions and notices name files by it.
    uint64_t GetId() const { return m_nId; }

    std::string m_strPath;
    std::optional<plat::SYSTEMTIME> m_pStart;
    std::optional<plat::SYSTEMTIME> m_pEnd;
    uint32_t m_nSize = 0;      // MiB, half rounds up
    uint32_t m_nSoundSize = 0; // MiB of the ".kxs" companion
    uint32_t m_nBlocks = 0;
    uint32_t m_nLostBlocks = 0; // of a file cut short: blocks past the cut (m_nBlocks are whole)

private:
    uint64_t m_nId;
};

class CRecFileSource;
struct RecFileLayout;
// The time of block n of an opened file, walking back over invalid times as
// CRecFile::ReadBlockTime does; read errors are logged against path.
bool ReadBlockTimeFrom(CRecFileSource& src, const RecFileLayout& layout, const std::string& path, uint32_t n,
                       plat::SYSTEMTIME& out);

// Bytes to whole MiB; a remainder of 512 KiB or more counts as one more.
uint32_t SizeInMiB(uint64_t bytes);

// Times compared at 100-nanosecond resolution (invalid times sort first).
uint64_t RecTimeKey(const plat::SYSTEMTIME& t);
