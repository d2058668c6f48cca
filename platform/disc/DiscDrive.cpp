/*
 * Finds the addresses of disc writers and turns one into a grabbed libburn drive whose medium can
 * be queried. Both listing and opening start the disc libraries first. Open probes a real device
 * for another holder, grabs it and caches its product and profiles, while Media asks libburn
 * afresh on each call. The grab lasts until the destructor, which releases the drive and ejects
 * the medium if that was requested.
 */
#include "platform/disc/DiscDrive.h"

#include "platform/disc/DiscLibrary.h"
#include "platform/disc/MediaProfiles.h"

#include <libburn/libburn.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace burn;

namespace plat::disc {

namespace {

bool IsPseudoAddress(const std::string& address)
{
    return address.rfind("stdio:", 0) == 0;
}

// A real drive that another program holds open exclusively.
bool IsBusyDevice(const std::string& path)
{
    // On a block device, O_EXCL without O_CREAT fails with EBUSY while another exclusive holder
    // exists. O_NONBLOCK lets the open succeed with no disc in the drive. Other errors, such as a
    // missing node, do not count as busy.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EBUSY;
}

} // namespace

bool ListWriterAddresses(std::vector<std::string>& addresses, std::string* error)
{
    // Cleared before the libraries are started, so a failure leaves an empty list rather than an
    // old one.
    addresses.clear();
    if (!EnsureDiscLibraries(error))
        return false;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs on a libburn worker and must be asked again until it
    // answers; a scan left unanswered blocks every later write.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (scanned > 0 && infos) {
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            if (burn_drive_d_get_adr(infos[i].drive, adr) > 0 && adr[0])
                addresses.emplace_back(adr);
        }
        burn_drive_info_free(infos);
    }
    if (const char* extra = std::getenv("KX_DISC_DRIVES")) {
        std::string list(extra);
        size_t start = 0;
        // With "a;b" the passes start at 0 and 2, then start becomes 4, past the size of 3, and
        // the loop ends. A trailing or doubled ';' gives an empty entry, which is dropped.
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            std::string entry = list.substr(start, end - start);
            if (!entry.empty())
                addresses.push_back(std::move(entry));
            start = end + 1;
        }
    }
    return true;
}

std::unique_ptr<DiscDrive> DiscDrive::Open(const std::string& address, OpenResult* result)
{
    auto set = [&](OpenResult r) {
        if (result)
            *result = r;
    };
    if (address.empty() || !EnsureDiscLibraries()) {
        set(OpenResult::Failed);
        return nullptr;
    }
    const bool pseudo = IsPseudoAddress(address);
    if (!pseudo && IsBusyDevice(address)) {
        set(OpenResult::Busy);
        return nullptr;
    }
    std::unique_ptr<DiscDrive> drive(new DiscDrive);
    // libburn takes the address as a mutable char pointer, so it gets a copy.
    std::string adr = address;
    if (burn_drive_scan_and_grab(&drive->m_infos, adr.data(), 1) <= 0 || !drive->m_infos) {
        // The destructor releases the drive whenever m_infos is set, so it must be null when
        // nothing was grabbed. The busy probe is repeated because another program may have taken
        // the device since the first one.
        drive->m_infos = nullptr;
        set(!pseudo && IsBusyDevice(address) ? OpenResult::Busy
            : (!pseudo && ::access(address.c_str(), F_OK) != 0) ? OpenResult::NotFound
                                                                 : OpenResult::Failed);
        return nullptr;
    }
    drive->m_drive = drive->m_infos[0].drive;
    drive->m_address = address;
    drive->m_pseudo = pseudo;
    drive->m_product = drive->m_infos[0].product;
    int count = 0;
    int profiles[64] = {};
    char current[64] = {};
    if (burn_drive_get_all_profiles(drive->m_drive, &count, profiles, current) == 1)
        drive->m_profiles.assign(profiles, profiles + std::min(count, 64));
    // Without a profile list, the profile of the loaded medium stands in; with neither, the list
    // stays empty.
    if (drive->m_profiles.empty()) {
        int profile = 0;
        char name[80] = {};
        if (burn_disc_get_profile(drive->m_drive, &profile, name) == 1 && profile)
            drive->m_profiles.push_back(profile);
    }
    set(OpenResult::Ok);
    return drive;
}

DiscDrive::~DiscDrive()
{
    if (m_infos) {
        // The release comes first because m_drive was taken from the m_infos array freed next.
        burn_drive_release(m_drive, m_eject ? 1 : 0);
        burn_drive_info_free(m_infos);
    }
}

MediaState DiscDrive::Media() const
{
    MediaState state;
    const burn_disc_status status = burn_disc_get_status(m_drive);
    // Appendable and full discs count as present too, though not as blank.
    state.present = status != BURN_DISC_EMPTY && status != BURN_DISC_UNREADY && status != BURN_DISC_UNSUITABLE;
    state.blank = status == BURN_DISC_BLANK;
    char name[80] = {};
    int profile = 0;
    if (state.present && burn_disc_get_profile(m_drive, &profile, name) == 1)
        state.profile = profile;
    state.mediaType = MediaTypeOfProfile(state.profile);
    if (state.present) {
        const off_t bytes = burn_disc_available_space(m_drive, nullptr);
        // Whole sectors only: 5000 bytes give 2, and a zero or negative answer gives 0.
        state.freeSectors = bytes > 0 ? static_cast<uint64_t>(bytes) / 2048 : 0;
        burn_speed_descriptor* list = nullptr;
        if (burn_drive_get_speedlist(m_drive, &list) > 0) {
            // Speeds keep libburn's order, and repeated values are not merged.
            for (burn_speed_descriptor* d = list; d; d = d->next)
                if (d->write_speed > 0 && d->source == 2)
                    state.writeSpeeds.push_back(d->write_speed);
            burn_drive_free_speedlist(&list);
        }
    }
    return state;
}

} // namespace plat::disc
