#include "platform/disc/DiscImage.h"

#include "platform/disc/DiscLibrary.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace burn;

namespace plat::disc {

namespace {

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool UsableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// A source file as libisofs reads it while the image is written. libisofs
// asks for one 2048-byte block at a time; its own file streams make one read
// call per block, so a disc of 1 GiB cost half a million calls. This one
// reads a MiB at a time and hands the blocks out of that.
struct SourceFile {
    static constexpr size_t kChunk = 1 << 20;
    std::string path;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    std::unique_ptr<uint8_t[]> chunk;
    size_t held = 0; // bytes in chunk
    size_t taken = 0; // of those, handed out
    bool atEnd = false;
};

// The layout of libisofs's stream record, whose first member C++ cannot name.
struct StreamRecord {
    IsoStreamIface* iface;
    int refcount;
    void* data;
};

SourceFile& Source(IsoStream* stream)
{
    return *static_cast<SourceFile*>(reinterpret_cast<StreamRecord*>(stream)->data);
}

int ErrorOf(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return static_cast<int>(ISO_FILE_ACCESS_DENIED);
    case ENOENT:
        return static_cast<int>(ISO_FILE_DOESNT_EXIST);
    case ENOMEM:
        return static_cast<int>(ISO_OUT_OF_MEM);
    default:
        return static_cast<int>(ISO_FILE_ERROR);
    }
}

int SourceOpen(IsoStream* stream)
{
    SourceFile& f = Source(stream);
    if (f.fd >= 0)
        return static_cast<int>(ISO_FILE_ALREADY_OPENED);
    // The file added, not whatever was put at its place since.
    const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ErrorOf(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return static_cast<int>(ISO_FILE_ERROR);
    }
    f.chunk.reset(new (std::nothrow) uint8_t[SourceFile::kChunk]);
    if (!f.chunk) {
        ::close(fd);
        return static_cast<int>(ISO_OUT_OF_MEM);
    }
    f.fd = fd;
    f.held = f.taken = 0;
    f.atEnd = false;
    // As libisofs's own streams: a file that grew or shrank since it was
    // added is written at its added size, and libisofs is told.
    return st.st_size > f.size ? 2 : st.st_size < f.size ? 3 : 1;
}

int SourceClose(IsoStream* stream)
{
    SourceFile& f = Source(stream);
    if (f.fd < 0)
        return static_cast<int>(ISO_FILE_NOT_OPENED);
    ::close(f.fd);
    f.fd = -1;
    f.chunk.reset();
    return 1;
}

off_t SourceSize(IsoStream* stream)
{
    return Source(stream).size;
}

// Refills the chunk; false on a read error.
bool Refill(SourceFile& f)
{
    f.held = f.taken = 0;
    while (f.held < SourceFile::kChunk) {
        const ssize_t n = ::read(f.fd, f.chunk.get() + f.held, SourceFile::kChunk - f.held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            f.atEnd = true;
            break;
        }
        f.held += static_cast<size_t>(n);
    }
    return true;
}

int SourceRead(IsoStream* stream, void* buffer, size_t count)
{
    SourceFile& f = Source(stream);
    if (f.fd < 0)
        return static_cast<int>(ISO_FILE_NOT_OPENED);
    if (count > static_cast<size_t>(INT32_MAX))
        count = static_cast<size_t>(INT32_MAX);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Only the last piece before the end may be short.
    while (done < count) {
        if (f.taken == f.held) {
            if (f.atEnd)
                break;
            if (!Refill(f))
                return static_cast<int>(ISO_FILE_READ_ERROR);
            if (f.held == 0)
                break;
        }
        const size_t n = std::min(count - done, f.held - f.taken);
        std::memcpy(out + done, f.chunk.get() + f.taken, n);
        f.taken += n;
        done += n;
    }
    return static_cast<int>(done);
}

int SourceRepeatable(IsoStream*)
{
    return 1;
}

void SourceId(IsoStream* stream, unsigned int* fsId, dev_t* deviceId, ino_t* inodeId)
{
    // The same file added twice is one stream to libisofs, as with its own.
    const SourceFile& f = Source(stream);
    *fsId = 0x4B58; // any number of its own: only compared with other streams
    *deviceId = f.device;
    *inodeId = f.inode;
}

void SourceFree(IsoStream* stream)
{
    SourceFile* f = &Source(stream);
    if (f->fd >= 0)
        ::close(f->fd);
    delete f;
}

IsoStreamIface g_sourceFileIface = {
    0, {'u', 's', 'e', 'r'}, SourceOpen, SourceClose, SourceSize, SourceRead, SourceRepeatable, SourceId, SourceFree,
    nullptr, nullptr, nullptr, nullptr,
};

// A stream over path, of the size st gives; null when out of memory. The
// caller's reference is the only one.
IsoStream* NewSourceStream(const std::string& path, const struct stat& st)
{
    auto* record = static_cast<StreamRecord*>(std::malloc(sizeof(StreamRecord)));
    if (!record)
        return nullptr;
    auto* f = new (std::nothrow) SourceFile;
    if (!f) {
        std::free(record);
        return nullptr;
    }
    f->path = path;
    f->size = st.st_size;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    record->iface = &g_sourceFileIface;
    record->refcount = 1;
    record->data = f;
    return reinterpret_cast<IsoStream*>(record);
}

} // namespace

bool IsSafeImagePath(const std::string& imagePath)
{
    if (imagePath.size() < 2 || imagePath[0] != '/')
        return false;
    for (const std::string& part : Components(imagePath))
        if (!UsableName(part))
            return false;
    return true;
}

DiscImage::DiscImage(const std::string& volumeId)
{
    if (!EnsureDiscLibraries())
        return;
    IsoImage* image = nullptr;
    if (iso_image_new(volumeId.c_str(), &image) < 0)
        return;
    iso_image_set_volume_id(image, volumeId.c_str());
    // Files are read with the program's rights; their owners and modes on
    // the disc are the plain, readable ones.
    m_image = image;
}

DiscImage::~DiscImage()
{
    if (m_image)
        iso_image_unref(m_image);
}

bool DiscImage::AddFolder(const std::string& imagePath)
{
    if (!m_image || !IsSafeImagePath(imagePath))
        return false;
    IsoDir* dir = iso_image_get_root(m_image);
    for (const std::string& part : Components(imagePath)) {
        IsoNode* node = nullptr;
        if (iso_dir_get_node(dir, part.c_str(), &node) == 1) {
            if (iso_node_get_type(node) != LIBISO_DIR)
                return false;
            dir = reinterpret_cast<IsoDir*>(node);
            continue;
        }
        IsoDir* created = nullptr;
        if (iso_tree_add_new_dir(dir, part.c_str(), &created) < 0)
            return false;
        iso_node_set_permissions(reinterpret_cast<IsoNode*>(created), 0555);
        dir = created;
    }
    return true;
}

bool DiscImage::AddFile(const std::string& imagePath, const std::string& sourcePath)
{
    if (!m_image || !IsSafeImagePath(imagePath))
        return false;
    const size_t slash = imagePath.rfind('/');
    const std::string folder = imagePath.substr(0, slash);
    const std::string name = imagePath.substr(slash + 1);
    IsoDir* dir = iso_image_get_root(m_image);
    if (!folder.empty()) {
        IsoNode* node = nullptr;
        if (iso_tree_path_to_node(m_image, folder.c_str(), &node) != 1 || iso_node_get_type(node) != LIBISO_DIR)
            return false;
        dir = reinterpret_cast<IsoDir*>(node);
    }
    // A regular file only, never through a link.
    struct stat st {};
    if (::lstat(sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(sourcePath.c_str(), R_OK) != 0)
        return false;
    IsoStream* stream = NewSourceStream(sourcePath, st);
    if (!stream)
        return false;
    IsoFile* added = nullptr;
    if (iso_image_add_new_file(m_image, dir, name.c_str(), stream, &added) < 0) {
        iso_stream_unref(stream); // the new file node takes it only on success
        return false;
    }
    IsoNode* node = reinterpret_cast<IsoNode*>(added);
    iso_node_set_permissions(node, 0444);
    iso_node_set_uid(node, st.st_uid);
    iso_node_set_gid(node, st.st_gid);
    iso_node_set_atime(node, st.st_atim.tv_sec);
    iso_node_set_mtime(node, st.st_mtim.tv_sec);
    iso_node_set_ctime(node, st.st_ctim.tv_sec);
    return true;
}

} // namespace plat::disc
