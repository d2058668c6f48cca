/*
 * Keeps the chosen files within the free space of the medium. File sizes are read from the file
 * system each time a total is needed, so results follow files that grow or vanish. Set the free
 * bytes and the viewer flag before adding, since SpaceCheck depends on both.
 */
#include "controls/disc/DiscContents.h"

#include "controls/disc/BurnList.h"

namespace kxdisc {

uint64_t DiscContents::TotalBytes() const
{
    uint64_t total = m_withViewer ? kViewerAllowanceBytes : 0;
    for (const FileEntry& file : m_files)
        total += file.SizeOnDisc();
    return total;
}

int DiscContents::UsedPercent() const
{
    const uint64_t total = TotalBytes();
    if (total == 0 || m_freeBytes == 0)
        return 0;
    // Handled before the division, so the last line yields 0 to 99.
    if (total >= m_freeBytes)
        return 100;
    return static_cast<int>(total * 100 / m_freeBytes);
}

// Takes off one file at most, so it has to run after every single append, as Append does.
bool DiscContents::SpaceCheck()
{
    if (TotalBytes() <= m_freeBytes)
        return true;
    if (!m_files.empty())
        m_files.pop_back();
    return false;
}

DiscContents::AddResult DiscContents::Add(const std::string& path)
{
    for (const FileEntry& file : m_files)
        if (file.Path() == path)
            return AddResult::Duplicate;
    return Append(path) ? AddResult::Added : AddResult::NoSpace;
}

bool DiscContents::Append(const std::string& path)
{
    m_files.emplace_back(path);
    return SpaceCheck();
}

int DiscContents::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(m_files.size()))
        return -1;
    m_files.erase(m_files.begin() + index);
    if (m_files.empty())
        return -1;
    // Selects the row before the removed one: removing index 2 gives 1, and removing index 0 gives
    // 0 while files remain.
    return index > 0 ? index - 1 : 0;
}

DiscContents::RangeResult DiscContents::SelectRecordings(const std::vector<RecordingFile>& recordings, double from,
                                                         double to)
{
    m_files.clear();
    if (from > to)
        return RangeResult::StartAfterEnd;
    // Half a second as a fraction of a day, the unit of the spans.
    constexpr double kHalfSecond = 0.5 / 86400.0;
    uint64_t sum = 0;
    for (const RecordingFile& file : recordings) {
        if (file.start <= to + kHalfSecond && file.end >= from - kHalfSecond) {
            m_files.emplace_back(file.path);
            sum += m_files.back().SizeOnDisc();
        }
    }
    if (sum > m_freeBytes) {
        m_files.clear();
        return RangeResult::NoSpace;
    }
    return RangeResult::Selected;
}

} // namespace kxdisc
