#include "platform/disc/DiscImage.h"

#include "platform/disc/DiscLibrary.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <vector>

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
    IsoNode* added = nullptr;
    if (iso_tree_add_new_node(m_image, dir, name.c_str(), sourcePath.c_str(), &added) < 0)
        return false;
    if (iso_node_get_type(added) != LIBISO_FILE) {
        iso_node_remove(added);
        return false;
    }
    iso_node_set_permissions(added, 0444);
    return true;
}

} // namespace plat::disc
