#pragma once

#include <memory>
#include <string>

class CCommClient;

// A peer-to-peer connection attempt of one client. The peer-to-peer transport
// implements it; a client that holds one is a peer-to-peer client.
class CKXHolePunch {
public:
    virtual ~CKXHolePunch() = default;
};

// Starts peer-to-peer attempts over the connectivity library's manager.
class CPeerToPeerManager {
public:
    virtual ~CPeerToPeerManager() = default;
    // Starts an attempt of `client` toward the host with that peer id.
    virtual std::unique_ptr<CKXHolePunch> StartHolePunch(CCommClient& client, const std::string& peerId) = 0;
};
