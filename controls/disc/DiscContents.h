#pragma once

#include "controls/disc/FileEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxdisc {

// A recording file the host listed, with its span (OLE dates: days since
// 1899-12-30, fractions are the time of day).
struct RecordingFile {
    std::string path;
    double start = 0;
    double end = 0;
};

// The disc contents page's rules: the chosen files, whether the player goes
// with them, and the free space of the medium they must fit on.
class DiscContents {
public:
    enum class AddResult { Added, Duplicate, NoSpace };
    enum class RangeResult { Selected, StartAfterEnd, NoSpace };

    void SetFreeBytes(uint64_t bytes) { m_freeBytes = bytes; }
    uint64_t FreeBytes() const { return m_freeBytes; }
    void SetWithViewer(bool with) { m_withViewer = with; }
    bool WithViewer() const { return m_withViewer; }

    const std::vector<FileEntry>& Files() const { return m_files; }
    void Clear() { m_files.clear(); }

    // Sizes on disc of the files, plus the player's allowance when it goes too.
    uint64_t TotalBytes() const;
    // The used-space bar: total x 100 / free, at most 100; 0 when either is 0.
    int UsedPercent() const;
    // Next is offered once there is something to write.
    bool CanGoNext() const { return !m_files.empty(); }

    // "Add": a path already listed is refused; a file that does not fit is
    // added and taken off again.
    AddResult Add(const std::string& path);
    // Appends without the duplicate check (refilling from the shared list),
    // then checks the space.
    bool Append(const std::string& path);
    // When the total exceeds the free space the last file is removed: false.
    bool SpaceCheck();
    // Removes the file at index; returns the index to select next, -1 for none.
    int Remove(int index);

    // Recording-file disc: every file whose span touches [from, to] (bounds
    // included, half a second of tolerance). When they do not fit the list
    // stays empty.
    RangeResult SelectRecordings(const std::vector<RecordingFile>& recordings, double from, double to);

private:
    std::vector<FileEntry> m_files;
    uint64_t m_freeBytes = 0;
    bool m_withViewer = true;
};

} // namespace kxdisc
