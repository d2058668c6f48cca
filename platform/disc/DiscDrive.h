#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

namespace plat::disc {

// The writers the program offers: libburn's optical drives, then every
// address listed in KX_DISC_DRIVES (entries separated by ';', e.g.
// "stdio:/tmp/disc.iso"), which lets tests and operators write into files.
// False with a reason when libburn cannot start.
bool ListWriterAddresses(std::vector<std::string>& addresses, std::string* error = nullptr);

// The medium in a drive as libburn sees it.
struct MediaState {
    bool present = false;
    bool blank = false;
    int profile = 0;      // current MMC profile, 0 without a medium
    int mediaType = 0;    // MediaTypeOfProfile(profile)
    uint64_t freeSectors = 0; // 2048-byte sectors
    // Write speeds the drive offers for the medium, in 1000-byte units per second.
    std::vector<int> writeSpeeds;
};

enum class OpenResult { Ok, NotFound, Busy, Failed };

// One writer, held (grabbed) for as long as the object lives: a real drive is
// opened exclusively, a "stdio:" pseudo drive is a plain file and is never
// exclusive. Not shared between threads: one thread uses an object at a time.
class DiscDrive {
public:
    static std::unique_ptr<DiscDrive> Open(const std::string& address, OpenResult* result = nullptr);
    ~DiscDrive();

    DiscDrive(const DiscDrive&) = delete;
    DiscDrive& operator=(const DiscDrive&) = delete;

    const std::string& Address() const { return m_address; }
    // The address as a list of device paths (one here; the device node, or the
    // address itself for a pseudo drive).
    std::vector<std::string> VolumePaths() const { return {m_address}; }
    const std::string& ProductId() const { return m_product; }
    // Every MMC profile the drive can handle (0xFFFF alone for a pseudo drive).
    const std::vector<int>& Profiles() const { return m_profiles; }
    bool IsPseudoDrive() const { return m_pseudo; }

    MediaState Media() const;
    // The medium leaves the drive when the object goes away (real drives only).
    void EjectOnRelease() { m_eject = !m_pseudo; }

    burn::burn_drive* Handle() const { return m_drive; }

private:
    DiscDrive() = default;

    burn::burn_drive_info* m_infos = nullptr;
    burn::burn_drive* m_drive = nullptr;
    std::string m_address;
    std::string m_product;
    std::vector<int> m_profiles;
    bool m_pseudo = false;
    bool m_eject = false;
};

} // namespace plat::disc
