#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Linux has no drive letters: a drive map gives each letter a directory, and
// the drive's type and space come from the file system that holds it.

// Removable: an optical disc or a device the kernel calls removable; never
// offered for recording.
enum class RecDriveType { None, Fixed, Remote, Removable };

// One entry of the recording drive table: letter (0 for none) and the percent
// of the drive that recording may fill (100: all but a fixed reserve).
struct RecDriveEntry {
    char letter = 0;
    int usage = 100;
};

// What the drive rules need of the recording settings.
struct RecDriveSettings {
    std::array<RecDriveEntry, 26> drives{};
    int driveCount = 0; // entries with a letter, used from entry 0
    int recFileSizeMiB = 16;
    bool circular = true;
};

// The drives as the recording store sees them.
class IRecDrives {
public:
    virtual ~IRecDrives() = default;
    // The directory the letter stands for; empty when it is not mapped.
    virtual std::string Root(char letter) const = 0;
    virtual RecDriveType Type(char letter) const = 0;
    // Total and free MB (1,000,000 bytes); false (both 0) when not known.
    virtual bool SpaceMB(char letter, uint64_t& totalMB, uint64_t& freeMB) const = 0;
    // The letter whose directory holds path; 0 when none.
    virtual char LetterOfPath(const std::string& path) const;
};

// The real map. Letters map to directories through the settings value
// "DriveMap\<letter>" (text); C: defaults to the "Recordings" folder under the
// user's data folder. Space is statvfs's room available to this user.
class CDriveMap : public IRecDrives {
public:
    CDriveMap() = default;
    // The configured map (with the default for C:).
    static CDriveMap Load();
    void Map(char letter, std::string directory);

    std::string Root(char letter) const override;
    RecDriveType Type(char letter) const override;
    bool SpaceMB(char letter, uint64_t& totalMB, uint64_t& freeMB) const override;

private:
    std::array<std::string, 26> m_roots;
};

// Reserve and headroom in MB, as the drive choice counts them.
int64_t DriveReserveMB(uint64_t totalMB, int usage);
int64_t DriveHeadroomMB(uint64_t totalMB, uint64_t freeMB, int usage, int recFileSizeMiB);

// The file-system type of the mount that holds path, from mountinfo text;
// empty when none matches.
std::string MountTypeOf(std::string_view mountInfo, const std::string& path);
// The same mount's device number ("major:minor"); empty when none matches.
std::string MountDeviceOf(std::string_view mountInfo, const std::string& path);
// nfs, cifs, smb3, sshfs and kin count as remote; iso9660 and udf (discs) as
// removable; anything else as fixed.
RecDriveType DriveTypeOfFs(std::string_view fsType);

// The last 14 characters of a folder path read as YYYYMMDDHHMMSS; false when
// they are not such a time. seconds orders the folders.
bool ParseFolderTime(std::string_view path, int64_t& seconds);
