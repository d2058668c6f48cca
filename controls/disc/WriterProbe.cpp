/*
 * Reads a disc writer into plain values that the pages can keep without holding the drive. Each
 * probe opens the drive anew, so the result is a snapshot and callers probe again before relying
 * on it.
 */
#include "controls/disc/WriterProbe.h"

#include "controls/disc/DiscTexts.h"
#include "platform/disc/DiscDrive.h"

namespace kxdisc {

WriterProbe ProbeWriter(const std::string& address)
{
    WriterProbe probe;
    plat::disc::OpenResult result{};
    auto drive = plat::disc::DiscDrive::Open(address, &result);
    if (!drive) {
        // A drive held by another program gets its own message; other open failures share the
        // general one.
        probe.error = result == plat::disc::OpenResult::Busy
            ? FormatS("Failed: %s is exclusive owner", address)
            : FormatS("Failed to initialize recorder - Unique ID:%s", address);
        return probe;
    }
    probe.ok = true;
    std::string paths;
    for (const std::string& path : drive->VolumePaths())
        paths += (paths.empty() ? "" : ",") + path;
    // No separator stands between the last path and the product id.
    probe.itemText = paths + drive->ProductId();
    probe.profiles = drive->Profiles();
    const plat::disc::MediaState media = drive->Media();
    probe.present = media.present;
    probe.blank = media.blank;
    probe.mediaType = media.mediaType;
    probe.freeSectors = media.freeSectors;
    probe.speedsKBs = media.writeSpeeds;
    return probe;
}

bool ListWriters(std::vector<std::string>& addresses, std::string& error)
{
    std::string reason;
    if (!plat::disc::ListWriterAddresses(addresses, &reason)) {
        error = reason;
        return false;
    }
    // An empty list counts as failure, so true means at least one address.
    if (addresses.empty()) {
        error = "There were no writable devices detected!";
        return false;
    }
    return true;
}

} // namespace kxdisc
