#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/index/VNetwork.h"
#include "nodara/index/VObject.h"
#include "nodara/index/VUser.h"
#include "nodara/types/IPEndPoint.h"
#include "nodara/types/Peer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace nodaralib {

// Client of the index service: users, virtual networks and other objects stored as property
// bags, queries over them, membership and user authentication. Every operation is one request
// and one answer over its own connection, so several threads may use one manager at once.
// Each throws 7718 when no answer came and the server's own code and message when it refused.
// Passwords travel inside the request only; they are never logged.
class VNManager : public NodaraBase {
public:
    enum Opcode : uint8_t {
        OpSaveUser = 3,
        OpSaveNetwork = 4,
        OpDeleteUser = 5,
        OpDeleteNetwork = 6,
        OpQueryUsersCount = 7,
        OpQueryNetworksCount = 8,
        OpQueryUsers = 9,
        OpQueryNetworks = 10,
        OpChangeUserPassword = 11,
        OpJoinUserToNetwork = 12,
        OpUnJoinUserFromNetwork = 13,
        OpAuthenticateUser = 14,
        OpLogOffUser = 15,
        OpSaveObject = 16,
        OpDeleteObject = 17,
        OpQueryObjectsCount = 18,
        OpQueryObjects = 19,
    };
    // u32 total length, the local peer's id and applicationId, the opcode.
    static constexpr int RequestHeadLength = 37;

    // The local peer is not owned; its owner keeps it alive as long as this manager.
    VNManager(Peer* localPeer, const IPEndPoint& server, int serviceWord);

    std::string ObjectClassName() const override { return "VNManager"; }

    // Saves return the record as the server stored it and update the one passed in.
    VUser SaveUser(VUser& user, const std::string& password);
    VNetwork SaveNetwork(VNetwork& network);
    VObject SaveObject(VObject& object);
    void DeleteUser(const Guid& uid);
    void DeleteNetwork(const Guid& uid);
    void DeleteObject(const Guid& uid);
    int QueryUsersCount(const std::string& query);
    int QueryNetworksCount(const std::string& query);
    int QueryObjectsCount(const std::string& query);
    // Append the records found to result (7719 when it is null). The server defines the meaning
    // of query, a, b, c and d.
    void QueryUsers(std::vector<VUser>* result, const std::string& query, int a, int b, const std::string& c,
                    const std::string& d);
    void QueryNetworks(std::vector<VNetwork>* result, const std::string& query, int a, int b,
                       const std::string& c, const std::string& d);
    void QueryObjects(std::vector<VObject>* result, const std::string& query, int a, int b, const std::string& c,
                      const std::string& d);
    void ChangeUserPassword(const Guid& uid, const std::string& oldPassword, const std::string& newPassword);
    void JoinUserToNetwork(const Guid& first, const Guid& second);
    void UnJoinUserFromNetwork(const Guid& first, const Guid& second);
    VUser AuthenticateUser(const std::string& userName, const std::string& password);
    VUser LogOffUser(const std::string& userName);

    // Bytes 4 to 15 of the Guid in memory order as 24 lower-case hex digits.
    static std::string IndexHandleFromGuid(const Guid& guid);

    void SetObjects(Peer* localPeer, const IPEndPoint& server, int serviceWord);

    // The request frame of an operation (what goes on the wire before any obfuscation).
    std::vector<uint8_t> BuildRequest(uint8_t opcode, const std::vector<uint8_t>& data) const;

    std::atomic<bool> encrypted{true};

private:
    template <class Record>
    void Query(uint8_t opcode, std::vector<Record>* result, const std::string& query, int a, int b,
               const std::string& c, const std::string& d);
    // The operation's result after the success byte, its answer kept in storage.
    std::span<const uint8_t> Transact(uint8_t opcode, const std::vector<uint8_t>& data,
                                      std::vector<uint8_t>& storage) const;

    mutable std::mutex mutex_;
    Peer* localPeer_;
    IPEndPoint server_;
    int serviceWord_;
};

} // namespace nodaralib
