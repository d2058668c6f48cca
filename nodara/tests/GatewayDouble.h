#pragma once

// A gateway's port control played by the test: refuses the first UPnP requests as told, grants
// a NAT-PMP port as told, and records every request as one line of text.

#include "nodara/base/nodara_exception.h"
#include "nodara/manager/ManagerSeams.h"

#include <mutex>
#include <string>
#include <vector>

namespace nodaratest {

class RecordingGateway : public nodaralib::PortControlGateway {
public:
    bool Search(const nodaralib::IP4Address&) override { return true; }
    void Cancel() override {}
    std::vector<nodaralib::UPnPMapping> ReadMappings() override { return {}; }
    void DeleteMapping(const nodaralib::UPnPMapping&) override {}
    void AddMapping(int, const std::string&, const std::string&, const nodaralib::IPEndPoint&) override {}
    nodaralib::IP4Address NatPmpExternalAddress(const nodaralib::IP4Address&) override { return {}; }
    // "upnp PORT PROTOCOL INTERNAL LEASE DESCRIPTION"
    void AddLeasedMapping(int port, const std::string& description, const std::string& protocol,
                          const nodaralib::IPEndPoint& internal, int lease) override {
        Record("upnp " + std::to_string(port) + " " + protocol + " " + internal.ToString() + " " +
               std::to_string(lease) + " " + description);
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusals > 0) {
            --refusals;
            throw nodaralib::nodara_exception("ConflictInMappingEntry", 718);
        }
    }
    // "upnp delete PORT PROTOCOL"
    void RemoveLeasedMapping(int port, const std::string& protocol) override {
        Record("upnp delete " + std::to_string(port) + " " + protocol);
    }
    // "natpmp TYPE INTERNAL EXTERNAL LIFETIME"
    unsigned short NatPmpMap(int type, unsigned short internal, unsigned short external,
                             unsigned lifetime) override {
        Record("natpmp " + std::to_string(type) + " " + std::to_string(internal) + " " +
               std::to_string(external) + " " + std::to_string(lifetime));
        return natPmpGrant;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Set before use.
    int refusals = 0;
    unsigned short natPmpGrant = 0;

private:
    void Record(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(text);
    }
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace nodaratest
