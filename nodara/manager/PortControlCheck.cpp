/*
 * Finds out whether the local gateway offers port control, and removes outdated mappings on the
 * way. CheckPortControl runs the UPnP part and then the NAT-PMP part, each in its own try block,
 * so a failure in the first neither prevents the second nor reaches the caller. MappingIsStale
 * decides from the description alone which mappings may be deleted. Both use the time handed in by
 * the caller rather than reading the clock.
 */
#include "nodara/manager/PortControlCheck.h"

#include "nodara/base/config.h"

#include <cctype>
#include <exception>

namespace nodaralib {

bool MappingIsStale(const std::string& description, std::time_t now, int expirationMinutes) {
    const std::string prefix = MappingDescriptionPrefix;
    const size_t at = description.find(prefix);
    // Ten digits must follow the prefix; longer descriptions are accepted and the rest is ignored.
    // A description that cannot be read counts as not stale, so the mapping is kept.
    if (at == std::string::npos || description.size() < at + prefix.size() + 10) {
        return false;
    }
    // Five two-digit fields: year, month, day, hour and minute.
    int fields[5];
    for (int i = 0; i < 5; ++i) {
        const char hi = description[at + prefix.size() + 2 * i];
        const char lo = description[at + prefix.size() + 2 * i + 1];
        if (!std::isdigit(static_cast<unsigned char>(hi)) || !std::isdigit(static_cast<unsigned char>(lo))) {
            return false;
        }
        fields[i] = (hi - '0') * 10 + (lo - '0');
    }
    std::tm created{};
    // tm_year counts from 1900 and tm_mon from 0, so year field 24 becomes 124 (2024) and month
    // field 03 becomes 2.
    created.tm_year = 100 + fields[0];
    created.tm_mon = fields[1] - 1;
    created.tm_mday = fields[2];
    created.tm_hour = fields[3];
    created.tm_min = fields[4];
    // A negative value lets mktime work out whether daylight saving time applied at that local
    // time.
    created.tm_isdst = -1;
    const std::time_t createdAt = std::mktime(&created);
    if (createdAt == static_cast<std::time_t>(-1)) {
        return false;
    }
    // With 60 minutes the limit is 3600 seconds: an age of exactly 3600 is kept, 3601 is stale.
    return now - createdAt > static_cast<std::time_t>(expirationMinutes) * 60;
}

PortControlResult CheckPortControl(PortControlGateway& gateway, const IP4Address& localAddress,
                                   const IPEndPoint& probeInternal, int probeExternalPort, std::time_t now,
                                   const std::function<void(const std::string&)>& log) {
    PortControlResult result;
    try {
        if (gateway.Search(localAddress)) {
            log("UPnP equiped NAT device found!");
            const auto mappings = gateway.ReadMappings();
            if (!mappings.empty()) {
                // Set before the clean-up, so an exception while deleting still leaves UPnP
                // reported as found.
                result.upnp = true;
                for (const auto& mapping : mappings) {
                    log("UPnP maintain - entry processing");
                    if (MappingIsStale(mapping.description, now, config::get_UPNPExpiration_minutes())) {
                        gateway.DeleteMapping(mapping);
                    } else {
                        log("UPnP maintain - entry processing finished");
                    }
                }
            } else {
                // The probe only proves that we may map ports; nothing should stay forwarded.
                UPnPMapping probe(true, "TCP", "", probeExternalPort, probeInternal.GetAddress().ToString(),
                                  probeInternal.GetPort(), ProbeMappingDescription, 0);
                // If adding throws, upnp stays false. Once it has succeeded the proof is made, so
                // the flag is set before the deletion, which may throw as well.
                gateway.AddMapping(probeExternalPort, ProbeMappingDescription, "TCP", probeInternal);
                result.upnp = true;
                gateway.DeleteMapping(probe);
            }
        }
    } catch (const std::exception& e) {
        log(std::string("UPnP device maintainance could not be completed:") + e.what());
    }
    log("NAT PMP, PCP existence check...");
    try {
        const IP4Address external = gateway.NatPmpExternalAddress(localAddress);
        // A default-constructed address is taken as no answer.
        if (external != IP4Address()) {
            log("NAT PMP or PCP found equiped device found!");
            result.natPmp = true;
        }
    } catch (const std::exception& e) {
        log(std::string("NAT PMP check could not be completed:") + e.what());
    }
    log("Finished UPnP, NAT PMP, PCP check.");
    return result;
}

} // namespace nodaralib
