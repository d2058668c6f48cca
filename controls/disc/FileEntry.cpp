/*
 * Answers what the disc lists ask about a host file: its name, its size on disc and whether it
 * opens for reading.
 */
#include "controls/disc/FileEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxdisc {

std::string FileEntry::Name() const
{
    const size_t at = m_path.find_last_of("/\\");
    return at == std::string::npos ? m_path : m_path.substr(at + 1);
}

uint64_t DiscBytesOfFileSize(uint64_t size)
{
    // An exact multiple still gains a sector: 2047 bytes count 2048, and 2048 bytes count 4096.
    return size == 0 ? 0 : (size / 2048 + 1) * 2048;
}

uint64_t FileEntry::SizeOnDisc() const
{
    struct stat st {};
    if (m_path.empty() || ::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return DiscBytesOfFileSize(static_cast<uint64_t>(st.st_size));
}

bool FileEntry::CanRead() const
{
    if (m_path.empty())
        return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the type is then checked
    // on the descriptor itself.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

} // namespace kxdisc
