/*
 * Gives drive letters a directory and answers what kind of drive and how much space stand behind
 * each. CDriveMap loads the directories from the settings, and Type matches a root against the
 * mount table and then asks sysfs about the block device. The reserve and headroom functions turn
 * space figures into what recording may use. ParseFolderTime stands apart and reads a time from
 * the end of a folder path.
 */
#include "client/recording/RecDrives.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/time/SystemTime.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <climits>
#include <cstdlib>

namespace {

// Either case gives 0 to 25; anything else gives -1, which callers must test before indexing
// m_roots.
int LetterIndex(char letter) {
    const int c = std::toupper(static_cast<unsigned char>(letter));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// mountinfo escapes blanks and the like as \ooo.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash, so a shorter tail is copied as it stands.
        // "\040" is octal 40, which is 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct(s.substr(i + 1, 3));
            out.push_back(static_cast<char>(std::strtol(oct.c_str(), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool UnderMount(const std::string& path, const std::string& mount) {
    if (mount == "/") {
        return true;
    }
    // The character after the prefix must be a slash or the end: "/mnt/a" holds "/mnt/a/x" but not
    // "/mnt/ab".
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

bool IsRemovableDevice(const std::string& device);

} // namespace

char IRecDrives::LetterOfPath(const std::string& path) const {
    char best = 0;
    size_t bestLength = 0;
    for (char l = 'A'; l <= 'Z'; ++l) {
        const std::string root = Root(l);
        // The longest root wins, so a drive nested in another drive's directory is found first.
        // With equal roots the earlier letter stays.
        if (!root.empty() && UnderMount(path, root) && root.size() > bestLength) {
            best = l;
            bestLength = root.size();
        }
    }
    return best;
}

CDriveMap CDriveMap::Load() {
    CDriveMap map;
    const std::string key = g_strSettingsKey + "DriveMap";
    const std::string defaultC = plat::AppDataFolder() + "/Recordings";
    for (char l = 'A'; l <= 'Z'; ++l) {
        const char name[2] = {l, 0};
        map.Map(l, RegGetString(key, name, l == 'C' ? defaultC.c_str() : ""));
    }
    // The default C: is the program's own folder: made here, so that a new
    // profile has a drive to record to.
    if (map.Root('C') == defaultC && !plat::DirectoryExists(defaultC)) {
        plat::CreateDirectories(defaultC);
    }
    return map;
}

void CDriveMap::Map(char letter, std::string directory) {
    const int i = LetterIndex(letter);
    if (i >= 0) {
        // UnderMount expects the slash right after the root, so "/rec/" is stored as "/rec". A
        // lone "/" is kept.
        while (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        }
        m_roots[static_cast<size_t>(i)] = std::move(directory);
    }
}

std::string CDriveMap::Root(char letter) const {
    const int i = LetterIndex(letter);
    return i < 0 ? std::string() : m_roots[static_cast<size_t>(i)];
}

RecDriveType CDriveMap::Type(char letter) const {
    const std::string root = Root(letter);
    if (root.empty() || !plat::DirectoryExists(root)) {
        return RecDriveType::None;
    }
    char real[PATH_MAX];
    // The mount table lists real paths, so a root that is a symbolic link must be resolved before
    // matching. If that fails, the root is matched as written.
    const std::string resolved = realpath(root.c_str(), real) ? std::string(real) : root;
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    const std::string type = MountTypeOf(text.str(), resolved);
    if (type.empty()) {
        return RecDriveType::Fixed;
    }
    const RecDriveType byFs = DriveTypeOfFs(type);
    // The device flag is asked only when the file system type left the drive as fixed; a remote or
    // disc type already decides.
    if (byFs == RecDriveType::Fixed && IsRemovableDevice(MountDeviceOf(text.str(), resolved))) {
        return RecDriveType::Removable;
    }
    return byFs;
}

bool CDriveMap::SpaceMB(char letter, uint64_t& totalMB, uint64_t& freeMB) const {
    totalMB = freeMB = 0;
    const std::string root = Root(letter);
    plat::DiskSpace space;
    if (root.empty() || !plat::GetDiskSpace(root, space)) {
        return false;
    }
    totalMB = space.totalBytes / 1000 / 1000;
    freeMB = space.freeBytes / 1000 / 1000;
    return true;
}

// With 1000 MB total and usage 90, the reserve is 1000 * 10 / 100 = 100 MB.
int64_t DriveReserveMB(uint64_t totalMB, int usage) {
    if (usage == 100) {
        return 256;
    }
    // total x (1 - usage/100), ordered so that whole percents give whole MB
    // (1 - 0.9 is not 0.1 in binary floating point).
    return static_cast<int64_t>(static_cast<double>(totalMB) * (100 - usage) / 100.0);
}

// Signed, because a nearly full drive gives a negative result. With 1000 MB total, 500 free, usage
// 90 and 16 MiB files: 500 - (100 + 32) = 368.
int64_t DriveHeadroomMB(uint64_t totalMB, uint64_t freeMB, int usage, int recFileSizeMiB) {
    return static_cast<int64_t>(freeMB) -
           (DriveReserveMB(totalMB, usage) + 2 * static_cast<int64_t>(recFileSizeMiB));
}

namespace {

struct MountMatch {
    std::string type;
    std::string device;
};

MountMatch MountOf(std::string_view mountInfo, const std::string& path) {
    MountMatch best;
    size_t bestLength = 0;
    size_t pos = 0;
    while (pos < mountInfo.size()) {
        size_t eol = mountInfo.find('\n', pos);
        if (eol == std::string_view::npos) {
            eol = mountInfo.size();
        }
        const std::string_view line = mountInfo.substr(pos, eol - pos);
        pos = eol + 1;
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields{std::string(line)};
        std::string id, parent, dev, root, mount, word;
        if (!(fields >> id >> parent >> dev >> root >> mount)) {
            continue;
        }
        // The number of optional fields varies from line to line, so the type can only be found
        // behind the lone "-".
        while (fields >> word && word != "-") {
        }
        std::string type;
        if (word != "-" || !(fields >> type)) {
            continue;
        }
        // Unescaped before the comparison, so that a mount point with a blank matches and its
        // length counts real characters.
        mount = Unescape(mount);
        // Of equally long mount points the later line wins, because a mount placed over another on
        // the same directory hides the earlier one.
        if (UnderMount(path, mount) && mount.size() >= bestLength) {
            best = {type, dev};
            bestLength = mount.size();
        }
    }
    return best;
}

// The kernel's removable flag of a block device or of the disk that holds
// the partition.
bool IsRemovableDevice(const std::string& device) {
    if (device.empty()) {
        return false;
    }
    const std::string base = "/sys/dev/block/" + device;
    // A partition has no removable file of its own. Its sysfs entry is a link into the disk's
    // directory, so ".." leads to the disk's flag. The first flag that can be read decides.
    for (const std::string& flag : {base + "/removable", base + "/../removable"}) {
        std::ifstream in(flag);
        int value = 0;
        if (in >> value) {
            return value == 1;
        }
    }
    return false;
}

} // namespace

std::string MountTypeOf(std::string_view mountInfo, const std::string& path) {
    return MountOf(mountInfo, path).type;
}

std::string MountDeviceOf(std::string_view mountInfo, const std::string& path) {
    return MountOf(mountInfo, path).device;
}

RecDriveType DriveTypeOfFs(std::string_view t) {
    for (std::string_view remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p",
                                    "afs", "ceph", "glusterfs", "fuse.glusterfs"}) {
        if (t == remote) {
            return RecDriveType::Remote;
        }
    }
    if (t == "iso9660" || t == "udf") {
        return RecDriveType::Removable;
    }
    return RecDriveType::Fixed;
}

bool ParseFolderTime(std::string_view path, int64_t& seconds) {
    if (path.size() < 14) {
        return false;
    }
    // Whatever stands before the last 14 characters is ignored, so "/x/20240131235959" reads as
    // 2024-01-31 23:59:59. A trailing slash makes the digit check fail.
    const std::string_view s = path.substr(path.size() - 14);
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = 0; i < n; ++i) {
            v = v * 10 + (s[at + i] - '0');
        }
        return static_cast<uint16_t>(v);
    };
    // The third field is the day of the week, left 0 here; the day of the month comes fourth.
    plat::SYSTEMTIME t{num(0, 4), num(4, 2), 0, num(6, 2), num(8, 2), num(10, 2), num(12, 2), 0};
    uint64_t ft = 0;
    // Fourteen digits need not form a date, so the conversion has the last word.
    if (!plat::SystemTimeToFileTime(t, ft)) {
        return false;
    }
    seconds = static_cast<int64_t>(ft / plat::kFileTimeTicksPerSecond);
    return true;
}
